// view_schema.h - the view tables as SQL declarations: what hubsql's .schema
// prints and what the extension creates in the temp schema.
#pragma once

#include <sqlite3.h>

#include <string>

#include "hub/analysis/analysis.h"
#include "hub/server/server.h"

namespace hub::server {

// CHAR, INT32, INT16, INT8, UINT16, UINT8.
const char* fieldTypeName(FieldType type);

// "CREATE VIRTUAL TABLE <schema>MPLXCF USING MPLXCF(PLXNAME CHAR(8), ...)",
// without a final ';'; `schema` is "" or "temp.".
std::string viewTableDeclaration(const CatalogTable& table, const std::string& schema);

// "CREATE VIRTUAL TABLE ENQCHAINS USING ENQCHAINS(CHAIN INTEGER, ...)":
// an analysis table as .schema shows it (it is served eponymous only).
std::string analysisTableDeclaration(const AnalysisTableDef& table);

// Creates every view table of the catalog in the temp schema of `db` (the
// modules must be registered): served as the eponymous ones, but listed in
// the schema.  Returns an SQLite result code, and `error` on failure.
int createTempViewTables(sqlite3* db, std::string* error);

}  // namespace hub::server
