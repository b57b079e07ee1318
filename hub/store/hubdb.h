// hubdb.h - the hub database as the SQL dialect sees it, and hub loading.
#pragma once

#include <sqlite3.h>

#include <optional>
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
// The same, except that when `asMade` comes out true the tables of the hub
// schema are left out of `out` (their columns are wantedHubColumns()).
bool readOwnColumns(sqlite3* db, std::vector<DeclaredColumn>* out, std::string* error, bool* asMade);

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
  // A hub whose every table of the hub schema is as hub/schema.sql makes it:
  // those tables' columns are the schema's, `others` (readOwnColumns) those
  // of the file's own tables.  The model is made when first asked for, as
  // a run that sends no view query never needs it.
  void loadAsMade(std::vector<DeclaredColumn> others);
  const dialect::TableInfo* find(std::string_view owner, std::string_view table) const override;
  // The table of that (upper case) name, whatever its owner, or null.
  const dialect::TableInfo* table(std::string_view name) const;
  const std::vector<dialect::TableInfo>& tables() const;

 private:
  void fill(const std::vector<DeclaredColumn>& columns) const;

  // Made from others_ (and the schema's columns) when first asked for.
  mutable std::vector<dialect::TableInfo> tables_;
  mutable std::optional<std::vector<DeclaredColumn>> others_;
};

// Checks that the columns `have` (readDeclaredColumns) hold every table and
// column of the hub schema, each declared so that it is delivered as the
// views read it.
bool checkHubSchema(const std::vector<DeclaredColumn>& have, const std::string& file, std::string* error);

}  // namespace hub::server
