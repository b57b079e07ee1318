// pg_database.h - throw-away databases on a PostgreSQL cluster, for the
// benchmarks that compare stores.
#pragma once

#include <string>
#include <vector>

namespace hub::bench {

// Runs `sql` (one statement or several) on the database `conninfo` names;
// the first column of the last statement's rows.  Throws std::runtime_error
// with the server's message.
std::vector<std::string> pgRows(const std::string& conninfo, const std::string& sql);

// A fresh database `name` on the cluster `cluster` (a connection string to
// its maintenance database), dropped with the object.
class PgDatabase {
 public:
  PgDatabase(std::string cluster, std::string name);
  ~PgDatabase();
  PgDatabase(const PgDatabase&) = delete;
  PgDatabase& operator=(const PgDatabase&) = delete;

  const std::string& name() const { return name_; }
  const std::string& cluster() const { return cluster_; }
  std::string conninfo() const { return cluster_ + " dbname=" + name_; }

 private:
  std::string cluster_, name_;
};

}  // namespace hub::bench
