// hubdb.cpp - hub loading, the schema check and the dialect's view of the hub.
#include "hub/server/hubdb.h"

#include <algorithm>
#include <cctype>
#include <memory>

#include "hub/server/server.h"

namespace hub::server {
namespace {

// The cast to unsigned char is needed because std::toupper is undefined for a negative char, which
// a byte above 127 can be.
std::string upper(std::string s) {
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

// Finalizes a statement when its Stmt goes out of scope, early returns included. A Stmt must end
// before its connection is closed: sqlite3_close refuses while statements are open.
struct StmtDeleter {
  void operator()(sqlite3_stmt* s) const { sqlite3_finalize(s); }
};
using Stmt = std::unique_ptr<sqlite3_stmt, StmtDeleter>;

// Null when the SQL does not compile; the reason then stays in sqlite3_errmsg(db), which callers
// read before making another call on `db`.
Stmt prepare(sqlite3* db, const std::string& sql) {
  sqlite3_stmt* s = nullptr;
  if (sqlite3_prepare_v2(db, sql.c_str(), -1, &s, nullptr) != SQLITE_OK) return nullptr;
  return Stmt(s);
}

// The text is copied because SQLite's pointer lasts only until the next step or finalize. NULL
// comes back as "", so callers cannot tell the two apart.
std::string columnText(sqlite3_stmt* s, int i) {
  const unsigned char* t = sqlite3_column_text(s, i);
  return t ? reinterpret_cast<const char*>(t) : "";
}

// Tables and columns of a schema, in declaration order, with the declared
// type of each column.
struct TableColumns {
  std::string table;
  std::vector<std::string> columns;
  std::vector<std::string> types;
};

// Collects the table names first, then the columns of each. A failed prepare gives no error, only
// an empty list or a table without columns.
std::vector<TableColumns> tablesOf(sqlite3* db) {
  std::vector<TableColumns> out;
  Stmt s = prepare(db, "SELECT name FROM sqlite_schema WHERE type = 'table' AND name NOT LIKE 'sqlite_%' ORDER BY rowid");
  while (s && sqlite3_step(s.get()) == SQLITE_ROW) out.push_back({columnText(s.get(), 0), {}, {}});
  for (TableColumns& t : out) {
    Stmt info = prepare(db, "SELECT name, type FROM pragma_table_info(?1)");
    if (!info) continue;
    sqlite3_bind_text(info.get(), 1, t.table.c_str(), -1, SQLITE_TRANSIENT);
    while (sqlite3_step(info.get()) == SQLITE_ROW) {
      t.columns.push_back(columnText(info.get(), 0));
      t.types.push_back(columnText(info.get(), 1));
    }
  }
  return out;
}

// The declared type of `column` in `table` of `db`, or "" when none.
std::string declaredType(sqlite3* db, const std::string& table, const std::string& column) {
  Stmt info = prepare(db, "SELECT type FROM pragma_table_info(?1) WHERE upper(name) = upper(?2)");
  if (!info) return "";
  sqlite3_bind_text(info.get(), 1, table.c_str(), -1, SQLITE_TRANSIENT);
  sqlite3_bind_text(info.get(), 2, column.c_str(), -1, SQLITE_TRANSIENT);
  return sqlite3_step(info.get()) == SQLITE_ROW ? columnText(info.get(), 0) : "";
}

// Whether a column declared `declared` is delivered as the views read one
// declared `wanted`: characters as characters (of any width; the views copy
// at most their field's), an integer at the same width.
bool deliveredAlike(const std::string& declared, const std::string& wanted) {
  // The column name plays no part in the comparison, hence "". Two Char columns of widths 8 and 32
  // pass; two integers of widths 2 and 4 do not.
  dialect::ColumnInfo have, want;
  if (!dialect::columnFromDeclaredType("", declared, &have) || !dialect::columnFromDeclaredType("", wanted, &want))
    return false;
  if (have.type != want.type) return false;
  return have.type == dialect::ColumnType::Char || have.width == want.width;
}

}  // namespace

// Clears first, so a second load replaces the tables instead of adding to them, and a failed one
// leaves none. Pointers handed out by find() and table() dangle after it.
bool HubSchema::load(sqlite3* db, std::string* error) {
  tables_.clear();
  Stmt s = prepare(db, "SELECT name FROM sqlite_schema WHERE type = 'table' AND name NOT LIKE 'sqlite_%'");
  if (!s) {
    *error = sqlite3_errmsg(db);
    return false;
  }
  while (sqlite3_step(s.get()) == SQLITE_ROW) {
    dialect::TableInfo t;
    t.name = upper(columnText(s.get(), 0));
    t.owner = t.name == "INODESTS" ? "Q9SRV" : "RZ4";
    t.agentTable = false;
    Stmt info = prepare(db, "SELECT name, type FROM pragma_table_info(?1)");
    // The upper-cased name still finds the table, since SQLite matches table names without regard
    // to case.
    sqlite3_bind_text(info.get(), 1, t.name.c_str(), -1, SQLITE_TRANSIENT);
    while (sqlite3_step(info.get()) == SQLITE_ROW) {
      dialect::ColumnInfo col;
      std::string name = upper(columnText(info.get(), 0));
      // Set before the type check below, so AT_NODE marks the table even when the column itself is
      // not offered.
      if (name == "AT_NODE") t.agentTable = true;
      // Columns of a type the views cannot be given are not offered to them.
      if (!dialect::columnFromDeclaredType(name, columnText(info.get(), 1), &col)) continue;
      col.table = t.name;
      t.columns.push_back(std::move(col));
    }
    tables_.push_back(std::move(t));
  }
  return true;
}

// Compares exactly: `table` must be in upper case, as load() stores the names.
const dialect::TableInfo* HubSchema::find(std::string_view owner, std::string_view table) const {
  for (const dialect::TableInfo& t : tables_)
    if (t.owner == owner && t.name == table) return &t;
  return nullptr;
}

const dialect::TableInfo* HubSchema::table(std::string_view name) const {
  for (const dialect::TableInfo& t : tables_)
    if (t.name == name) return &t;
  return nullptr;
}

// Builds the expected schema in a memory database and looks for each of its tables and columns in
// `db`, stopping at the first difference. Extra tables and columns in `db` pass unnoticed.
bool checkHubSchema(sqlite3* db, const std::string& file, std::string* error) {
  sqlite3* ref = nullptr;
  if (sqlite3_open(":memory:", &ref) != SQLITE_OK) {
    *error = "cannot open a memory database";
    // sqlite3_open usually hands back a handle even when it fails, and that must be closed too.
    sqlite3_close(ref);
    return false;
  }
  std::string ignored;
  runScript(ref, hubSchemaText(), "schema.sql", &ignored);
  std::vector<TableColumns> wanted = tablesOf(ref);
  sqlite3_close(ref);
  for (const TableColumns& t : wanted) {
    // Compiling a SELECT of all expected columns, never stepped, proves they exist: with columns A
    // and B of table T it is "SELECT A, B FROM T LIMIT 0". SQLite's message names what is absent.
    std::string sql = "SELECT ";
    for (size_t i = 0; i < t.columns.size(); ++i) sql += (i ? ", " : "") + t.columns[i];
    sql += " FROM " + t.table + " LIMIT 0";
    if (!prepare(db, sql)) {
      *error = file + ": " + sqlite3_errmsg(db);
      return false;
    }
    // The columns are known to exist by now, so an empty type is reported as a column declared
    // without one.
    for (size_t i = 0; i < t.columns.size(); ++i) {
      std::string have = declaredType(db, t.table, t.columns[i]);
      if (deliveredAlike(have, t.types[i])) continue;
      *error = file + ": column " + t.table + "." + t.columns[i] + " is declared " +
               (have.empty() ? std::string("without a type") : have) + ", not " + t.types[i] +
               " as the views read it";
      return false;
    }
  }
  return true;
}

// False means either no matching row or a failed prepare. Only the latter writes *error, so a
// caller telling them apart must pass it in empty.
bool nodeReachable(sqlite3* db, const std::string& node, std::string* error) {
  Stmt s = prepare(db,
                   "SELECT 1 FROM INODESTS WHERE Q9ONLINE = 'Y' AND (NODE = ?1 OR THRUNODE = ?1) LIMIT 1");
  if (!s) {
    *error = sqlite3_errmsg(db);
    return false;
  }
  sqlite3_bind_text(s.get(), 1, node.c_str(), -1, SQLITE_TRANSIENT);
  return sqlite3_step(s.get()) == SQLITE_ROW;
}

}  // namespace hub::server
