// options.h - how a data server is set up: limits, faults, logs and advice.
#pragma once

#include <cstdint>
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
};

struct Options {
  std::string viewsDir;                 // empty: the folder of the running program
  std::optional<int64_t> storageLimit;  // bytes per query
  int64_t callLimit = 1000000;          // process calls per query
  std::vector<Fault> faults;
  std::string sqlLogPath;          // JSON Lines of CreateAccessPlan calls; empty: none
  std::ostream* log = nullptr;     // the server's own log; null: standard error
  double loadTimeoutSeconds = 60;  // a hub script's loading is stopped after this long
  // The views' own messages (written with tracing off) each query may put on
  // standard error: -1 all, 0 none.
  int messageLimit = 20;
  // SQLite's error for a failed view query: the explained one
  // (explainFailure) instead of the server's short text.
  bool explainedErrors = false;
  Advice advice;
  PgTimeouts pgTimeouts;  // the PostgreSQL hub's and routes' connections
};

}  // namespace hub::server
