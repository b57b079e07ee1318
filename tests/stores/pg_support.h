// pg_support.h - throw-away databases on the test clusters.
//
// The clusters are named by connection strings in HUB_PG_A and HUB_PG_B
// (scripts/pg-test.sh starts them); a test without them is skipped.
#pragma once

#include <libpq-fe.h>

#include <string>
#include <vector>

namespace hub::pgtest {

// The connection string of the cluster `env` names, or "" without one.
std::string cluster(const char* env = "HUB_PG_A");

// A fresh database on a cluster, dropped (its connections cut) at the end.
class Database {
 public:
  explicit Database(const char* env = "HUB_PG_A");
  ~Database();
  Database(const Database&) = delete;
  Database& operator=(const Database&) = delete;

  bool ok() const { return conn_ != nullptr; }
  const std::string& conninfo() const { return conninfo_; }
  PGconn* conn() const { return conn_; }
  // Runs SQL that must succeed; fails the test otherwise.
  void exec(const std::string& sql) const;
  // Every row of `sql` (`param` as $1 when given), fields joined by '|',
  // NULL as "NULL", trailing blanks of each field removed (CHAR(n) comes
  // padded).  Fails the test on an error.
  std::vector<std::string> rows(const std::string& sql, const std::string* param = nullptr) const;

 private:
  std::string admin_;  // the cluster's own database
  std::string name_;
  std::string conninfo_;  // the fresh database
  PGconn* conn_ = nullptr;
};

}  // namespace hub::pgtest
