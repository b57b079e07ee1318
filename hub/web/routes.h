// routes.h - what hubsql --serve answers: one table of routes, and the
// dispatch made from it.
//
// A row is a method, a path (or, ending in '*', every path it begins), the
// rules a request must pass before its handler runs, the handler and what
// it answers.  Rules run in this order: the history (kHistory), the method
// (a statement's route answers another with 405, the API with 400, the rest
// as a path with no route, 404), a statement's origin and type
// (kStatement), the route's own check of its parameters, the request's
// limits and its statement (kReadsHub), then the hub is opened
// (kReadsHub, kHistory) and the handler answers.
//
// Before any route is looked up, every request must name one loopback host
// (or the server has a token) in one Host header, and send at most 64 KiB
// of body (serve.cpp, request_rules.h); the token is asked where the row's
// rules say so.
#pragma once

#include <httplib.h>

#include <memory>
#include <optional>
#include <string>

#include "queries.h"

namespace hub::metrics {
class Source;
}

namespace hub::web {

enum RouteRule : unsigned {
  kToken = 1u << 0,      // needs the access token when the server has one; never cached
  kReadsHub = 1u << 1,   // takes limit= and timeout_ms= (the query, or a POST's body); opens the hub
  kStatement = 1u << 2,  // a POST runs a statement: JSON from this server's page or a program, with "sql"
  kHistory = 1u << 3,    // 404 on a server without history; opens the hub with the history attached
};

// What every route answers from, for as long as the server runs.
struct Site {
  HubConfig config;
  hub::metrics::Source* metrics = nullptr;  // GET /metrics
};

// One request on its way through its route.
struct Call {
  const Site& site;
  const httplib::Request& request;
  Limits limits;                                   // the request's own (kReadsHub), else the server's
  nlohmann::json args = nlohmann::json::object();  // limit=, timeout_ms= and a statement's "sql" (kReadsHub)
  std::shared_ptr<Session> session = {};           // opened for kReadsHub and kHistory

  // The query's value of `name`, or null.
  const std::string* param(const char* name) const;
};

struct Route {
  const char* method;  // "GET" (which answers HEAD too) or "POST"
  const char* path;    // the whole path, or a prefix and '*' ("/api/tables/*")
  unsigned rules;      // RouteRule
  // Refuses a request by its parameters before the hub is opened; may be null.
  std::optional<Answer> (*check)(const Call& call);
  Answer (*answer)(Call& call);
  const char* help;  // what the route answers
};

// The route of `path` whatever the method, or null.
const Route* findRoute(const std::string& path);

// The answer to `request`, by its route.
Answer answerRequest(const Site& site, const httplib::Request& request);

}  // namespace hub::web
