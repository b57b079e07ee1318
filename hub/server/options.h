// options.h - how a data server is set up: limits, faults, logs and advice.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

#include "hub/server/faults.h"
#include "hub/store/store.h"

namespace hub::server {

// How the server's messages tell the user to change something: hubsql's
// options, or what the extension offers in their place.
struct Advice {
  std::string traceSetting = "--trace ";           // followed by UNIT=error
  std::string keepMessages = "--trace-file FILE";  // keeps every message of the views
  std::string viewsFolder = "--views DIR names the folder of the view libraries";
  std::string routeTargets = "--route-targets FILE";  // lists the targets routes may reach
};

struct Options {
  std::string viewsDir;                 // empty: the folder of the running program
  std::optional<int64_t> storageLimit;  // bytes per query
  int64_t callLimit = 1000000;          // process calls per query
  std::vector<Fault> faults;
  std::string sqlLogPath;          // JSON Lines of CreateAccessPlan calls; empty: none
  std::ostream* log = nullptr;     // the server's own log; null: standard error
  double loadTimeoutSeconds = 60;  // a hub script's loading is stopped after this long
  // Asked from another thread while a hub script loads: true stops the load
  // (hubsql's Ctrl-C).  Empty: never.
  std::function<bool()> loadInterrupted;
  // How long a statement on an SQLite hub or route file waits for a writer's
  // lock before it fails.
  int busyTimeoutMilliseconds = 5000;
  // The views' own messages (written with tracing off) each query may put on
  // standard error: -1 all, 0 none.
  int messageLimit = 20;
  // While this points at a non-zero value (the user interrupted the
  // statement), nothing of a view query's reaction goes to standard error;
  // a trace file still gets it.  Null: never.
  const volatile int* muteMessages = nullptr;
  // SQLite's error for a failed view query: the explained one
  // (explainFailure) instead of the server's short text.
  bool explainedErrors = false;
  Advice advice;
  PgTimeouts pgTimeouts;  // the PostgreSQL hub's and routes' connections
  // The route targets the operator allows (routeTargetAllowed, store.h):
  // a route to any other fails its nodes' statements.  Empty: none.
  std::vector<std::string> routeTargets;
  // The most bytes of answers kept within one user statement, so that the
  // same statement of its view queries is answered once (statement_memo.h).
  size_t keptAnswerBytes = size_t{8} << 20;
};

}  // namespace hub::server
