// db.cpp - the history's database: what both kinds share, and SQLite's.
#include "db.h"

#include "hub/store/store.h"

namespace hub::history {
namespace {

// Owns the sqlite3_stmt it is given but only borrows the connection, so it has to be destroyed
// before the SqliteDb that prepared it.
class SqliteStatement final : public StatementImpl {
 public:
  SqliteStatement(sqlite3* db, sqlite3_stmt* s) : db_(db), s_(s) {}
  ~SqliteStatement() override { sqlite3_finalize(s_); }
  // Text goes in with its size and SQLITE_TRANSIENT, so SQLite takes its own copy and `v` may be a
  // temporary, such as the Cell that Statement::bind() builds from a string.
  void bind(int i, const Cell& v) override {
    if (const auto* n = std::get_if<int64_t>(&v))
      sqlite3_bind_int64(s_, i, *n);
    else if (const auto* d = std::get_if<double>(&v))
      sqlite3_bind_double(s_, i, *d);
    else if (const auto* t = std::get_if<std::string>(&v))
      sqlite3_bind_text(s_, i, t->data(), static_cast<int>(t->size()), SQLITE_TRANSIENT);
    else
      sqlite3_bind_null(s_, i);
  }
  int step() override { return sqlite3_step(s_); }
  void reset() override {
    sqlite3_reset(s_);
    // sqlite3_reset() keeps the bound values; clearing them makes a parameter the next run leaves
    // unbound NULL, not the previous row's value.
    sqlite3_clear_bindings(s_);
  }
  Cell cell(int i) const override {
    switch (sqlite3_column_type(s_, i)) {
      case SQLITE_INTEGER:
        return sqlite3_column_int64(s_, i);
      case SQLITE_FLOAT:
        return sqlite3_column_double(s_, i);
      case SQLITE_NULL:
        return std::monostate{};
      default: {
        // The text is fetched before its length: sqlite3_column_text() may convert the value, and
        // sqlite3_column_bytes() then counts the converted bytes.
        const unsigned char* t = sqlite3_column_text(s_, i);
        return std::string(reinterpret_cast<const char*>(t), static_cast<size_t>(sqlite3_column_bytes(s_, i)));
      }
    }
  }
  int columns() const override { return sqlite3_column_count(s_); }

 private:
  sqlite3* db_;
  sqlite3_stmt* s_;
};

class SqliteDb final : public Db {
 public:
  explicit SqliteDb(sqlite3* db) : db_(db) {}
  // sqlite3_close() refuses while statements are unfinalized, so each Statement must be gone by
  // now.
  ~SqliteDb() override { sqlite3_close(db_); }
  Dialect dialect() const override { return Dialect::SQLite; }
  bool exec(const std::string& sql, std::string* error) override {
    char* msg = nullptr;
    if (sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &msg) == SQLITE_OK) return true;
    *error = msg ? msg : sqlite3_errmsg(db_);
    // The message was allocated by SQLite and is freed once copied; freeing null does nothing.
    sqlite3_free(msg);
    return false;
  }
  Statement prepare(const std::string& sql, std::string* error) override {
    sqlite3_stmt* s = nullptr;
    if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &s, nullptr) != SQLITE_OK) {
      *error = sqlite3_errmsg(db_);
      sqlite3_finalize(s);
      return {};
    }
    return Statement::ofSqlite(db_, s);
  }
  // SQLite keeps only the latest call's error, so read this right after the failure, before using
  // the connection again.
  std::string message() const override { return sqlite3_errmsg(db_); }

 private:
  sqlite3* db_;
};

}  // namespace

Statement Statement::ofSqlite(sqlite3* db, sqlite3_stmt* s) {
  return Statement(std::make_unique<SqliteStatement>(db, s));
}

// Converts whatever type the cell has: 3.9 gives 3, the text "42" gives 42, and NULL or text
// without a leading number gives 0.
int64_t Statement::integer(int i) const {
  const Cell c = impl_->cell(i);
  if (const auto* n = std::get_if<int64_t>(&c)) return *n;
  if (const auto* d = std::get_if<double>(&c)) return static_cast<int64_t>(*d);
  if (const auto* t = std::get_if<std::string>(&c)) return std::strtoll(t->c_str(), nullptr, 10);
  return 0;
}

// NULL and an empty string both come back as ""; isNull() tells them apart.
std::string Statement::text(int i) const {
  const Cell c = impl_->cell(i);
  if (const auto* t = std::get_if<std::string>(&c)) return *t;
  if (const auto* n = std::get_if<int64_t>(&c)) return std::to_string(*n);
  if (const auto* d = std::get_if<double>(&c)) return std::to_string(*d);
  return "";
}

std::unique_ptr<Db> Db::open(const std::string& path, Mode mode, std::string* error) {
  if (hub::server::isPostgresConninfo(path)) return openPostgres(path, error);
  sqlite3* db = nullptr;
  // Without the create flag a missing file is an error. NOMUTEX leaves out SQLite's own locking,
  // so two threads must not use the connection at once.
  const int flags =
      (mode == Mode::Create ? SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE : SQLITE_OPEN_READONLY) | SQLITE_OPEN_NOMUTEX;
  if (sqlite3_open_v2(path.c_str(), &db, flags, nullptr) != SQLITE_OK) {
    *error = path + ": " + (db ? sqlite3_errmsg(db) : "out of memory");
    // SQLite usually hands back a handle even when opening fails; it holds the message and still
    // has to be closed.
    sqlite3_close(db);
    return nullptr;
  }
  // A second recorder or a reader waits a little for a writer's commit
  // rather than failing at once.
  sqlite3_busy_timeout(db, 5000);
  return std::make_unique<SqliteDb>(db);
}

int64_t Db::scalar(const std::string& sql, int64_t otherwise) {
  std::string err;
  Statement s = prepare(sql, &err);
  // An aggregate such as MAX over an empty table returns one row holding NULL, hence the isNull()
  // test besides the one for no row.
  if (!s || s.step() != kRow || s.isNull(0)) return otherwise;
  return s.integer(0);
}

std::vector<std::string> Db::columnsOf(const std::string& name) {
  std::string err;
  std::vector<std::string> out;
  Statement s = dialect() == Dialect::SQLite
                    ? prepare("SELECT name FROM pragma_table_info(?1) ORDER BY cid", &err)
                    : prepare(
                          "SELECT column_name FROM information_schema.columns WHERE table_schema = "
                          "current_schema() AND table_name = ?1 ORDER BY ordinal_position",
                          &err);
  if (!s) return out;
  // The table name is compared as a value in both queries, so it is bound as it stands, without
  // quotedName().
  s.bind(1, name);
  while (s.step() == kRow) out.push_back(s.text(0));
  return out;
}

std::string quoted(const std::string& text) {
  std::string out = "'";
  for (char c : text) {
    // it's becomes 'it''s'.
    if (c == '\'') out += '\'';
    out += c;
  }
  return out + "'";
}

std::string quotedName(const std::string& name) {
  std::string out = "\"";
  for (char c : name) {
    if (c == '"') out += '"';
    out += c;
  }
  return out + "\"";
}

}  // namespace hub::history
