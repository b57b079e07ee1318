// writers.cpp - the .sql script and the SQLite hub file.
#include "writers.h"

#include <sqlite3.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <stdexcept>

namespace hub::gen {

namespace {

// Stops right after the opening parenthesis so that both writers can share it: the script appends
// literals, the SQLite writer placeholders. A table T with columns A and B gives "INSERT INTO T
// (A, B) VALUES (". Names go in unquoted, so they must be valid as bare SQL identifiers.
std::string insertPrefix(const TableDef& def) {
  std::string s = "INSERT INTO ";
  s += def.name;
  s += " (";
  for (std::size_t i = 0; i < def.columns.size(); ++i) {
    if (i) s += ", ";
    s += def.columns[i];
  }
  s += ") VALUES (";
  return s;
}

}  // namespace

// ---------------------------------------------------------------------------
// SqlScriptWriter
// ---------------------------------------------------------------------------

SqlScriptWriter::SqlScriptWriter(std::FILE* out, const std::string& header) : out_(out) {
  // "--" comments out one line only, so the header must not contain a line break.
  if (!header.empty()) std::fprintf(out_, "-- %s\n", header.c_str());
}

// Values must come in the order of the table's columns; they are written by position.
void SqlScriptWriter::row(Table table, std::span<const Value> values) {
  // Built once, on the first row. The Table value is the index, so tableDefs() must list the
  // tables in the enum's order.
  static const auto prefixes = [] {
    std::array<std::string, kTableCount> p;
    for (int t = 0; t < kTableCount; ++t) p[t] = insertPrefix(tableDefs()[t]);
    return p;
  }();
  line_ = prefixes[static_cast<int>(table)];
  for (std::size_t i = 0; i < values.size(); ++i) {
    if (i) line_ += ", ";
    if (const auto* n = std::get_if<std::int64_t>(&values[i])) {
      line_ += std::to_string(*n);
    } else {
      line_ += '\'';
      for (char c : std::get<std::string_view>(values[i])) {
        // A quote inside a text is doubled, as SQL requires: O'NEIL becomes 'O''NEIL'.
        if (c == '\'') line_ += '\'';
        line_ += c;
      }
      line_ += '\'';
    }
  }
  line_ += ");\n";
  // stdio buffers the output, so a full disk may show only when the caller flushes or closes the
  // stream.
  if (std::fwrite(line_.data(), 1, line_.size(), out_) != line_.size())
    throw std::runtime_error(std::string("cannot write the SQL script: ") + std::strerror(errno != 0 ? errno : EIO));
}

// ---------------------------------------------------------------------------
// SqliteHubWriter
// ---------------------------------------------------------------------------

SqliteHubWriter::SqliteHubWriter(const std::string& path) {
  std::error_code ec;
  // A folder is never replaced, not even an empty one.
  if (std::filesystem::is_directory(path, ec)) throw std::runtime_error(path + ": is a folder, not a hub file");
  std::filesystem::remove(path, ec);
  if (sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) != SQLITE_OK) {
    // SQLite usually returns a handle even when opening fails. The message belongs to that handle,
    // so it is copied before the close.
    std::string message = "cannot create " + path + ": " + (db_ ? sqlite3_errmsg(db_) : "out of memory");
    sqlite3_close(db_);
    db_ = nullptr;
    throw std::runtime_error(message);
  }
  // The file is written once, start to end: no journal needed.
  check(sqlite3_exec(db_, "PRAGMA journal_mode = OFF; PRAGMA synchronous = OFF; PRAGMA cache_size = -65536;", nullptr,
                     nullptr, nullptr),
        "set up");
  // Must precede the prepares below, which look up each table and its columns.
  check(sqlite3_exec(db_, kHubSchemaSql, nullptr, nullptr, nullptr), "create the schema");
  check(sqlite3_exec(db_, "BEGIN", nullptr, nullptr, nullptr), "begin");
  for (int t = 0; t < kTableCount; ++t) {
    const TableDef& def = tableDefs()[t];
    std::string sql = insertPrefix(def);
    // Three columns give "?, ?, ?".
    for (std::size_t i = 0; i < def.columns.size(); ++i) sql += i ? ", ?" : "?";
    sql += ")";
    check(sqlite3_prepare_v2(db_, sql.c_str(), -1, &inserts_[t], nullptr), "prepare an insert");
  }
}

SqliteHubWriter::~SqliteHubWriter() {
  // Statements go first, because sqlite3_close refuses a connection that still has some. After
  // finish() all these pointers are null and both calls do nothing.
  for (sqlite3_stmt* s : inserts_) sqlite3_finalize(s);
  sqlite3_close(db_);
}

void SqliteHubWriter::check(int status, const char* what) {
  // SQLITE_DONE is what a completed INSERT returns from sqlite3_step.
  if (status == SQLITE_OK || status == SQLITE_DONE) return;
  throw std::runtime_error(std::string("SQLite hub: cannot ") + what + ": " +
                           (db_ ? sqlite3_errmsg(db_) : sqlite3_errstr(status)));
}

void SqliteHubWriter::row(Table table, std::span<const Value> values) {
  sqlite3_stmt* s = inserts_[static_cast<int>(table)];
  if (!s) throw std::runtime_error("SQLite hub: row after finish");
  for (std::size_t i = 0; i < values.size(); ++i) {
    // SQLite numbers its parameters from 1.
    const int column = static_cast<int>(i) + 1;
    if (const auto* n = std::get_if<std::int64_t>(&values[i])) {
      check(sqlite3_bind_int64(s, column, *n), "bind");
    } else {
      const std::string_view v = std::get<std::string_view>(values[i]);
      // SQLITE_STATIC makes no copy, so the caller's text must stay unchanged until the step below
      // has run.
      check(sqlite3_bind_text(s, column, v.data(), static_cast<int>(v.size()), SQLITE_STATIC), "bind");
    }
  }
  check(sqlite3_step(s), "insert");
  // A stepped statement must be reset before it can be bound again. Its old bindings survive, so
  // every row has to supply all columns.
  check(sqlite3_reset(s), "reset");
}

void SqliteHubWriter::finish() {
  for (sqlite3_stmt*& s : inserts_) {
    sqlite3_finalize(s);
    // The null is what makes a later row() throw and keeps the destructor from finalizing twice.
    s = nullptr;
  }
  check(sqlite3_exec(db_, "COMMIT", nullptr, nullptr, nullptr), "commit");
  check(sqlite3_close(db_), "close");
  // Cleared only after a successful close; if that fails, the destructor still has the handle.
  db_ = nullptr;
}

}  // namespace hub::gen
