// store.h - where the statements the views send run: the hub's own database
// (SQLite, or PostgreSQL through libpq) or a database a route names.
//
// A Store hands out cursors, one per statement text; a cursor runs its
// statement again at every start(), with the AT node bound when there is
// one.  The view query's work on a store ends with endQuery(): a PostgreSQL
// store runs all the statements of one view query in one read-only
// REPEATABLE READ transaction, an SQLite store in one read transaction, so
// the query sees one snapshot of the hub (in WAL mode while collectors
// write to it).  The hub's own store ends only with the user statement the
// view query is part of (Server::beginStatement).
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "hub/server/dialect/dialect.h"
#include "hub/store/conninfo.h"
#include "hub/store/values.h"

struct sqlite3;

namespace hub::server {

class StatementCache;

class StoreCursor {
 public:
  enum class Step { Row, Done, Failed };
  virtual ~StoreCursor() = default;
  // Runs the statement from its first row, `atNode` bound as its node
  // parameter when given and the translation's bound literals after it;
  // both stay where they are until
  // stop() or the cursor's end (they are not copied).  HOST_OK, or a host status and
  // `error` (HOST_NODE_UNREACHABLE when the store's database cannot be
  // reached).
  virtual int32_t start(const std::string* atNode, std::string* error,
                        const std::vector<dialect::BoundValue>* bound = nullptr) = 0;
  // The next row; Failed with `error`.
  virtual Step step(std::string* error) = 0;
  // REQUIRES: the last step() gave Row.  Valid until the next step().
  virtual int columnCount() const = 0;
  virtual HubValue column(int i) const = 0;
  // Columns 0 to n - 1 made in out[0..n) (storage for them, or values to
  // replace): a row's values in one call instead of one call each.
  virtual void columns(HubValue* out, int n) const {
    for (int i = 0; i < n; ++i) new (&out[i]) HubValue(column(i));
  }
  // Gives back what the last run holds; start() may follow.
  virtual void stop() = 0;
  // Runs as start() does, and the same statement with the same values at
  // each node of `ahead` too, in the same round trip where the store can
  // (Store::asksAhead): `answers` gets one cursor per node of `ahead`, its
  // answer whole and its rows not yet stepped to, or null where that run
  // was not asked or failed.  What is asked ahead never changes this run's
  // outcome, nor what the query's later statements see.
  virtual int32_t startAhead(const std::string* atNode, std::string* error,
                             const std::vector<dialect::BoundValue>* bound, const std::vector<std::string>& ahead,
                             std::vector<std::unique_ptr<StoreCursor>>* answers) {
    answers->clear();
    answers->resize(ahead.size());
    return start(atNode, error, bound);
  }
};

class Store {
 public:
  virtual ~Store() = default;
  virtual dialect::Target target() const = 0;
  // Whether its cursors' startAhead saves round trips.
  virtual bool asksAhead() const { return false; }
  // Whether its database is reached over a network (TCP), where every round
  // trip costs the network's latency, rather than a local socket.
  virtual bool overNetwork() const { return false; }
  // A cursor over `sql` (in the target's dialect); null and a message when
  // the text cannot be one.  SQLite prepares it now, PostgreSQL when it first
  // runs (so that a route that cannot be reached fails its statements when
  // they are opened).
  // With `once`, the statement is not kept for reuse after the cursor.
  virtual std::unique_ptr<StoreCursor> cursor(const std::string& sql, std::string* error, bool once = false) = 0;
  // The view query is over: what it began on the store ends.
  virtual void endQuery() {}
  // Whether a statement of this view query failed because the database was
  // locked (by a writer) past the busy timeout: a failure to try again later.
  virtual bool busy() const { return false; }
  // Gives back every resource kept between queries (prepared statements).
  virtual void clearIdle() {}
  // Names the state of the database that this view query reads, when the
  // store can: what is read in one named state is what is read in another
  // of the same name.  nullopt when it cannot say (no read has begun yet, the
  // connection's own transaction may hold changes not committed, or the
  // store cannot tell).
  virtual std::optional<std::array<uint64_t, 2>> dataVersion() { return std::nullopt; }
  // The store's name in messages: the file, or the connection string
  // (its password masked).
  virtual const std::string& name() const = 0;
  // Why the store's database failed in this view query (lost, or not
  // answering in time; not a statement it refused), empty when it has not.
  // Kept until endQuery().
  virtual std::string failure() const { return {}; }
};

// The SQLite database `db` (not owned), its prepared statements kept in `cache`.
std::unique_ptr<Store> sqliteStore(sqlite3* db, StatementCache& cache, std::string name);

// Opens an SQLite database file read-only as a store of its own (a route's),
// waiting up to `busyTimeoutMilliseconds` for a writer's lock.  Null and
// `error` when it cannot be opened.
std::unique_ptr<Store> sqliteFileStore(const std::string& path, int busyTimeoutMilliseconds, std::string* error);

// Whether a hub or route names a PostgreSQL database rather than an SQLite
// file: a postgresql:// or postgres:// URI, or a libpq "keyword=value" string.
bool isPostgresConninfo(const std::string& text);

// Connection options of the PostgreSQL stores.
struct PgTimeouts {
  int connectSeconds = 10;            // libpq connect_timeout
  int statementMilliseconds = 30000;  // the server's statement_timeout; 0: none
  int poolSize = 8;                   // connections kept per database (pg_pool.h)
  int preparedLimit = 256;            // statements kept prepared per connection (pg_prepared.h)
};

// Which password a PostgreSQL connection may offer.  The hub's own
// connection may offer the environment's (PGPASSWORD, taken from the
// environment by takeEnvironmentPassword); a route's never does: it offers
// the password of the operator's route target that allowed it, or what
// ~/.pgpass holds for its host.
struct PgAuth {
  bool hub = true;
  std::string password;  // the operator's, for a route; empty: none
};

// Takes PGPASSWORD out of the environment (so that no connection libpq
// makes offers it by itself), keeping it for the hub's connections.  Called
// by the first PostgreSQL connection; a program with threads calls it first
// thing, before it has any.
void takeEnvironmentPassword();

// A PostgreSQL store on `conninfo`; the connection is opened when the first
// statement runs, and kept until the store is deleted.  Null and `error` when
// the text is not a connection string libpq accepts, or carries a password
// (libpq's PGPASSWORD and ~/.pgpass are the places for it).  On a build
// without libpq: null and a message saying so.  Every command waits for the
// server at most the statement timeout and a margin, then is cancelled and
// the connection given up.
std::unique_ptr<Store> postgresStore(const std::string& conninfo, const PgTimeouts& timeouts, std::string* error,
                                     PgAuth auth = {});

// Whether the operator's route targets `allowed` (each a host, a
// PostgreSQL connection string or an SQLite file) allow the route target
// `target`: a PostgreSQL target whose host is a listed host (and which names
// no other address: hostaddr, service), or whose settings are those of a
// listed connection string but its password (which `password` then gets);
// an SQLite target that is a listed file.
bool routeTargetAllowed(const std::string& target, const std::vector<std::string>& allowed, std::string* password);

// The operator's route targets: one a line of the file `path`, blank lines
// and lines starting with '#' left out.  False and `error` when it cannot
// be read.
bool readRouteTargets(const std::string& path, std::vector<std::string>* targets, std::string* error);

// False and `error` unless `path` is a regular file: a hub or a route's
// SQLite file is never a FIFO or a device, whose opening could block.
bool checkRegularFile(const std::string& path, std::string* error);

}  // namespace hub::server
