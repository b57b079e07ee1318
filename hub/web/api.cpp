// api.cpp - the API's routes.
#include "api.h"

#include <charconv>
#include <optional>

#include "graph.h"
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

const char* param(const ApiRequest& r, const std::string& name) {
  auto it = r.params.find(name);
  return it == r.params.end() ? nullptr : it->second.c_str();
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

Answer sql(Session& session, const HubConfig& config, const ApiRequest& r) {
  json args = json::object();
  if (r.method == "POST") {
    args = json::parse(r.body, nullptr, false);
    if (!args.is_object()) return errorAnswer(kBadRequest, "the body must be a JSON object: {\"sql\": \"SELECT ...\"}");
  } else {
    for (const char* name : {"q", "limit", "timeout_ms"})
      if (const char* v = param(r, name)) args[name == std::string("q") ? "sql" : name] = v;
  }
  if (!args.contains("sql") || !args["sql"].is_string())
    return errorAnswer(kBadRequest, r.method == "POST" ? "no \"sql\" in the body" : "no q=SQL in the query");
  Limits limits = config.limits;
  if (args.contains("limit")) {
    auto n = boundedNumber(args["limit"], config.limits.rows);
    if (!n) return errorAnswer(kBadRequest, "limit must be a positive whole number");
    limits.rows = *n;
  }
  if (args.contains("timeout_ms")) {
    auto n = boundedNumber(args["timeout_ms"], config.limits.time.count());
    if (!n) return errorAnswer(kBadRequest, "timeout_ms must be a positive whole number");
    limits.time = std::chrono::milliseconds(*n);
  }
  return session.select(args["sql"].get<std::string>(), {}, limits, true);
}

Answer overview(Session& session, const HubConfig& config) {
  json tables = json::object();
  for (const char* name : kSummaries) {
    Answer a = session.select(std::string("SELECT * FROM ") + name, {}, config.limits);
    if (a.status != kOk && a.status != kViewFailed && a.status != kTimeLimit) return a;
    tables[name] = std::move(a.body);
  }
  return {kOk, {{"tables", std::move(tables)}}};
}

}  // namespace

Answer handleApi(const HubConfig& config, const ApiRequest& r) {
  const std::string& path = r.path;
  const bool get = r.method == "GET" || r.method == "HEAD";
  if (path == "/api/sql" ? !get && r.method != "POST" : !get)
    return errorAnswer(kBadRequest, r.method + " is not answered at " + path);
  if (path == "/api/tables") return {kOk, tableList()};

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
    if (!param(r, "enqplex") || !param(r, "major") || !param(r, "minor"))
      return errorAnswer(kBadRequest, "/api/detail needs enqplex=, major= and minor=");
    route = Route::Detail;
  } else if (path == "/api/graph") {
    route = Route::Graph;
  } else if (path == "/api/sql") {
    route = Route::Sql;
  } else {
    return errorAnswer(kNotFound, "nothing at " + path);
  }

  Answer failure;
  auto session = Session::open(config, &failure);
  if (!session) return failure;
  switch (route) {
    case Route::Rows:
      return session->select(std::string("SELECT * FROM ") + table, {}, config.limits);
    case Route::Overview:
      return overview(*session, config);
    case Route::Report:
      return session->select(hub::server::kReportQuery, {}, config.limits);
    case Route::Detail:
      return session->select(kDetail, {param(r, "enqplex"), param(r, "major"), param(r, "minor")}, config.limits);
    case Route::Graph: {
      auto analysis = session->analysis(config.limits, &failure);
      if (!analysis) return failure;
      // bands=N: the worst N bands only (the page draws no more at first).
      size_t bands = SIZE_MAX;
      if (const char* n = param(r, "bands")) {
        auto most = boundedNumber(n, INT32_MAX);
        if (!most) return errorAnswer(kBadRequest, "bands must be a positive whole number");
        bands = static_cast<size_t>(*most);
      }
      return {kOk, graphJson(*analysis, bands)};
    }
    case Route::Sql:
      return sql(*session, config, r);
  }
  return errorAnswer(kServerFault, "unknown route");
}

}  // namespace hub::web
