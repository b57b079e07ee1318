// hubdb.h - the hub database as the SQL dialect sees it, and hub loading.
#pragma once

#include <sqlite3.h>

#include <string>
#include <vector>

#include "hub/server/dialect/dialect.h"
#include "hub/server/hubscript.h"

namespace hub::server {

// Owners, tables and columns of the hub: INODESTS of owner Q9SRV, every
// other table of owner RZ4; column widths from the declared SQL types.
class HubSchema : public dialect::Schema {
 public:
  bool load(sqlite3* db, std::string* error);
  const dialect::TableInfo* find(std::string_view owner, std::string_view table) const override;
  // The table of that (upper case) name, whatever its owner, or null.
  const dialect::TableInfo* table(std::string_view name) const;
  const std::vector<dialect::TableInfo>& tables() const { return tables_; }

 private:
  std::vector<dialect::TableInfo> tables_;
};

// Checks that `db` has every table and column of the hub schema.
bool checkHubSchema(sqlite3* db, const std::string& file, std::string* error);

// True when an online node directory row has `node` as its NODE or THRUNODE.
bool nodeReachable(sqlite3* db, const std::string& node, std::string* error);

}  // namespace hub::server
