// test_schema.h - the hub schema for the dialect tests: an in-memory SQLite
// database made from hub/schema.sql, and a Schema read from its catalog.
#pragma once

#include <sqlite3.h>

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "dialect.h"

namespace hub::dialect::test {

class HubDatabase : public Schema {
 public:
  HubDatabase();
  ~HubDatabase() override;
  HubDatabase(const HubDatabase&) = delete;
  HubDatabase& operator=(const HubDatabase&) = delete;

  const TableInfo* find(std::string_view owner, std::string_view table) const override;

  sqlite3* db() const { return db_; }
  // Runs SQL that must succeed (fixture rows).
  void exec(const std::string& sql);
  // Translates `text`, binds the AT node, and returns every row with its
  // fields joined by '|' (NULL as "NULL").  Fails the test on any error.
  std::vector<std::string> query(std::string_view text, Translation* out = nullptr);

 private:
  sqlite3* db_ = nullptr;
  std::map<std::string, TableInfo, std::less<>> tables_;
};

}  // namespace hub::dialect::test
