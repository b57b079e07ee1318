// writers.h - where generated rows go: a .sql script or an SQLite hub file.
#pragma once

#include <cstdio>
#include <string>

#include "generator.h"

struct sqlite3;
struct sqlite3_stmt;

namespace hub::gen {

// The hub schema (hub/schema.sql), embedded at build time.
extern const char* const kHubSchemaSql;

// Writes one INSERT statement per row, values unpadded, after a comment
// line (`header`, may be empty).
class SqlScriptWriter final : public RowSink {
 public:
  // `out` stays owned by the caller.
  SqlScriptWriter(std::FILE* out, const std::string& header);
  void row(Table table, std::span<const Value> values) override;

 private:
  std::FILE* out_;
  std::string line_;
};

// Writes a new SQLite hub file: the schema, then every row in one
// transaction through one prepared statement per table.  An existing file
// is replaced, a folder never.  Throws std::runtime_error on failure.
class SqliteHubWriter final : public RowSink {
 public:
  explicit SqliteHubWriter(const std::string& path);
  ~SqliteHubWriter() override;
  SqliteHubWriter(const SqliteHubWriter&) = delete;
  SqliteHubWriter& operator=(const SqliteHubWriter&) = delete;

  void row(Table table, std::span<const Value> values) override;
  // Commits and closes; rows after it are an error.
  void finish();

 private:
  void check(int status, const char* what);
  sqlite3* db_ = nullptr;
  std::array<sqlite3_stmt*, kTableCount> inserts_{};
};

}  // namespace hub::gen
