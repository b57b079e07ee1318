// web.h - hubsql --serve: the live page of the sysplexes and its JSON API,
// read afresh from the hub for every request.
#pragma once

#include <iosfwd>
#include <string>

#include "hub/metrics/metrics.h"
#include "hub/server/server.h"

namespace hub::web {

struct ServeOptions {
  std::string listen;             // "[ADDRESS:]PORT"; port 0: any free port
  std::string hubFile;            // opened again by every request
  hub::server::Options server;    // as hubsql's other modes use them
  std::string tokenFile;          // the access token; empty: HUBSQL_TOKEN
  hub::metrics::Options metrics;  // GET /metrics
  std::string history = {};       // --history FILE: its routes and the page's parts; empty: none
};

// Serves until SIGINT or SIGTERM.  Writes where it listens (and whether a
// token guards it) to `log` once it does.  Returns hubsql's exit status: 0
// after a clean stop, 1 when it cannot serve, 2 on a bad address or token.
int serve(const ServeOptions& options, std::ostream& log);

}  // namespace hub::web
