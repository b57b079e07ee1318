// stmt_cache.h - prepared statements of one connection, kept for reuse.
//
// The views send the same statements over and over, differing only in the
// node of their AT clause, which the translation binds as a parameter: the
// SQLite text repeats, and preparing it again is most of a statement's cost.
// A statement handed back is reset and its bindings cleared, and the next
// request for the same text gets it.  At most `capacity` idle statements
// are kept; the one idle longest is finalized first.
#pragma once

#include <sqlite3.h>

#include <cstddef>
#include <string>
#include <vector>

namespace hub::server {

class StatementCache {
 public:
  explicit StatementCache(sqlite3* db, size_t capacity = 64) : db_(db), capacity_(capacity) {}
  ~StatementCache();
  StatementCache(const StatementCache&) = delete;
  StatementCache& operator=(const StatementCache&) = delete;

  // A statement for `sql`, reset and without bindings; null and SQLite's
  // message in `error` when the text does not prepare as one statement.
  sqlite3_stmt* acquire(const std::string& sql, std::string* error);
  // Takes a statement back (null is ignored).
  void release(sqlite3_stmt* stmt);
  // Finalizes every idle statement.
  void clear();

  size_t idle() const { return idle_.size(); }

 private:
  sqlite3* db_;
  size_t capacity_;
  // Most recently released last; a statement's text is SQLite's own copy
  // (sqlite3_sql), so taking one back allocates nothing.
  std::vector<sqlite3_stmt*> idle_;
};

}  // namespace hub::server
