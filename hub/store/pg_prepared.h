// pg_prepared.h - private to the PostgreSQL files: the statements a session
// keeps prepared on its connection.
//
// A session prepares every text it runs, for the next view query's use, and
// many texts carry one resource's literals: a set that never shrank would
// grow the process and the server (a plan a statement) for as long as the
// session lives.  The set keeps at most a limit of texts, the least recently
// used going first; the store deallocates them on the server in the message
// that prepares the newcomer, so bounding costs no round trip.
#pragma once

#include <cstddef>
#include <list>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace hub::server::pg {

class PreparedSet {
 public:
  // The name `sql` is prepared under, now the most recently used; null when
  // it is not prepared.
  const std::string* use(const std::string& sql);
  // A name never given before on the connection: a statement prepared in a
  // message that failed later may still be there under its name.
  std::string freshName() { return "hub" + std::to_string(++named_); }
  // Gives up the least recently used texts until one more fits in `limit`
  // (at least one): their names, for the caller to deallocate.
  std::vector<std::string> makeRoom(size_t limit);
  // Records `sql`, not in the set, as prepared under `name`, the most
  // recently used.
  void add(const std::string& sql, std::string name);
  // Forgets every text (the connection is new, or its statements were
  // deallocated); names stay fresh.
  void clear();
  size_t size() const { return byText_.size(); }

 private:
  struct Entry {
    std::string sql;
    std::string name;
  };
  std::list<Entry> order_;                                                   // most recently used first
  std::unordered_map<std::string_view, std::list<Entry>::iterator> byText_;  // keys view order_'s texts
  int named_ = 0;
};

}  // namespace hub::server::pg
