// db.h - private to the history: the history's database, SQLite or
// PostgreSQL, and its statements, with errors as messages.
//
// Statements are written once for both: `?` or `?N` parameters, and the few
// spellings the two differ in asked of the Db (greatest(), forUpdate()).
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

// step()'s answers: a row, the end, or an error (the message: the Db's).
constexpr int kRow = SQLITE_ROW;
constexpr int kDone = SQLITE_DONE;

class StatementImpl {
 public:
  virtual ~StatementImpl() = default;
  virtual void bind(int i, const Cell& v) = 0;  // from 1
  virtual int step() = 0;
  virtual void reset() = 0;  // the bindings too
  virtual Cell cell(int i) const = 0;
  virtual int columns() const = 0;
};

class Statement {
 public:
  Statement() = default;
  explicit Statement(std::unique_ptr<StatementImpl> impl) : impl_(std::move(impl)) {}
  // A statement of an SQLite connection, owned from now on.
  static Statement ofSqlite(sqlite3* db, sqlite3_stmt* s);
  explicit operator bool() const { return impl_ != nullptr; }
  Statement& bind(int i, int64_t v) { return bind(i, Cell{v}); }
  Statement& bind(int i, const std::string& v) { return bind(i, Cell{v}); }
  Statement& bind(int i, const Cell& v) {
    impl_->bind(i, v);
    return *this;
  }
  int step() { return impl_->step(); }
  void reset() { impl_->reset(); }
  int64_t integer(int i) const;
  std::string text(int i) const;
  bool isNull(int i) const { return std::holds_alternative<std::monostate>(impl_->cell(i)); }
  Cell cell(int i) const { return impl_->cell(i); }
  int columns() const { return impl_->columns(); }

 private:
  std::unique_ptr<StatementImpl> impl_;
};

class Db {
 public:
  enum class Mode { Create, ReadOnly };
  enum class Dialect { SQLite, PostgreSQL };
  // Opens `path`, an SQLite file (made when missing with Create) or a
  // PostgreSQL connection string; null and a message.
  static std::unique_ptr<Db> open(const std::string& path, Mode mode, std::string* error);
  virtual ~Db() = default;

  virtual Dialect dialect() const = 0;
  // Runs statements without parameters; false and the message.
  virtual bool exec(const std::string& sql, std::string* error) = 0;
  // A prepared statement; empty and the message on failure.
  virtual Statement prepare(const std::string& sql, std::string* error) = 0;
  virtual std::string message() const = 0;

  // The first column of the first row, or `otherwise`.
  int64_t scalar(const std::string& sql, int64_t otherwise);
  // The columns of table `name` (as created, quoted), in order; none when
  // there is no such table.
  std::vector<std::string> columnsOf(const std::string& name);
  const char* greatest() const { return dialect() == Dialect::SQLite ? "MAX" : "GREATEST"; }
  // Locks the rows a SELECT reads until the transaction ends (SQLite's
  // BEGIN IMMEDIATE holds the whole database already).
  const char* forUpdate() const { return dialect() == Dialect::SQLite ? "" : " FOR UPDATE"; }
  // A write transaction.
  const char* beginWrite() const { return dialect() == Dialect::SQLite ? "BEGIN IMMEDIATE" : "BEGIN"; }
  // The type of a recorded integer column.
  const char* integerType() const { return dialect() == Dialect::SQLite ? "INTEGER" : "BIGINT"; }
};

// PostgreSQL's Db, or null and why (a build without libpq says so).
std::unique_ptr<Db> openPostgres(const std::string& conninfo, std::string* error);

// 'text' with its quotes doubled; "name" likewise.
std::string quoted(const std::string& text);
std::string quotedName(const std::string& name);

}  // namespace hub::history
