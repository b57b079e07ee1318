// stmt_cache.cpp - prepared statements of one connection, kept for reuse.
#include "hub/store/stmt_cache.h"

namespace hub::server {

// Lends prepared statements out by exact text. acquire() takes a match off the idle list or
// prepares a new one, and release() puts it back, so clear() and the destructor finalize only what
// has been returned.
StatementCache::~StatementCache() { clear(); }

sqlite3_stmt* StatementCache::acquire(const std::string& sql, std::string* error) {
  for (size_t i = idle_.size(); i-- > 0;) {
    const char* text = sqlite3_sql(idle_[i]);
    if (!text || sql != text) continue;
    sqlite3_stmt* s = idle_[i];
    idle_.erase(idle_.begin() + static_cast<std::ptrdiff_t>(i));
    return s;
  }
  sqlite3_stmt* s = nullptr;
  const char* tail = nullptr;
  if (sqlite3_prepare_v3(db_, sql.c_str(), static_cast<int>(sql.size()), SQLITE_PREPARE_PERSISTENT, &s, &tail) !=
      SQLITE_OK) {
    *error = sqlite3_errmsg(db_);
    return nullptr;
  }
  // SQLite reports success with a null statement for empty or comment-only text.
  if (!s) {
    *error = "no statement";
    return nullptr;
  }
  return s;
}

void StatementCache::release(sqlite3_stmt* stmt) {
  if (!stmt) return;
  // A reset alone keeps the old bindings, hence both calls.
  sqlite3_reset(stmt);
  sqlite3_clear_bindings(stmt);
  idle_.push_back(stmt);
  // With capacity 0 the statement just added is finalized here.
  if (idle_.size() > capacity_) {
    sqlite3_finalize(idle_.front());
    idle_.erase(idle_.begin());
  }
}

void StatementCache::clear() {
  for (sqlite3_stmt* s : idle_) sqlite3_finalize(s);
  idle_.clear();
}

}  // namespace hub::server
