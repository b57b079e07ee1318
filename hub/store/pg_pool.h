// pg_pool.h - private to the PostgreSQL files: connections kept open between
// view queries.
//
// Opening a connection costs several round trips and an authentication
// exchange, over a network most of a short view query.  A PostgreSQL store
// leases a session (a connection with its prepared statements) for the
// statements of one view query and gives it back at endQuery(); the next
// query on any thread of the process takes it up again.
//
// Invariants: a session is leased to one thread at a time; a target never
// has more sessions out (leased and idle together) than the limit of its last
// lease, except that a thread already holding one of the target (a view query
// run inside another, as the analysis tables do) gets another without
// waiting, so that nesting cannot wait on itself.  An idle session is checked
// for a peer that has gone before it is leased again (no round trip).
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "hub/store/pg_conn.h"
#include "hub/store/pg_prepared.h"

namespace hub::server::pg {

struct Session {
  Conn conn;                   // null until the store connects
  PreparedSet prepared;        // the texts prepared on conn
  bool reused = false;         // conn served an earlier view query
  bool commitPending = false;  // a COMMIT sent, its answer not read
};

class Pool {
 public:
  // The pool of the process (of this copy of the data server).
  static Pool& process();

  // A session of `target`: an idle one whose connection still stands (or
  // that had none), else a new one without a connection.  When `limit`
  // sessions of the target are out, waits up to `wait` for one to be given
  // back; null and `error` when none comes.
  std::unique_ptr<Session> lease(const std::string& target, size_t limit, std::chrono::milliseconds wait,
                                 std::string* error);
  // Takes back a session `lease` gave, out of any transaction; one whose
  // connection failed is closed.
  void giveBack(const std::string& target, std::unique_ptr<Session> session);
  // Closes every idle session.
  void clear();

 private:
  struct Idle {
    std::unique_ptr<Session> session;
    std::chrono::steady_clock::time_point since;
  };
  struct Target {
    size_t out = 0;    // leased and idle
    size_t limit = 1;  // the last lease's
    std::vector<Idle> idle;
  };

  std::mutex mutex_;
  std::condition_variable returned_;
  std::map<std::string, Target> targets_;
};

// The pool's key for the sessions of `conninfo`: a connection is shared
// only by stores that would offer the same password to the same database.
std::string poolKey(const std::string& conninfo, const PgAuth& auth);

// How long a view query waits for a session when all of its target's are
// out: as long as it would wait to connect and run a statement.
std::chrono::milliseconds poolWait(const PgTimeouts& timeouts);

}  // namespace hub::server::pg
