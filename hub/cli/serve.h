// serve.h - hubsql --serve, where the program was built with the web server.
#pragma once

#include <string>

#include "hub/metrics/metrics.h"
#include "hub/server/server.h"

namespace hubsql {

// Serves the page and the API of `hubFile` at `listen` until stopped;
// returns hubsql's exit status.
int serveHub(const std::string& listen, const std::string& hubFile, const std::string& tokenFile,
             const hub::server::Options& options, const hub::metrics::Options& metrics,
             const std::string& historyFile = "");

}  // namespace hubsql
