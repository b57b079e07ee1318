/*
 * Loads the hub schema file into an in-memory SQLite database and answers table lookups from
 * SQLite's own catalog. The constructor opens the database, runs the schema and then fills the
 * table map, so tables created later through exec() are not found by find(). query() hands this
 * object to translate() as the schema, then runs the resulting SQLite text on the same connection.
 * Faults are reported as gtest failures.
 */
#include "test_schema.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "bind.h"
#include "support/files.h"

namespace hub::dialect::test {

HubDatabase::HubDatabase() {
  if (sqlite3_open(":memory:", &db_) != SQLITE_OK) ADD_FAILURE() << "cannot open SQLite";
  const std::string schema = test_support::readFile(HUB_SCHEMA_SQL);
  EXPECT_FALSE(schema.empty()) << "cannot read " << HUB_SCHEMA_SQL;
  exec(schema);

  sqlite3_stmt* names = nullptr;
  sqlite3_prepare_v2(db_, "SELECT name FROM sqlite_schema WHERE type = 'table' ORDER BY name", -1, &names, nullptr);
  while (sqlite3_step(names) == SQLITE_ROW) {
    TableInfo t;
    t.name = reinterpret_cast<const char*>(sqlite3_column_text(names, 0));
    // SQLite's catalog has no owners, so they are assigned here: INODESTS goes to Q9SRV and the
    // other tables to RZ4.
    t.owner = t.name == "INODESTS" ? "Q9SRV" : "RZ4";
    t.agentTable = false;
    sqlite3_stmt* cols = nullptr;
    sqlite3_prepare_v2(db_, ("PRAGMA table_info(" + t.name + ")").c_str(), -1, &cols, nullptr);
    while (sqlite3_step(cols) == SQLITE_ROW) {
      std::string name = reinterpret_cast<const char*>(sqlite3_column_text(cols, 1));
      std::string type = reinterpret_cast<const char*>(sqlite3_column_text(cols, 2));
      ColumnInfo c;
      EXPECT_TRUE(columnFromDeclaredType(name, type, &c)) << t.name << "." << name << " " << type;
      // An AT_NODE column marks an agent table. The column itself stays in the list.
      if (name == "AT_NODE") t.agentTable = true;
      t.columns.push_back(c);
    }
    sqlite3_finalize(cols);
    tables_[t.name] = t;
  }
  sqlite3_finalize(names);
}

HubDatabase::~HubDatabase() { sqlite3_close(db_); }

const TableInfo* HubDatabase::find(std::string_view owner, std::string_view table) const {
  auto it = tables_.find(table);
  if (it == tables_.end() || it->second.owner != owner) return nullptr;
  return &it->second;
}

void HubDatabase::exec(const std::string& sql) {
  char* msg = nullptr;
  if (sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &msg) != SQLITE_OK) {
    ADD_FAILURE() << "SQLite: " << (msg ? msg : "?") << "\n" << sql;
    sqlite3_free(msg);
  }
}

std::vector<std::string> HubDatabase::query(std::string_view text, Translation* out) {
  Translation local;
  Translation* tr = out ? out : &local;
  std::vector<std::string> rows;
  Error err = translate(text, *this, tr);
  if (err) {
    ADD_FAILURE() << err.message << "\n" << text;
    return rows;
  }
  sqlite3_stmt* st = nullptr;
  if (sqlite3_prepare_v2(db_, tr->sql.c_str(), -1, &st, nullptr) != SQLITE_OK) {
    ADD_FAILURE() << "SQLite: " << sqlite3_errmsg(db_) << "\n" << tr->sql;
    return rows;
  }
  // ?1 is kept for the AT node and literals start at ?2, while SQLite counts up to the highest
  // number used. Two literals therefore give 3, with or without AT; without literals the count is
  // 1 or 0.
  EXPECT_EQ(sqlite3_bind_parameter_count(st),
            tr->bound.empty() ? (tr->hasAt ? 1 : 0) : static_cast<int>(tr->bound.size()) + 1)
      << tr->sql;
  EXPECT_EQ(bindTranslation(st, *tr), SQLITE_OK) << tr->sql;
  int rc;
  while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
    EXPECT_EQ(sqlite3_column_count(st), static_cast<int>(tr->columns.size()));
    std::string row;
    for (int i = 0; i < sqlite3_column_count(st); ++i) {
      if (i) row += "|";
      const unsigned char* v = sqlite3_column_text(st, i);
      row += v ? reinterpret_cast<const char*>(v) : "NULL";
    }
    rows.push_back(row);
  }
  EXPECT_EQ(rc, SQLITE_DONE) << sqlite3_errmsg(db_);
  sqlite3_finalize(st);
  return rows;
}

}  // namespace hub::dialect::test
