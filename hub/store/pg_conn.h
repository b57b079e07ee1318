// pg_conn.h - private to the PostgreSQL files: libpq handles and the
// routines every one of them needs.
#pragma once

#include <libpq-fe.h>

#include <memory>
#include <string>

#include "hub/store/store.h"

namespace hub::server::pg {

struct ConnClose {
  void operator()(PGconn* c) const { PQfinish(c); }
};
using Conn = std::unique_ptr<PGconn, ConnClose>;

struct ResultClear {
  void operator()(PGresult* r) const { PQclear(r); }
};
using Result = std::unique_ptr<PGresult, ResultClear>;

// Opens libpq on first use; false and why when it cannot be opened.
bool loadLibpq(std::string* error);

// Refuses a text libpq does not take as a connection string, and one that
// carries a password: a password belongs in PGPASSWORD or ~/.pgpass, never
// on a command line or in a log.
bool checkConninfo(const std::string& conninfo, std::string* error);

// Connects with the timeouts (the text's own settings win), UTF-8 and
// standard strings.  Null and libpq's message on failure.
Conn connect(const std::string& conninfo, const PgTimeouts& timeouts, std::string* error);

// Runs a command (or several, without parameters); false and the server's
// message on failure.
bool exec(PGconn* conn, const std::string& sql, std::string* error);

// libpq's last message on the connection, without its line end.
std::string message(PGconn* conn);

}  // namespace hub::server::pg
