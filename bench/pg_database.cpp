// pg_database.cpp - throw-away databases on a PostgreSQL cluster.
#include "pg_database.h"

#include <libpq-fe.h>

#include <stdexcept>

namespace hub::bench {

// Each call opens its own connection, sends the text as one PQexec and closes again, so no session
// outlives a call. PgDatabase uses it to replace, create and finally drop its database.
std::vector<std::string> pgRows(const std::string& conninfo, const std::string& sql) {
  PGconn* c = PQconnectdb(conninfo.c_str());
  if (PQstatus(c) != CONNECTION_OK) {
    std::string m = PQerrorMessage(c);
    PQfinish(c);
    throw std::runtime_error(m);
  }
  PQsetNoticeProcessor(
      c, [](void*, const char*) {}, nullptr);
  PGresult* r = PQexec(c, sql.c_str());
  const ExecStatusType st = PQresultStatus(r);
  const bool ok = st == PGRES_TUPLES_OK || st == PGRES_COMMAND_OK;
  std::vector<std::string> rows;
  // Copied now, since PQfinish frees the connection that holds the message.
  const std::string why = ok ? "" : PQerrorMessage(c);
  if (st == PGRES_TUPLES_OK)
    for (int i = 0; i < PQntuples(r); ++i) rows.emplace_back(PQgetvalue(r, i, 0));
  PQclear(r);
  PQfinish(c);
  if (!ok) throw std::runtime_error(why);
  return rows;
}

PgDatabase::PgDatabase(std::string cluster, std::string name) : cluster_(std::move(cluster)), name_(std::move(name)) {
  // Two calls, because PostgreSQL refuses CREATE DATABASE in a string of several statements.
  pgRows(cluster_, "DROP DATABASE IF EXISTS " + name_ + " WITH (FORCE)");
  pgRows(cluster_, "CREATE DATABASE " + name_);
}

PgDatabase::~PgDatabase() {
  try {
    pgRows(cluster_, "DROP DATABASE IF EXISTS " + name_ + " WITH (FORCE)");
  } catch (const std::exception&) {
  }
}

}  // namespace hub::bench
