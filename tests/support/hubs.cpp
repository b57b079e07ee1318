// hubs.cpp - hub files written directly with SQLite.
#include "support/hubs.h"

#include <sqlite3.h>

#include <cstdio>

#include "support/files.h"

namespace test_support {

std::string writeHubFileWithoutChecks(const std::string& path, const std::string& rows) {
  std::string schema = readFile(sourcePath("hub/schema.sql"));
  for (size_t at; (at = schema.find(" CHECK (")) != std::string::npos;) {
    size_t end = at + 8;
    for (int depth = 1; depth > 0; ++end) depth += schema[end] == '(' ? 1 : schema[end] == ')' ? -1 : 0;
    schema.erase(at, end - at);
  }
  std::remove(path.c_str());
  sqlite3* db = nullptr;
  sqlite3_open(path.c_str(), &db);
  std::string sql = schema + rows;
  std::string error = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK ? "" : sqlite3_errmsg(db);
  sqlite3_close(db);
  return error;
}

std::string writeRoutedDemoHub(const std::string& path, const std::string& target) {
  std::remove(path.c_str());
  sqlite3* db = nullptr;
  sqlite3_open(path.c_str(), &db);
  const std::string sql = readFile(sourcePath("hub/schema.sql")) + readFile(demoHub()) +
                          "CREATE TABLE HUB_ROUTES (PATTERN TEXT, TARGET TEXT);";
  sqlite3_stmt* st = nullptr;
  bool ok = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK &&
            sqlite3_prepare_v2(db, "INSERT INTO HUB_ROUTES VALUES ('PLEXB:*', ?)", -1, &st, nullptr) == SQLITE_OK &&
            sqlite3_bind_text(st, 1, target.c_str(), -1, SQLITE_TRANSIENT) == SQLITE_OK &&
            sqlite3_step(st) == SQLITE_DONE;
  std::string error = ok ? "" : sqlite3_errmsg(db);
  sqlite3_finalize(st);
  sqlite3_close(db);
  return error;
}

}  // namespace test_support
