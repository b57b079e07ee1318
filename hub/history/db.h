// db.h - private to the history: an SQLite connection and its statements,
// with errors as messages rather than result codes.
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <memory>
#include <string>
#include <variant>
#include <vector>

namespace hub::history {

// One value of a recorded row, owned.
using Cell = std::variant<std::monostate, int64_t, double, std::string>;
using Row = std::vector<Cell>;

class Statement {
 public:
  Statement() = default;
  Statement(sqlite3* db, sqlite3_stmt* s) : db_(db), s_(s, &sqlite3_finalize) {}
  explicit operator bool() const { return s_ != nullptr; }
  Statement& bind(int i, int64_t v);
  Statement& bind(int i, const std::string& v);
  Statement& bind(int i, const Cell& v);
  // SQLITE_ROW, SQLITE_DONE or an error code (the message: db's).
  int step();
  void reset();
  int64_t integer(int i) const { return sqlite3_column_int64(s_.get(), i); }
  std::string text(int i) const;
  bool isNull(int i) const { return sqlite3_column_type(s_.get(), i) == SQLITE_NULL; }
  Cell cell(int i) const;
  int columns() const { return sqlite3_column_count(s_.get()); }
  sqlite3_stmt* get() const { return s_.get(); }

 private:
  sqlite3* db_ = nullptr;
  std::unique_ptr<sqlite3_stmt, int (*)(sqlite3_stmt*)> s_{nullptr, &sqlite3_finalize};
};

class Db {
 public:
  enum class Mode { Create, ReadOnly };
  // Opens `path` read-write (made when missing), or read-only; null and a message.
  static std::unique_ptr<Db> open(const std::string& path, Mode mode, std::string* error);
  ~Db();
  Db(const Db&) = delete;
  Db& operator=(const Db&) = delete;

  sqlite3* get() const { return db_; }
  // Runs statements without parameters; false and the message.
  bool exec(const std::string& sql, std::string* error);
  // A prepared statement; empty and the message on failure.
  Statement prepare(const std::string& sql, std::string* error);
  std::string message() const { return sqlite3_errmsg(db_); }
  // The first column of the first row, or `otherwise`.
  int64_t scalar(const std::string& sql, int64_t otherwise);

 private:
  explicit Db(sqlite3* db) : db_(db) {}
  sqlite3* db_;
};

// 'text' with its quotes doubled; "name" likewise.
std::string quoted(const std::string& text);
std::string quotedName(const std::string& name);

}  // namespace hub::history
