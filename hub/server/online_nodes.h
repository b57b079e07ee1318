// online_nodes.h - the names of the online nodes (NODE and THRUNODE of every
// online node directory row), which a statement AT a node is checked
// against before it runs.
//
// The directory is read once per view query, into one buffer of names and a
// flat hash table of views into it.  When the hub's store can name the state
// of its database (Store::dataVersion), the names are kept for the next
// query that finds the database in that same state: a hub nobody writes to
// is read once, however many queries ask.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace hub::server {

class Store;

class OnlineNodes {
 public:
  // Makes the names current for a new view query on `store` (read again
  // unless kept for the state its database is in); false with `error` when
  // the directory cannot be read.
  bool refresh(Store& store, std::string* error);
  // Whether `node` (trailing blanks removed) is one of the names.
  // REQUIRES: refresh() succeeded.
  bool contains(std::string_view node) const;
  // Forgets the names (the hub's store changed).
  void clear();

 private:
  bool read(Store& store, std::string* error);

  std::string names_;                              // end to end
  std::vector<std::string_view> slots_;            // open addressing, at most half full
  std::optional<std::array<uint64_t, 2>> readAt_;  // the database state they were read in
};

}  // namespace hub::server
