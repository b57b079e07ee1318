// view_schema.cpp - SQL declarations of the view tables.
#include "hub/server/view_schema.h"

namespace hub::server {

const char* fieldTypeName(FieldType t) {
  switch (t) {
    case FieldType::Char:
      return "CHAR";
    case FieldType::Int32:
      return "INT32";
    case FieldType::Int16:
      return "INT16";
    case FieldType::Int8:
      return "INT8";
    case FieldType::UInt16:
      return "UINT16";
    case FieldType::UInt8:
      return "UINT8";
  }
  return "?";
}

std::string viewTableDeclaration(const CatalogTable& table, const std::string& schema) {
  // The module arguments are not read (the catalog declares the columns);
  // they are there for whoever reads the schema.
  std::string sql = "CREATE VIRTUAL TABLE " + schema + table.name + " USING " + table.name + "(";
  for (size_t i = 0; i < table.columns.size(); ++i) {
    const CatalogColumn& c = table.columns[i];
    sql += std::string(i ? ", " : "") + c.name + " " + fieldTypeName(c.type);
    if (c.type == FieldType::Char) {
      // Appended a piece at a time: GCC 12 warns of an overlap, wrongly, in
      // "(" + std::to_string(...) at -O3.
      sql += '(';
      sql += std::to_string(c.width);
      sql += ')';
    }
  }
  return sql + ")";
}

std::string analysisTableDeclaration(const AnalysisTableDef& table) {
  std::string sql = std::string("CREATE VIRTUAL TABLE ") + table.name + " USING " + table.name + "(";
  for (size_t i = 0; i < table.columns.size(); ++i)
    sql += std::string(i ? ", " : "") + table.columns[i].name + (table.columns[i].integer ? " INTEGER" : " TEXT");
  return sql + ")";
}

int createTempViewTables(sqlite3* db, std::string* error) {
  for (const CatalogTable& t : catalog()) {
    std::string sql = viewTableDeclaration(t, "temp.");
    // The first " temp." is the one before the table name, and inserting ahead of its blank gives
    // "CREATE VIRTUAL TABLE IF NOT EXISTS temp.MPLXCF ...". A repeated call on the same connection
    // thus leaves the existing tables alone.
    sql.insert(sql.find(" temp."), " IF NOT EXISTS");
    char* err = nullptr;
    int rc = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &err);
    if (rc != SQLITE_OK) {
      *error = std::string(t.name) + ": " + (err ? err : sqlite3_errstr(rc));
      // SQLite allocated the message, so it is freed here, after the text was copied into `error`;
      // freeing null does nothing.
      sqlite3_free(err);
      // The first failure ends the loop, and the tables created before it stay.
      return rc;
    }
  }
  return SQLITE_OK;
}

}  // namespace hub::server
