// sqlite_store.cpp - the statements of a view query on an SQLite database.
#include <sqlite3.h>

#include <array>
#include <cctype>
#include <optional>
#include <string_view>
#include <utility>

#include "hub/host.h"
#include "hub/server/dialect/bind.h"
#include "hub/store/stmt_cache.h"
#include "hub/store/store.h"

namespace hub::server {
namespace {

class SqliteStore;

class SqliteCursor : public StoreCursor {
 public:
  SqliteCursor(SqliteStore& store, sqlite3* db, StatementCache* cache, sqlite3_stmt* stmt, bool utf8)
      : store_(store), db_(db), cache_(cache), stmt_(stmt), utf8_(utf8) {}
  ~SqliteCursor() override {
    if (cache_)
      cache_->release(std::exchange(stmt_, nullptr));
    else
      sqlite3_finalize(stmt_);
  }

  int32_t start(const std::string* atNode, std::string* error, const std::vector<dialect::BoundValue>* bound) override;
  Step step(std::string* error) override;
  int columnCount() const override { return sqlite3_column_count(stmt_); }
  HubValue column(int i) const override { return utf8_ ? columnValueUtf8(stmt_, i) : columnValue(stmt_, i); }
  void columns(HubValue* out, int n) const override {
    if (!utf8_) return StoreCursor::columns(out, n);
    for (int i = 0; i < n; ++i) new (&out[i]) HubValue(columnValueUtf8(stmt_, i));
  }
  void stop() override { sqlite3_reset(stmt_); }

 private:
  SqliteStore& store_;
  sqlite3* db_;
  StatementCache* cache_;  // null: finalized with the cursor
  sqlite3_stmt* stmt_;
  bool utf8_;  // texts are read as stored
};

// Whether a statement that writes is running on `db`: its transaction is
// the connection's, and already holds one snapshot.
bool writing(sqlite3* db) {
  for (sqlite3_stmt* s = sqlite3_next_stmt(db, nullptr); s; s = sqlite3_next_stmt(db, s))
    if (sqlite3_stmt_busy(s) && !sqlite3_stmt_readonly(s)) return true;
  return false;
}

class SqliteStore : public Store {
 public:
  SqliteStore(sqlite3* db, StatementCache& cache, std::string name) : db_(db), cache_(cache), name_(std::move(name)) {}
  ~SqliteStore() override { endQuery(); }
  dialect::Target target() const override { return dialect::Target::SQLite; }
  std::unique_ptr<StoreCursor> cursor(const std::string& sql, std::string* error, bool once) override {
    if (once) {
      sqlite3_stmt* s = nullptr;
      if (int rc = sqlite3_prepare_v2(db_, sql.c_str(), -1, &s, nullptr); rc != SQLITE_OK || !s) {
        failed(rc);
        *error = sqlite3_errmsg(db_);
        sqlite3_finalize(s);
        return nullptr;
      }
      return std::make_unique<SqliteCursor>(*this, db_, nullptr, s, utf8());
    }
    sqlite3_stmt* s = cache_.acquire(sql, error);
    // Preparing reads the schema: a writer's lock may stop it too.
    if (!s) failed(sqlite3_errcode(db_));
    if (!s) return nullptr;
    return std::make_unique<SqliteCursor>(*this, db_, &cache_, s, utf8());
  }
  void endQuery() override {
    busy_ = false;
    if (!inTransaction_) return;
    inTransaction_ = false;
    // Ends a read, which no lock holds up; should it fail all the same, the
    // connection must not stay on this snapshot.
    if (!sqlite3_get_autocommit(db_) && sqlite3_exec(db_, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK)
      sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
  }
  bool busy() const override { return busy_; }
  void clearIdle() override { cache_.clear(); }
  std::optional<std::array<uint64_t, 2>> dataVersion() override {
    // Within the read this store began alone: no change of the connection's
    // own is then left uncommitted, and once the hub's file is being read
    // its data version is that of the snapshot (it moves with every commit,
    // this connection's or another's).  A temporary table may hide a hub
    // table: the temporary database's version is part of the name.  An
    // attached database could too, after a hub table is dropped: none is.
    if (!inTransaction_ || sqlite3_txn_state(db_, "main") != SQLITE_TXN_READ || sqlite3_db_name(db_, 2)) return {};
    unsigned int main = 0, temp = 0;
    if (sqlite3_file_control(db_, "main", SQLITE_FCNTL_DATA_VERSION, &main) != SQLITE_OK) return {};
    // Not there until something temporary is made (its first commit moves it from 0).
    if (sqlite3_file_control(db_, "temp", SQLITE_FCNTL_DATA_VERSION, &temp) != SQLITE_OK) temp = 0;
    return std::array<uint64_t, 2>{main, temp};
  }
  const std::string& name() const override { return name_; }

  // Before each statement of a view query: its statements run in one
  // transaction, so that they read one snapshot of the database, as when the
  // SQL statement that asked for the view holds one (it does not always: a
  // caller may run a view query outside SQL).  A transaction of the
  // connection's own (the user's BEGIN, a statement that writes) is left
  // alone: it holds one snapshot already.
  void beginRead() {
    if (inTransaction_ || !sqlite3_get_autocommit(db_) || writing(db_)) return;
    inTransaction_ = sqlite3_exec(db_, "BEGIN", nullptr, nullptr, nullptr) == SQLITE_OK;
  }
  // Whether the database's texts are UTF-8, asked once (a database keeps
  // the encoding it was made with).
  bool utf8() {
    if (encoding_ == Encoding::Unknown) {
      // Not known (the schema locked, say): texts are read the general way
      // and it is asked again.
      sqlite3_stmt* s = nullptr;
      if (sqlite3_prepare_v2(db_, "PRAGMA encoding", -1, &s, nullptr) == SQLITE_OK && sqlite3_step(s) == SQLITE_ROW) {
        const unsigned char* e = sqlite3_column_text(s, 0);
        const bool yes = e && std::string_view(reinterpret_cast<const char*>(e)) == "UTF-8";
        encoding_ = yes ? Encoding::Utf8 : Encoding::Other;
      }
      sqlite3_finalize(s);
    }
    return encoding_ == Encoding::Utf8;
  }
  // A statement failed with `rc`.
  void failed(int rc) {
    rc &= 0xFF;
    busy_ = busy_ || rc == SQLITE_BUSY || rc == SQLITE_LOCKED;
  }

 private:
  sqlite3* db_;
  StatementCache& cache_;
  std::string name_;
  bool inTransaction_ = false;  // begun by beginRead
  bool busy_ = false;           // a statement of this view query found the database locked
  enum class Encoding { Unknown, Utf8, Other } encoding_ = Encoding::Unknown;
};

int32_t SqliteCursor::start(const std::string* atNode, std::string* error,
                            const std::vector<dialect::BoundValue>* bound) {
  sqlite3_reset(stmt_);
  sqlite3_clear_bindings(stmt_);
  if (dialect::bindParameters(stmt_, atNode, bound, false) != SQLITE_OK) {
    *error = sqlite3_errmsg(db_);
    return HOST_SQL_EXEC;
  }
  store_.beginRead();
  return HOST_OK;
}

StoreCursor::Step SqliteCursor::step(std::string* error) {
  int rc = sqlite3_step(stmt_);
  if (rc == SQLITE_ROW) return Step::Row;
  if (rc == SQLITE_DONE) return Step::Done;
  store_.failed(rc);
  *error = sqlite3_errmsg(db_);
  return Step::Failed;
}

// A route's SQLite file: the store owns its connection and statements.
class SqliteFileStore : public SqliteStore {
 public:
  SqliteFileStore(sqlite3* db, std::unique_ptr<StatementCache> cache, std::string name)
      : SqliteStore(db, *cache, std::move(name)), db_(db), cache_(std::move(cache)) {}
  ~SqliteFileStore() override {
    endQuery();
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

std::unique_ptr<Store> sqliteFileStore(const std::string& path, int busyTimeoutMilliseconds, std::string* error) {
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
    *error = path + ": " + (db ? sqlite3_errmsg(db) : "cannot open");
    sqlite3_close(db);
    return nullptr;
  }
  sqlite3_busy_timeout(db, busyTimeoutMilliseconds);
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
