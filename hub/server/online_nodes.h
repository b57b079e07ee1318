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
#include <cstring>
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

 private:
  bool read(Store& store, std::string* error);

  // A name's place in names_ beside its hash, in directory order.
  struct Entry {
    size_t hash;
    uint32_t at, size;
  };
  bool matches(const Entry& e, size_t hash, std::string_view node) const {
    return e.hash == hash && e.size == node.size() && std::memcmp(names_.data() + e.at, node.data(), node.size()) == 0;
  }

  std::string names_;            // end to end
  std::vector<Entry> entries_;   // in the order the directory gave them
  std::vector<uint32_t> slots_;  // 1 + an index into entries_ (0 is free); open addressing, at most half full
  // The entry found last: the views ask node after node in directory order,
  // and the entries just after it are in cache where a random slot of a
  // table of 60,000 names is not.
  mutable size_t lastHit_ = 0;
  std::optional<std::array<uint64_t, 2>> readAt_;  // the database state they were read in
};

}  // namespace hub::server
