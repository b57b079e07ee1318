// pg_support.cpp - throw-away databases on the test clusters.
#include "pg_support.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>

namespace hub::pgtest {
namespace {

// Counts databases within one process; with the process id it makes names such as t4711_0 and
// t4711_1, so test programs running side by side do not collide.
std::atomic<int> next{0};

// Sets error only on failure. When sql holds several statements, PQexec returns the result of the
// last one run.
bool run(PGconn* c, const std::string& sql, std::string* error) {
  PGresult* r = PQexec(c, sql.c_str());
  ExecStatusType st = PQresultStatus(r);
  bool ok = st == PGRES_COMMAND_OK || st == PGRES_TUPLES_OK;
  if (!ok) *error = PQerrorMessage(c);
  PQclear(r);
  return ok;
}

}  // namespace

std::string cluster(const char* env) {
  const char* v = std::getenv(env);
  return v ? v : "";
}

Database::Database(const char* env) : admin_(cluster(env)) {
  if (admin_.empty()) return;
  name_ = "t" + std::to_string(getpid()) + "_" + std::to_string(next++);
  PGconn* admin = PQconnectdb(admin_.c_str());
  std::string err;
  if (PQstatus(admin) != CONNECTION_OK || !run(admin, "CREATE DATABASE " + name_, &err)) {
    ADD_FAILURE() << "cannot make a database on " << admin_ << ": " << PQerrorMessage(admin) << err;
    PQfinish(admin);
    // An empty name tells the destructor that there is no database to drop.
    name_.clear();
    return;
  }
  PQfinish(admin);
  // libpq takes the last dbname it reads, so this one wins over a dbname in admin_, which must be
  // in keyword=value form.
  conninfo_ = admin_ + " dbname=" + name_;
  conn_ = PQconnectdb(conninfo_.c_str());
  if (PQstatus(conn_) != CONNECTION_OK) {
    ADD_FAILURE() << PQerrorMessage(conn_);
    PQfinish(conn_);
    // name_ stays set, so the destructor still drops the database.
    conn_ = nullptr;
  }
}

Database::~Database() {
  if (conn_) PQfinish(conn_);
  if (name_.empty()) return;
  // PostgreSQL refuses to drop the database a session is connected to, hence the admin connection;
  // FORCE ends sessions that a test left open.
  PGconn* admin = PQconnectdb(admin_.c_str());
  std::string err;
  if (PQstatus(admin) == CONNECTION_OK) run(admin, "DROP DATABASE IF EXISTS " + name_ + " WITH (FORCE)", &err);
  PQfinish(admin);
}

void Database::exec(const std::string& sql) const {
  std::string err;
  if (!conn_ || !run(conn_, sql, &err)) ADD_FAILURE() << err << "\nin " << sql;
}

std::vector<std::string> Database::rows(const std::string& sql, const std::string* param) const {
  std::vector<std::string> out;
  if (!conn_) return out;
  const char* values[] = {param ? param->c_str() : nullptr};
  PGresult* r = PQexecParams(conn_, sql.c_str(), param ? 1 : 0, nullptr, values, nullptr, nullptr, 0);
  if (PQresultStatus(r) != PGRES_TUPLES_OK) {
    ADD_FAILURE() << PQerrorMessage(conn_) << "\nin " << sql;
    PQclear(r);
    return out;
  }
  for (int i = 0; i < PQntuples(r); ++i) {
    std::string row;
    for (int j = 0; j < PQnfields(r); ++j) {
      if (j) row += "|";
      // PQgetvalue gives an empty string for NULL too, so only this check tells them apart.
      if (PQgetisnull(r, i, j)) {
        row += "NULL";
        continue;
      }
      std::string v = PQgetvalue(r, i, j);
      // Cuts the blank padding of char(n) columns: "AB  " becomes "AB". For an all-blank value
      // npos + 1 wraps to 0 and the whole text goes.
      v.erase(v.find_last_not_of(' ') + 1);
      row += v;
    }
    out.push_back(row);
  }
  PQclear(r);
  return out;
}

}  // namespace hub::pgtest
