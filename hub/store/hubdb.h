// hubdb.h - the hub database as the SQL dialect sees it, and hub loading.
#pragma once

#include <sqlite3.h>

#include <string>
#include <vector>

#include "hub/server/dialect/dialect.h"
#include "hub/store/hubscript.h"

namespace hub::server {

// A column of a table or view and its declared type.
struct DeclaredColumn {
  std::string table, column, type;
  bool mainTable = true;  // a table of the main database (not temporary, not a view)
  // In the hub schema: how the views read the integer (ColumnInfo::sign),
  // from its CHECK range.
  dialect::ColumnInfo::Sign sign = dialect::ColumnInfo::Sign::Signed;
};

// Every column the connection's statements can name: temporary tables and
// views first, then main's, each table's columns in declaration order.
// `asMade`, when given, says whether every table of the hub schema is in the
// main database as hub/schema.sql makes it, and no temporary table or view
// hides one (checkHubSchema then passes).
bool readDeclaredColumns(sqlite3* db, std::vector<DeclaredColumn>* out, std::string* error, bool* asMade = nullptr);

// The columns of the hub schema (hub/schema.sql), read once per process.
const std::vector<DeclaredColumn>& wantedHubColumns();

// Owners, tables and columns of the hub: INODESTS of owner Q9SRV, every
// other table of owner RZ4; column widths from the declared SQL types, and
// the sign the views read each in from the hub schema.
class HubSchema : public dialect::Schema {
 public:
  bool load(sqlite3* db, std::string* error);
  // From the columns readDeclaredColumns gave; only the main tables count.
  void load(const std::vector<DeclaredColumn>& columns);
  const dialect::TableInfo* find(std::string_view owner, std::string_view table) const override;
  // The table of that (upper case) name, whatever its owner, or null.
  const dialect::TableInfo* table(std::string_view name) const;
  const std::vector<dialect::TableInfo>& tables() const { return tables_; }

 private:
  std::vector<dialect::TableInfo> tables_;
};

// Checks that the columns `have` (readDeclaredColumns) hold every table and
// column of the hub schema, each declared so that it is delivered as the
// views read it.
bool checkHubSchema(const std::vector<DeclaredColumn>& have, const std::string& file, std::string* error);

}  // namespace hub::server
