// api.cpp - the API's routes.
#include "api.h"

#include <algorithm>
#include <charconv>
#include <optional>

#include "graph.h"
#include "history_api.h"
#include "hub/analysis/analysis.h"
#include "hub/server/column_notes.h"
#include "hub/server/server.h"

namespace hub::web {
namespace {

using nlohmann::json;

// The six summary tables, in the order the page shows them.
const char* const kSummaries[] = {"MPLXCF", "MPLXGRS", "MPLXENQ", "MPLXDAS", "MPLXXCF", "MPLXWLM"};

const char* const kDetail =
    "SELECT OWNINGAS, WAITINGAS, SYSNAME, PLXNAME, ASID, TYPE, SWAPPED, WAITTIME, TRUEOWNER, ORIGINNODE "
    "FROM MENTRENQ WHERE ENQPLEX = ?1 AND MAJORNAME = ?2 AND MINORNAME = ?3";

const std::string* param(const ApiRequest& r, const std::string& name) {
  auto it = r.params.find(name);
  return it == r.params.end() ? nullptr : &it->second;
}

std::string meaning(const char* table, const char* column) {
  const char* note = hub::server::columnNote(table, column);
  return note ? note : "";
}

json tableList() {
  json tables = json::array();
  for (const auto& t : hub::server::catalog()) {
    json columns = json::array();
    for (const auto& c : t.columns)
      columns.push_back({{"name", c.name},
                         {"type", c.type == hub::server::FieldType::Char ? "text" : "integer"},
                         {"meaning", meaning(t.name, c.name)}});
    json indexSets = json::array();
    for (const auto& set : t.indexSets) {
      json names = json::array();
      for (std::string_view n : set) names.push_back(std::string(n));
      indexSets.push_back(std::move(names));
    }
    tables.push_back({{"name", t.name},
                      {"kind", "view"},
                      {"unit", t.unit},
                      {"columns", std::move(columns)},
                      {"indexSets", std::move(indexSets)}});
  }
  for (const auto& t : hub::server::analysisTables()) {
    json columns = json::array();
    for (const auto& c : t.columns)
      columns.push_back(
          {{"name", c.name}, {"type", c.integer ? "integer" : "text"}, {"meaning", meaning(t.name, c.name)}});
    tables.push_back({{"name", t.name}, {"kind", "analysis"}, {"columns", std::move(columns)}});
  }
  return {{"tables", std::move(tables)}};
}

// The table's name as the catalogs spell it, or null when it has none.
const char* knownTable(const std::string& name) {
  if (const auto* t = hub::server::findTable(name)) return t->name;
  for (const auto& t : hub::server::analysisTables())
    if (sqlite3_stricmp(t.name, name.c_str()) == 0) return t.name;
  return nullptr;
}

// A whole number from `text` in [1, most]; nullopt when it is not one.
std::optional<int64_t> boundedNumber(const json& value, int64_t most) {
  int64_t n = 0;
  if (value.is_number_integer()) {
    n = value.get<int64_t>();
  } else if (value.is_string()) {
    const std::string s = value.get<std::string>();
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), n);
    if (s.empty() || ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
  } else {
    return std::nullopt;
  }
  if (n < 1) return std::nullopt;
  return std::min(n, most);
}

// The request's own limits (limit=, timeout_ms=, from the query or the
// body), within the server's; nullopt and the refusal in `failure`.
std::optional<Limits> requestLimits(const HubConfig& config, const json& args, Answer* failure) {
  Limits limits = config.limits;
  if (args.contains("limit")) {
    auto n = boundedNumber(args["limit"], config.limits.rows);
    if (!n) {
      *failure = errorAnswer(kBadRequest, "limit must be a positive whole number");
      return std::nullopt;
    }
    limits.rows = *n;
  }
  if (args.contains("timeout_ms")) {
    auto n = boundedNumber(args["timeout_ms"], config.limits.time.count());
    if (!n) {
      *failure = errorAnswer(kBadRequest, "timeout_ms must be a positive whole number");
      return std::nullopt;
    }
    limits.time = std::chrono::milliseconds(*n);
  }
  return limits;
}

// The arguments of a request: the JSON body of a POST, else the query.
std::optional<json> requestArgs(const ApiRequest& r, Answer* failure) {
  json args = json::object();
  if (r.method == "POST") {
    args = json::parse(r.body, nullptr, false);
    if (!args.is_object()) {
      *failure = errorAnswer(kBadRequest, "the body must be a JSON object: {\"sql\": \"SELECT ...\"}");
      return std::nullopt;
    }
  } else {
    for (const char* name : {"limit", "timeout_ms"})
      if (const std::string* v = param(r, name)) args[name] = *v;
  }
  return args;
}

Answer overview(Session& session, const Limits& limits) {
  // Each table whole: six answers cannot be sent as one while produced.
  // The time limit is the request's: each table has what the ones before
  // left of it.
  const auto deadline = std::chrono::steady_clock::now() + limits.time;
  // The six tables are one answer: they read one snapshot of the hub.
  const hub::server::StatementScope oneAnswer(session.server());
  std::string text = "{\"tables\":{";
  for (const char* name : kSummaries) {
    Limits whole = limits;
    whole.streamed = false;
    whole.time =
        std::max(std::chrono::milliseconds(1),
                 std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()));
    Answer a = session.select(std::string("SELECT * FROM ") + name, {}, whole);
    if (a.status != kOk && a.status != kViewFailed && a.status != kTimeLimit) return a;
    if (text.back() != '{') text += ',';
    text += jsonText(name) + ":" + (a.text.empty() ? jsonText(a.body) : a.text);
  }
  return {kOk, {}, text + "}}", nullptr};
}

}  // namespace

Answer handleApi(const HubConfig& config, const ApiRequest& r) {
  const std::string& path = r.path;
  if (isHistoryRoute(path)) return handleHistoryApi(config, r);
  const bool get = r.method == "GET" || r.method == "HEAD";
  // Statements are run for a POST only: a link or an image cannot run one.
  if (path == "/api/sql" && r.method != "POST")
    return errorAnswer(kMethodNotAllowed, "/api/sql runs statements for POST only: {\"sql\": \"SELECT ...\"}");
  if (path != "/api/sql" && !get) return errorAnswer(kBadRequest, r.method + " is not answered at " + path);
  if (path == "/api/tables") return {kOk, tableList(), {}, nullptr};

  // Every other route reads the hub: check the route before opening it.
  enum class Route { Rows, Overview, Report, Detail, Graph, Sql } route;
  const char* table = nullptr;
  const std::string prefix = "/api/tables/";
  if (path.rfind(prefix, 0) == 0) {
    table = knownTable(path.substr(prefix.size()));
    if (!table) return errorAnswer(kNotFound, "no table " + path.substr(prefix.size()) + "; /api/tables lists them");
    if (std::string(table) == "MENTRENQ")
      return errorAnswer(kBadRequest,
                         "MENTRENQ needs its index predicates: /api/report, or /api/detail for one resource");
    route = Route::Rows;
  } else if (path == "/api/overview") {
    route = Route::Overview;
  } else if (path == "/api/report") {
    route = Route::Report;
  } else if (path == "/api/detail") {
    for (const char* name : {"enqplex", "major", "minor"}) {
      const std::string* v = param(r, name);
      if (!v) return errorAnswer(kBadRequest, "/api/detail needs enqplex=, major= and minor=");
      // Compared whole or not at all: a value is never cut at a NUL.
      if (v->find('\0') != std::string::npos)
        return errorAnswer(kBadRequest, std::string("the value of ") + name + "= holds a NUL byte");
    }
    route = Route::Detail;
  } else if (path == "/api/graph") {
    route = Route::Graph;
  } else if (path == "/api/sql") {
    route = Route::Sql;
  } else {
    return errorAnswer(kNotFound, "nothing at " + path);
  }

  Answer failure;
  auto args = requestArgs(r, &failure);
  if (!args) return failure;
  auto limits = requestLimits(config, *args, &failure);
  if (!limits) return failure;
  if (route == Route::Sql && (!args->contains("sql") || !(*args)["sql"].is_string()))
    return errorAnswer(kBadRequest, "no \"sql\" in the body");
  auto session = Session::open(config, &failure);
  if (!session) return failure;
  switch (route) {
    case Route::Rows:
      return session->select(std::string("SELECT * FROM ") + table, {}, *limits);
    case Route::Overview:
      return overview(*session, *limits);
    case Route::Report:
      return session->select(hub::server::kReportQuery, {}, *limits);
    case Route::Detail:
      return session->select(kDetail, {*param(r, "enqplex"), *param(r, "major"), *param(r, "minor")}, *limits);
    case Route::Graph: {
      auto analysis = session->analysis(*limits, &failure);
      if (!analysis) {
        failure.body["notAsked"] = session->notAsked();
        return failure;
      }
      // bands=N: the worst N bands only (the page draws no more at first).
      size_t bands = SIZE_MAX;
      if (const std::string* n = param(r, "bands")) {
        auto most = boundedNumber(*n, INT32_MAX);
        if (!most) return errorAnswer(kBadRequest, "bands must be a positive whole number");
        bands = static_cast<size_t>(*most);
      }
      Answer graph{kOk, graphJson(*analysis, bands), {}, nullptr};
      graph.body["notAsked"] = session->notAsked();
      return graph;
    }
    case Route::Sql:
      return session->select((*args)["sql"].get<std::string>(), {}, *limits, true);
  }
  return errorAnswer(kServerFault, "unknown route");
}

}  // namespace hub::web
