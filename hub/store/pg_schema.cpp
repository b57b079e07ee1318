// pg_schema.cpp - the PostgreSQL twin of hub/schema.sql, and its check.
#include <cctype>
#include <map>
#include <sstream>

#include "hub/store/pg_hub.h"
#include "hub/store/schema_text.h"
#include "hub/store/values.h"

namespace hub::server::pg {
namespace {

std::string lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// The CHECK of a column declared as `c` in schema.sql beyond what its
// PostgreSQL type holds, or "": a char(n) bounded by bytes (PostgreSQL's by
// characters; trailing blanks aside, as the cast to text drops them), a
// TINYINT or SMALLINT by the one range the views read it in.  (A NUL byte
// needs no check: PostgreSQL's text refuses it.)
std::string checkOf(const DeclaredColumn& c, const std::string& name) {
  dialect::ColumnInfo info;
  if (!dialect::columnFromDeclaredType("", c.type, &info)) return {};
  if (info.type == dialect::ColumnType::Char)
    return " CHECK (octet_length(CAST(" + name + " AS text)) <= " + std::to_string(info.width) + ")";
  if (info.type != dialect::ColumnType::SmallInt && info.type != dialect::ColumnType::TinyInt) return {};
  info.sign = c.sign;
  int64_t lo = 0, hi = 0;
  integerRange(info, &lo, &hi);
  return " CHECK (" + name + " BETWEEN " + std::to_string(lo) + " AND " + std::to_string(hi) + ")";
}

// "CREATE INDEX IF NOT EXISTS NAME ON TABLE (COLS);" of schema.sql, in order.
struct IndexDef {
  std::string name, table, columns;
};
std::vector<IndexDef> indexes() {
  std::vector<IndexDef> out;
  std::istringstream text(hubSchemaText());
  const std::string head = "CREATE INDEX IF NOT EXISTS ";
  for (std::string line; std::getline(text, line);) {
    if (line.rfind(head, 0) != 0) continue;
    std::istringstream def(line.substr(head.size()));
    IndexDef ix;
    std::string on;
    def >> ix.name >> on >> ix.table;
    std::getline(def, ix.columns);
    size_t open = ix.columns.find('('), close = ix.columns.rfind(')');
    if (on != "ON" || open == std::string::npos || close == std::string::npos) continue;
    ix.columns = ix.columns.substr(open + 1, close - open - 1);
    out.push_back(ix);
  }
  return out;
}

}  // namespace

// The rows and types information_schema.columns gives (the columns the user
// may see, of tables, views and foreign and partitioned tables; a domain as
// its base type), read from the catalogs themselves: the view's planning
// took several milliseconds on a new connection, most of a short hubsql run.
const char* const kColumnsQuery =
    "SELECT c.relname::text, a.attname::text, "
    "CASE WHEN b.typelem <> 0 AND b.typlen = -1 THEN 'ARRAY' "
    "WHEN b.typnamespace <> 'pg_catalog'::regnamespace THEN 'USER-DEFINED' "
    "WHEN b.oid = 'bpchar'::regtype THEN 'character(' || "
    "CASE WHEN t.typtype = 'd' THEN nullif(t.typtypmod, -1) ELSE nullif(a.atttypmod, -1) END - 4 || ')' "
    "ELSE format_type(b.oid, NULL) END "
    "FROM pg_namespace AS n JOIN pg_class AS c ON c.relnamespace = n.oid "
    "JOIN pg_attribute AS a ON a.attrelid = c.oid JOIN pg_type AS t ON t.oid = a.atttypid "
    "JOIN pg_type AS b ON b.oid = CASE WHEN t.typtype = 'd' THEN t.typbasetype ELSE t.oid END "
    "WHERE n.nspname = current_schema() AND c.relkind IN ('r', 'v', 'f', 'p') AND a.attnum > 0 AND NOT a.attisdropped "
    "AND (pg_has_role(c.relowner, 'USAGE') "
    "OR has_column_privilege(c.oid, a.attnum, 'SELECT, INSERT, UPDATE, REFERENCES')) "
    "ORDER BY c.relname, a.attnum";

const char* const kRoutesQuery = "SELECT pattern, target FROM hub_routes ORDER BY hub_order";

std::string columnType(const std::string& type) {
  dialect::ColumnInfo info;
  if (!dialect::columnFromDeclaredType("", type, &info)) return "text";
  switch (info.type) {
    case dialect::ColumnType::Char:
      return "character(" + std::to_string(info.width) + ")";
    case dialect::ColumnType::Integer:
      return "integer";
    case dialect::ColumnType::SmallInt:
      return "integer";  // 65535 is a value of SMALLINT read unsigned
    case dialect::ColumnType::TinyInt:
      return "smallint";  // 255 likewise
  }
  return "text";
}

std::string schemaText() {
  std::string out;
  const auto& cols = wantedHubColumns();
  for (size_t i = 0; i < cols.size(); ++i) {
    const DeclaredColumn& c = cols[i];
    if (i == 0 || cols[i - 1].table != c.table) out += "CREATE TABLE IF NOT EXISTS " + lower(c.table) + " (\n";
    std::string name = lower(c.column);
    std::string type = columnType(c.type);
    out += "  " + name + " " + type;
    if (type.rfind("character", 0) == 0) out += " COLLATE \"C\"";
    out += checkOf(c, name);
    out += ",\n";
    if (i + 1 == cols.size() || cols[i + 1].table != c.table)
      out += std::string("  ") + dialect::kInsertionOrderColumn + " bigint GENERATED ALWAYS AS IDENTITY\n);\n";
  }
  for (const IndexDef& ix : indexes())
    out +=
        "CREATE INDEX IF NOT EXISTS " + lower(ix.name) + " ON " + lower(ix.table) + " (" + lower(ix.columns) + ");\n";
  out +=
      "CREATE TABLE IF NOT EXISTS hub_routes (\n"
      "  pattern text NOT NULL,\n"
      "  target text NOT NULL,\n"
      "  " +
      std::string(dialect::kInsertionOrderColumn) + " bigint GENERATED ALWAYS AS IDENTITY\n);\n";
  return out;
}

bool checkHubColumns(const std::vector<DeclaredColumn>& have, const std::string& name, std::string* error) {
  std::map<std::string, std::map<std::string, std::string>> tables;
  for (const DeclaredColumn& c : have) tables[lower(c.table)][lower(c.column)] = c.type;
  for (const DeclaredColumn& w : wantedHubColumns()) {
    auto t = tables.find(lower(w.table));
    if (t == tables.end()) {
      *error = name + ": no such table: " + lower(w.table) + " (hubsql --init-hub makes the schema)";
      return false;
    }
    auto c = t->second.find(lower(w.column));
    if (c == t->second.end()) {
      *error = name + ": no such column: " + lower(w.table) + "." + lower(w.column);
      return false;
    }
    std::string want = columnType(w.type);
    if (c->second != want) {
      *error = name + ": column " + lower(w.table) + "." + lower(w.column) + " is " + c->second + ", not " + want +
               " as the views read it";
      return false;
    }
    if (!t->second.count(dialect::kInsertionOrderColumn)) {
      *error = name + ": table " + lower(w.table) + " has no " + dialect::kInsertionOrderColumn +
               " column: the order of its rows is not known";
      return false;
    }
  }
  return true;
}

}  // namespace hub::server::pg
