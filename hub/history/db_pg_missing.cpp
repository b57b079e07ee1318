// db_pg_missing.cpp - a build without libpq: no PostgreSQL history.
#include "db.h"

namespace hub::history {

std::unique_ptr<Db> openPostgres(const std::string&, std::string* error) {
  *error = "this hubsql was built without libpq: the history must be an SQLite file";
  return nullptr;
}

}  // namespace hub::history
