// api.cpp - the live API's handlers.
#include "api.h"

#include <algorithm>
#include <cstring>

#include "graph.h"
#include "hub/analysis/analysis.h"
#include "hub/server/column_notes.h"
#include "hub/server/server.h"
#include "request_rules.h"

namespace hub::web {
namespace {

using nlohmann::json;

// The ?1, ?2 and ?3 markers take their values by position from the list apiDetail passes (enqplex,
// major, minor), so the two orders must change together.
const char* const kDetail =
    "SELECT OWNINGAS, WAITINGAS, SYSNAME, PLXNAME, ASID, TYPE, SWAPPED, WAITTIME, TRUEOWNER, ORIGINNODE "
    "FROM MENTRENQ WHERE ENQPLEX = ?1 AND MAJORNAME = ?2 AND MINORNAME = ?3";

// A column without a note gives an empty string: the JSON key stays present, and a std::string is
// never built from a null pointer.
std::string meaning(const char* table, const char* column) {
  const char* note = hub::server::columnNote(table, column);
  return note ? note : "";
}

// Joins two catalogs into one array, views first and analysis tables after them. "kind" tells them
// apart, and only views carry "unit" and "indexSets".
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
  // Matched without regard to ASCII case, but the catalog's own spelling is returned; apiRows puts
  // that into its SQL, not the request's text.
  for (const auto& t : hub::server::analysisTables())
    if (sqlite3_stricmp(t.name, name.c_str()) == 0) return t.name;
  return nullptr;
}

Answer overview(Session& session, const Limits& limits) {
  // Each table whole: six answers cannot be sent as one while produced.
  // The time limit is the request's: each table has what the ones before
  // left of it.
  const auto deadline = std::chrono::steady_clock::now() + limits.time;
  // The six tables are one answer: they read one snapshot of the hub.
  const hub::server::StatementScope oneAnswer(session.server());
  std::string text = "{\"tables\":{";
  for (const char* name : kSummaryTables) {
    Limits whole = limits;
    // The whole result has to be in a.text before it can be spliced into the object below.
    whole.streamed = false;
    // With a limit of 5000 ms and 4800 ms used, the next table gets 200 ms; once the deadline has
    // passed the difference is zero or negative, and 1 ms is passed instead.
    whole.time =
        std::max(std::chrono::milliseconds(1),
                 std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()));
    Answer a = session.select(std::string("SELECT * FROM ") + name, {}, whole);
    // A failed view or a timeout becomes that table's entry and the loop goes on; any other status
    // replaces the whole answer and drops the text gathered so far.
    if (a.status != kOk && a.status != kViewFailed && a.status != kTimeLimit) return a;
    if (text.back() != '{') text += ',';
    // An answer without text carries its JSON in body, which is serialised here as the table's
    // value.
    text += jsonText(name) + ":" + (a.text.empty() ? jsonText(a.body) : a.text);
  }
  return {kOk, {}, text + "}}", nullptr};
}

}  // namespace

Answer apiTables(Call&) { return {kOk, tableList(), {}, nullptr}; }

// Must pass before apiRows runs, which uses the looked-up name without a null test.
std::optional<Answer> apiRowsCheck(const Call& call) {
  const std::string name = call.request.path.substr(std::strlen("/api/tables/"));
  const char* table = knownTable(name);
  if (!table) return errorAnswer(kNotFound, "no table " + name + "; /api/tables lists them");
  // Compares the catalog's spelling, so an exact match is enough however the request wrote the
  // name.
  if (std::string(table) == "MENTRENQ")
    return errorAnswer(kBadRequest,
                       "MENTRENQ needs its index predicates: /api/report, or /api/detail for one resource");
  return std::nullopt;
}

Answer apiRows(Call& call) {
  const char* table = knownTable(call.request.path.substr(std::strlen("/api/tables/")));
  return call.session->select(std::string("SELECT * FROM ") + table, {}, call.limits);
}

Answer apiOverview(Call& call) { return overview(*call.session, call.limits); }

Answer apiReport(Call& call) { return call.session->select(hub::server::kReportQuery, {}, call.limits); }

// Reports the first parameter that is missing or holds a NUL. An empty value passes.
std::optional<Answer> apiDetailCheck(const Call& call) {
  for (const char* name : {"enqplex", "major", "minor"}) {
    const std::string* v = call.param(name);
    if (!v) return errorAnswer(kBadRequest, "/api/detail needs enqplex=, major= and minor=");
    // Compared whole or not at all: a value is never cut at a NUL.
    if (v->find('\0') != std::string::npos)
      return errorAnswer(kBadRequest, std::string("the value of ") + name + "= holds a NUL byte");
  }
  return std::nullopt;
}

Answer apiDetail(Call& call) {
  // The dereferences rely on apiDetailCheck having found all three parameters.
  return call.session->select(kDetail, {*call.param("enqplex"), *call.param("major"), *call.param("minor")},
                              call.limits);
}

Answer apiGraph(Call& call) {
  Answer failure;
  auto analysis = call.session->analysis(call.limits, &failure);
  if (!analysis) {
    failure.body["notAsked"] = call.session->notAsked();
    return failure;
  }
  // bands=N: the worst N bands only (the page draws no more at first).
  size_t bands = SIZE_MAX;
  if (const std::string* n = call.param("bands")) {
    // The INT32_MAX bound keeps the cast to size_t lossless on 32-bit builds too. Without the
    // parameter, bands stays SIZE_MAX, which is no cap in practice.
    auto most = boundedNumber(*n, INT32_MAX);
    if (!most) return errorAnswer(kBadRequest, "bands must be a positive whole number");
    bands = static_cast<size_t>(*most);
  }
  Answer graph{kOk, graphJson(*analysis, bands), {}, nullptr};
  graph.body["notAsked"] = call.session->notAsked();
  return graph;
}

// Expects args to hold "sql" as a string, since get throws on another type. Unlike the other
// handlers' queries, the statement is the caller's, and this select alone passes true as its last
// argument.
Answer apiSql(Call& call) { return call.session->select(call.args["sql"].get<std::string>(), {}, call.limits, true); }

}  // namespace hub::web
