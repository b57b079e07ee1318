// api.h - the JSON API, apart from HTTP: a request in, an answer out.
//
//   GET  /api/tables                 the tables and their columns
//   GET  /api/tables/NAME            the rows of a view or analysis table
//   GET  /api/overview               the six summary tables, each its rows or its error
//   GET  /api/report                 MENTRENQ's report
//   GET  /api/detail?enqplex=&major=&minor=   the owners and waiters of one resource
//   GET  /api/graph                  the contention analysis as a graph (graph.h)
//   POST /api/sql  {"sql": ..., "limit": N, "timeout_ms": N}   one read-only SELECT
//
// Every route that reads the hub takes ?limit=N&timeout_ms=N too (within
// the server's limits).  Statements run for POST only; serve.cpp checks
// where one comes from (request_rules.h).
#pragma once

#include <map>
#include <string>

#include "queries.h"

namespace hub::web {

struct ApiRequest {
  std::string method;  // "GET", "POST"
  std::string path;    // "/api/report"
  std::multimap<std::string, std::string> params;
  std::string body;
};

Answer handleApi(const HubConfig& config, const ApiRequest& request);

}  // namespace hub::web
