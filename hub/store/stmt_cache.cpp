// stmt_cache.cpp - prepared statements of one connection, kept for reuse.
#include "hub/store/stmt_cache.h"

namespace hub::server {

StatementCache::~StatementCache() { clear(); }

sqlite3_stmt* StatementCache::acquire(const std::string& sql, std::string* error) {
  for (auto it = idle_.begin(); it != idle_.end(); ++it) {
    if (it->sql != sql) continue;
    sqlite3_stmt* s = it->stmt;
    idle_.erase(it);
    return s;
  }
  sqlite3_stmt* s = nullptr;
  const char* tail = nullptr;
  if (sqlite3_prepare_v3(db_, sql.c_str(), static_cast<int>(sql.size()), SQLITE_PREPARE_PERSISTENT, &s, &tail) !=
      SQLITE_OK) {
    *error = sqlite3_errmsg(db_);
    return nullptr;
  }
  if (!s) {
    *error = "no statement";
    return nullptr;
  }
  return s;
}

void StatementCache::release(sqlite3_stmt* stmt) {
  if (!stmt) return;
  sqlite3_reset(stmt);
  sqlite3_clear_bindings(stmt);
  const char* text = sqlite3_sql(stmt);
  idle_.push_front({text ? text : "", stmt});
  while (idle_.size() > capacity_) {
    sqlite3_finalize(idle_.back().stmt);
    idle_.pop_back();
  }
}

void StatementCache::clear() {
  for (Idle& i : idle_) sqlite3_finalize(i.stmt);
  idle_.clear();
}

}  // namespace hub::server
