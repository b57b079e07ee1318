// routes.cpp - the route table and the rules a request passes on its way
// to its handler.
#include "routes.h"

#include <cstring>
#include <string_view>

#include "api.h"
#include "history_api.h"
#include "request_rules.h"
#include "site_routes.h"

namespace hub::web {
namespace {

// A path under the API, which answers every request in JSON.
constexpr std::string_view kApiPrefix = "/api/";

// What no other row answers: a request's own mistake, named.
Answer nothingHere(Call& call) { return errorAnswer(kNotFound, "nothing at " + call.request.path); }

// Rule sets shared by the rows below. openHub takes one branch per route: a kHub row gets args,
// its own limits and a session, while a kPast row gets a session only and keeps the server's
// limits.
constexpr unsigned kHub = kToken | kReadsHub;
constexpr unsigned kPast = kToken | kHistory;

// clang-format off
// First match first: a prefix after the paths under it.
constexpr Route kRoutes[] = {
    {.method = "GET", .path = "/", .rules = 0, .check = nullptr, .answer = pageAnswer,
     .help = "the page"},
    {.method = "GET", .path = "/metrics", .rules = kToken, .check = nullptr, .answer = metricsAnswer,
     .help = "the hub's metrics, for Prometheus"},
    {.method = "GET", .path = "/api/tables", .rules = kToken, .check = nullptr, .answer = apiTables,
     .help = "the tables and their columns"},
    {.method = "GET", .path = "/api/tables/*", .rules = kHub, .check = apiRowsCheck, .answer = apiRows,
     .help = "NAME: the rows of a view or analysis table"},
    {.method = "GET", .path = "/api/overview", .rules = kHub, .check = nullptr, .answer = apiOverview,
     .help = "the six summary tables, each its rows or its error"},
    {.method = "GET", .path = "/api/report", .rules = kHub, .check = nullptr, .answer = apiReport,
     .help = "MENTRENQ's report"},
    {.method = "GET", .path = "/api/detail", .rules = kHub, .check = apiDetailCheck, .answer = apiDetail,
     .help = "?enqplex=&major=&minor=: the owners and waiters of one resource"},
    {.method = "GET", .path = "/api/graph", .rules = kHub, .check = nullptr, .answer = apiGraph,
     .help = "[?bands=N]: the contention analysis as a graph"},
    {.method = "POST", .path = "/api/sql", .rules = kHub | kStatement, .check = nullptr, .answer = apiSql,
     .help = "{\"sql\": ..., \"limit\": N, \"timeout_ms\": N}: one read-only SELECT"},
    {.method = "GET", .path = "/api/history/snapshots", .rules = kPast, .check = historyCheck,
     .answer = historySnapshots, .help = "?hours=H: SNAPSHOT, TAKEN, TAKEN_MS, STATUS, in time order"},
    {.method = "GET", .path = "/api/history/series", .rules = kPast, .check = historySeriesCheck,
     .answer = historySeries, .help = "?table=T&column=C&hours=H: a summary column per snapshot"},
    {.method = "GET", .path = "/api/history/episodes", .rules = kPast, .check = historyCheck,
     .answer = historyEpisodes, .help = "?hours=H: resource episodes and deadlock rings in the window"},
    {.method = "GET", .path = "/api/history/durations", .rules = kPast, .check = historyCheck,
     .answer = historyDurations, .help = "?snapshot=N: the episodes open at that snapshot, and for how long"},
    {.method = "GET", .path = "/api/history/overview", .rules = kPast, .check = historyCheck,
     .answer = historyOverview, .help = "?snapshot=N: as /api/overview, as the snapshot had it"},
    {.method = "GET", .path = "/api/history/report", .rules = kPast, .check = historyCheck,
     .answer = historyReport, .help = "?snapshot=N: as /api/report"},
    {.method = "GET", .path = "/api/history/detail", .rules = kPast, .check = historyDetailCheck,
     .answer = historyDetail, .help = "?snapshot=N&enqplex=&major=&minor=: as /api/detail"},
    {.method = "GET", .path = "/api/history/graph", .rules = kPast, .check = historyCheck,
     .answer = historyGraph, .help = "?snapshot=N: as /api/graph"},
    {.method = "GET", .path = "/api/history/*", .rules = kPast, .check = historyCheck, .answer = nothingHere,
     .help = "nothing else of the history"},
    {.method = "GET", .path = "/api/*", .rules = kToken, .check = nullptr, .answer = nothingHere,
     .help = "nothing else of the API"},
};
// clang-format on

bool matches(const Route& route, const std::string& path) {
  const std::string_view p = route.path;
  return p.ends_with('*') ? std::string_view(path).starts_with(p.substr(0, p.size() - 1)) : path == p;
}

// HEAD counts as GET, so it passes the same rules and handler. The table holds C strings, hence
// strcmp: == between two of them would compare addresses.
bool answersMethod(const Route& route, const std::string& method) {
  return method == route.method || (method == "HEAD" && std::strcmp(route.method, "GET") == 0);
}

// Decides in answerRequest whether a wrong method is named as such or treated as a path with no
// route.
bool inApi(const Route& route) { return std::string_view(route.path).starts_with(kApiPrefix); }

// The answer of a method the route does not answer.
Answer wrongMethod(const Route& route, const httplib::Request& req) {
  // Statements are run for a POST only: a link or an image cannot run one.
  if (route.rules & kStatement)
    return errorAnswer(kMethodNotAllowed, req.path + " runs statements for POST only: {\"sql\": \"SELECT ...\"}");
  // Reached for API rows only, since answerRequest has already dropped the others: a POST to
  // /api/tables ends here with 400.
  return errorAnswer(kBadRequest, req.method + " is not answered at " + req.path);
}

// The arguments and limits a route that reads the hub is asked with, and
// the hub opened for it; false and the refusal in `failure`.
bool openHub(const Route& route, Call* call, Answer* failure) {
  const HubConfig& config = call->site.config;
  // Arguments, limits and the statement are checked before the hub is opened, so a malformed
  // request costs no connection. A row with neither flag, such as /metrics, falls through to true
  // with a null session, which its handler must not use.
  if (route.rules & kReadsHub) {
    auto args = requestArgs(call->request, failure);
    if (!args) return false;
    auto limits = requestLimits(config.limits, *args, failure);
    if (!limits) return false;
    // contains() goes first because [] on a JSON object that can be changed would insert a null
    // "sql" member.
    if ((route.rules & kStatement) && (!args->contains("sql") || !(*args)["sql"].is_string())) {
      *failure = errorAnswer(kBadRequest, "no \"sql\" in the body");
      return false;
    }
    // The move comes after the last read of args; limits was computed from it above.
    call->args = std::move(*args);
    call->limits = *limits;
    call->session = Session::open(config, failure);
  } else if (route.rules & kHistory) {
    call->session = openHistory(config, failure);
  } else {
    return true;
  }
  // A null session means the open failed, and the caller then returns what failure holds.
  return call->session != nullptr;
}

// The request through the route's rules, then its handler.
Answer follow(const Route& route, const Site& site, const httplib::Request& req) {
  // Tested ahead of the method, so without a history file even a POST to a history path gets this
  // 404.
  if ((route.rules & kHistory) && site.config.history.empty())
    return errorAnswer(kNotFound, "this server keeps no history: start it with --history FILE");
  if (!answersMethod(route, req.method)) return wrongMethod(route, req);
  // The method was checked above, so only a POST gets here, and it is refused by its headers
  // before its body is parsed.
  if (route.rules & kStatement)
    if (auto refused = refusedStatement(req)) return std::move(*refused);
  // The call holds references to site and req and must not outlive them. Its limits are the
  // server's until openHub replaces them.
  Call call{site, req, site.config.limits};
  // At this point args is an empty object and session is null, so a check can rely only on the
  // path, the query through param(), and the site.
  if (route.check)
    if (auto refused = route.check(call)) return std::move(*refused);
  Answer failure;
  if (!openHub(route, &call, &failure)) return failure;
  // An answer with rest set may outlive call: its RowStream shares ownership of the session, which
  // keeps the connection open while rows are still being sent.
  return route.answer(call);
}

}  // namespace

// The pointer leads into the request's own parameters and is valid as long as they are. Null means
// the name is absent, while "name=" gives a pointer to an empty string.
const std::string* Call::param(const char* name) const {
  auto it = request.params.find(name);
  return it == request.params.end() ? nullptr : &it->second;
}

const Route* findRoute(const std::string& path) {
  for (const Route& route : kRoutes)
    if (matches(route, path)) return &route;
  return nullptr;
}

Answer answerRequest(const Site& site, const httplib::Request& req) {
  const Route* route = findRoute(req.path);
  // Outside the API a path answers its own method only: any other finds no
  // route there.
  if (route && !inApi(*route) && !answersMethod(*route, req.method)) route = nullptr;
  // Only paths outside "/api/" get here, because the table's last row catches the rest.
  if (!route) return errorAnswer(kNotFound, "nothing at " + req.path);
  Answer answer = follow(*route, site, req);
  // Added after follow returns, so refusals and errors of these routes carry it as well as good
  // answers.
  if (route->rules & kToken) answer.headers.emplace_back("Cache-Control", "no-store");
  return answer;
}

}  // namespace hub::web
