// sqlite_store.cpp - the statements of a view query on an SQLite database.
#include <sqlite3.h>

#include <cctype>
#include <utility>

#include "hub/host.h"
#include "hub/server/dialect/bind.h"
#include "hub/store/stmt_cache.h"
#include "hub/store/store.h"

namespace hub::server {
namespace {

class SqliteCursor : public StoreCursor {
 public:
  SqliteCursor(sqlite3* db, StatementCache* cache, sqlite3_stmt* stmt) : db_(db), cache_(cache), stmt_(stmt) {}
  ~SqliteCursor() override {
    if (cache_)
      cache_->release(std::exchange(stmt_, nullptr));
    else
      sqlite3_finalize(stmt_);
  }

  int32_t start(const std::string* atNode, std::string* error, const std::vector<dialect::BoundValue>* bound) override {
    sqlite3_reset(stmt_);
    sqlite3_clear_bindings(stmt_);
    if (dialect::bindParameters(stmt_, atNode, bound) != SQLITE_OK) {
      *error = sqlite3_errmsg(db_);
      return HOST_SQL_EXEC;
    }
    return HOST_OK;
  }
  Step step(std::string* error) override {
    int rc = sqlite3_step(stmt_);
    if (rc == SQLITE_ROW) return Step::Row;
    if (rc == SQLITE_DONE) return Step::Done;
    *error = sqlite3_errmsg(db_);
    return Step::Failed;
  }
  int columnCount() const override { return sqlite3_column_count(stmt_); }
  HubValue column(int i) const override { return columnValue(stmt_, i); }
  void stop() override { sqlite3_reset(stmt_); }

 private:
  sqlite3* db_;
  StatementCache* cache_;  // null: finalized with the cursor
  sqlite3_stmt* stmt_;
};

class SqliteStore : public Store {
 public:
  SqliteStore(sqlite3* db, StatementCache& cache, std::string name) : db_(db), cache_(cache), name_(std::move(name)) {}
  dialect::Target target() const override { return dialect::Target::SQLite; }
  std::unique_ptr<StoreCursor> cursor(const std::string& sql, std::string* error, bool once) override {
    if (once) {
      sqlite3_stmt* s = nullptr;
      if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &s, nullptr) != SQLITE_OK || !s) {
        *error = sqlite3_errmsg(db_);
        sqlite3_finalize(s);
        return nullptr;
      }
      return std::make_unique<SqliteCursor>(db_, nullptr, s);
    }
    sqlite3_stmt* s = cache_.acquire(sql, error);
    if (!s) return nullptr;
    return std::make_unique<SqliteCursor>(db_, &cache_, s);
  }
  void clearIdle() override { cache_.clear(); }
  const std::string& name() const override { return name_; }

 private:
  sqlite3* db_;
  StatementCache& cache_;
  std::string name_;
};

// A route's SQLite file: the store owns its connection and statements.
class SqliteFileStore : public SqliteStore {
 public:
  SqliteFileStore(sqlite3* db, std::unique_ptr<StatementCache> cache, std::string name)
      : SqliteStore(db, *cache, std::move(name)), db_(db), cache_(std::move(cache)) {}
  ~SqliteFileStore() override {
    cache_->clear();
    sqlite3_close(db_);
  }

 private:
  sqlite3* db_;
  std::unique_ptr<StatementCache> cache_;
};

}  // namespace

std::unique_ptr<Store> sqliteStore(sqlite3* db, StatementCache& cache, std::string name) {
  return std::make_unique<SqliteStore>(db, cache, std::move(name));
}

std::unique_ptr<Store> sqliteFileStore(const std::string& path, std::string* error) {
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
    *error = path + ": " + (db ? sqlite3_errmsg(db) : "cannot open");
    sqlite3_close(db);
    return nullptr;
  }
  return std::make_unique<SqliteFileStore>(db, std::make_unique<StatementCache>(db), path);
}

bool isPostgresConninfo(const std::string& text) {
  if (text.rfind("postgresql://", 0) == 0 || text.rfind("postgres://", 0) == 0) return true;
  // keyword=value: a word, optional blanks, then '='.
  size_t i = 0;
  while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
  size_t word = i;
  while (i < text.size() && (std::isalnum(static_cast<unsigned char>(text[i])) || text[i] == '_')) ++i;
  if (i == word) return false;
  while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
  return i < text.size() && text[i] == '=';
}

}  // namespace hub::server
