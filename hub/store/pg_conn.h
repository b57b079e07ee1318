// pg_conn.h - private to the PostgreSQL files: libpq handles and the
// routines every one of them needs.
#pragma once

#include <libpq-fe.h>

#include <chrono>
#include <map>
#include <memory>
#include <string>
#include <vector>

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

using Clock = std::chrono::steady_clock;

// Opens libpq on first use; false and why when it cannot be opened.
bool loadLibpq(std::string* error);

// Refuses a text libpq does not take as a connection string, and one that
// carries a password: a password belongs in PGPASSWORD or ~/.pgpass, never
// on a command line or in a log.  The message shows the text masked.
bool checkConninfo(const std::string& conninfo, std::string* error);

// Connects with the timeouts and TCP keepalives (the text's own settings
// win), UTF-8 and standard strings.  `auth` says which password may be
// offered (store.h).  Null and libpq's message, masked, on failure.
Conn connect(const std::string& conninfo, const PgTimeouts& timeouts, const PgAuth& auth, std::string* error);

// How long a command may wait for the server's answer: the statement
// timeout (for each of a message's `statements`, which the server times
// apart) plus a margin for the server's own cancel to come back; no bound
// for a zero timeout.
Clock::time_point deadlineFor(const PgTimeouts& timeouts, int statements = 1);

// How a command ended.
enum class Outcome {
  Ok,
  Failed,  // the server refused or failed the statement
  Lost,    // the connection is gone, or the server did not answer in time
};

// Sends `sql` (several commands, without parameters) and waits for its
// results until `deadline`; past it, cancels the command.  `expect` is the
// status a good result has.  Ok with the last result in `out` (when given),
// or the outcome and the message; `done` and `each` as for await.
Outcome exec(PGconn* conn, const std::string& sql, Clock::time_point deadline, std::string* error,
             Result* out = nullptr, ExecStatusType expect = PGRES_COMMAND_OK, int* done = nullptr,
             std::vector<Result>* each = nullptr);

// Waits for the results of what was sent on `conn`, as exec does; `done`
// (when given) gets how many of its commands succeeded before one failed.
// With `each`, the results of those commands go there in order, the last
// one included (`out` and `expect` then play no part): a message of several
// queries.
// In pipeline mode, it waits for the next command's results.
Outcome await(PGconn* conn, Clock::time_point deadline, ExecStatusType expect, Result* out, std::string* error,
              int* done = nullptr, std::vector<Result>* each = nullptr);

// How long one command of making a hub (the schema, a batch of COPY rows,
// the commit) may wait for the server: loads have no statement timeout, but
// a server that stops answering must not hold them for ever.
constexpr auto kLoadWait = std::chrono::minutes(5);

// exec bounded by kLoadWait, true on success: the commands of making a hub.
bool exec(PGconn* conn, const std::string& sql, std::string* error);

// Sends `data` as the rows of the COPY ... FROM STDIN under way on `conn`
// and ends it, waiting for the socket at most until `deadline`; then waits
// for the command's result.
Outcome copyIn(PGconn* conn, const std::string& data, Clock::time_point deadline, std::string* error);

// The settings a connection string makes (PQconninfoParse), its password
// apart in `password`.  False when libpq does not take the text.
bool settings(const std::string& text, std::map<std::string, std::string>* out, std::string* password);

// Whether libpq reaches `conninfo`'s server over TCP: a hostaddr, or a host
// that is not a socket folder (PGHOSTADDR and PGHOST standing in for what
// the text leaves out); else it takes a Unix socket, its default here.
bool overTcp(const std::string& conninfo);

// The password the operator's password file (PGPASSFILE, or ~/.pgpass)
// holds for a route to `conninfo`: from an entry naming the route's own
// host, never "*"; empty when there is none.
std::string routePassword(const std::string& conninfo);

// libpq's last message on the connection, on one line, without its line end;
// passwords masked.
std::string message(PGconn* conn);

// Why a view query's statements fail: the database `shown` could not be
// connected to (or no connection to it was free), or was lost meanwhile.
std::string unreachable(const std::string& shown, const std::string& why);
std::string lost(const std::string& shown, const std::string& why);

// The value of a result's field as the views read it: PostgreSQL's
// integers as integers, anything else as its text.
HubValue valueAt(const PGresult* r, int row, int column);

}  // namespace hub::server::pg
