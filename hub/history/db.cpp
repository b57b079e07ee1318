// db.cpp - the history's SQLite connection.
#include "db.h"

namespace hub::history {

Statement& Statement::bind(int i, int64_t v) {
  sqlite3_bind_int64(s_.get(), i, v);
  return *this;
}

Statement& Statement::bind(int i, const std::string& v) {
  sqlite3_bind_text(s_.get(), i, v.data(), static_cast<int>(v.size()), SQLITE_TRANSIENT);
  return *this;
}

Statement& Statement::bind(int i, const Cell& v) {
  if (const auto* n = std::get_if<int64_t>(&v))
    sqlite3_bind_int64(s_.get(), i, *n);
  else if (const auto* d = std::get_if<double>(&v))
    sqlite3_bind_double(s_.get(), i, *d);
  else if (const auto* t = std::get_if<std::string>(&v))
    bind(i, *t);
  else
    sqlite3_bind_null(s_.get(), i);
  return *this;
}

int Statement::step() { return sqlite3_step(s_.get()); }

void Statement::reset() {
  sqlite3_reset(s_.get());
  sqlite3_clear_bindings(s_.get());
}

std::string Statement::text(int i) const {
  const unsigned char* t = sqlite3_column_text(s_.get(), i);
  return t ? std::string(reinterpret_cast<const char*>(t), static_cast<size_t>(sqlite3_column_bytes(s_.get(), i)))
           : std::string();
}

Cell Statement::cell(int i) const {
  switch (sqlite3_column_type(s_.get(), i)) {
    case SQLITE_INTEGER:
      return sqlite3_column_int64(s_.get(), i);
    case SQLITE_FLOAT:
      return sqlite3_column_double(s_.get(), i);
    case SQLITE_NULL:
      return std::monostate{};
    default:
      return text(i);
  }
}

std::unique_ptr<Db> Db::open(const std::string& path, Mode mode, std::string* error) {
  sqlite3* db = nullptr;
  const int flags =
      (mode == Mode::Create ? SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE : SQLITE_OPEN_READONLY) | SQLITE_OPEN_NOMUTEX;
  if (sqlite3_open_v2(path.c_str(), &db, flags, nullptr) != SQLITE_OK) {
    *error = path + ": " + (db ? sqlite3_errmsg(db) : "out of memory");
    sqlite3_close(db);
    return nullptr;
  }
  // A second recorder or a reader waits a little for a writer's commit
  // rather than failing at once.
  sqlite3_busy_timeout(db, 5000);
  return std::unique_ptr<Db>(new Db(db));
}

Db::~Db() { sqlite3_close(db_); }

bool Db::exec(const std::string& sql, std::string* error) {
  char* msg = nullptr;
  if (sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &msg) == SQLITE_OK) return true;
  *error = msg ? msg : sqlite3_errmsg(db_);
  sqlite3_free(msg);
  return false;
}

Statement Db::prepare(const std::string& sql, std::string* error) {
  sqlite3_stmt* s = nullptr;
  if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &s, nullptr) != SQLITE_OK) {
    *error = sqlite3_errmsg(db_);
    sqlite3_finalize(s);
    return {};
  }
  return Statement(db_, s);
}

int64_t Db::scalar(const std::string& sql, int64_t otherwise) {
  std::string err;
  Statement s = prepare(sql, &err);
  if (!s || s.step() != SQLITE_ROW || s.isNull(0)) return otherwise;
  return s.integer(0);
}

std::string quoted(const std::string& text) {
  std::string out = "'";
  for (char c : text) {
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
