// history_api.cpp - the history's routes: statements on the history,
// attached read-only to the request's own connection to the hub.
#include "history_api.h"

#include <optional>

#include "api.h"
#include "graph.h"
#include "hub/analysis/analysis.h"
#include "hub/history/history.h"
#include "hub/store/store.h"
#include "request_rules.h"

namespace hub::web {
namespace {

using nlohmann::json;

// The most rows a series answers, below the requests' row limit.
constexpr int kSeriesPoints = 9000;

// The window's start: `?1` hours before the latest snapshot.
const char* const kFrom = "(SELECT MAX(TAKEN_MS) FROM history.SNAPSHOTS) - CAST(?1 AS INTEGER) * 3600000";
// The snapshot asked for: `?1`, or the latest when it is empty.
const char* const kSnapshot =
    "(SELECT CASE WHEN ?1 = '' THEN (SELECT MAX(SNAPSHOT) FROM history.SNAPSHOTS) ELSE CAST(?1 AS INTEGER) END)";

// A parameter left out and one given empty read the same here, so callers test both cases with
// empty().
std::string param(const Call& call, const char* name) {
  const std::string* v = call.param(name);
  return v ? *v : std::string();
}

// A whole number within [1, most], or nullopt.
std::optional<int64_t> number(const std::string& text, int64_t most) {
  auto n = boundedNumber(text, INT64_MAX);
  return n && *n <= most ? n : std::nullopt;
}

// The window's hours= (24 when not given), or nullopt when it is no number
// from 1 to 720.
std::optional<int64_t> hours(const Call& call) {
  // An empty hours= counts as not given: "" becomes 24, "720" passes and "721" gives nullopt.
  return number(param(call, "hours").empty() ? "24" : param(call, "hours"), 720);
}

// The window's hours, as checked, for a statement's ?1.
std::string window(const Call& call) { return std::to_string(hours(call).value_or(24)); }

// The name must match a listed table exactly, because historySeries writes it into the statement
// text, where a table name cannot be a bound parameter.
bool isSummary(const std::string& name) {
  for (const char* s : kSummaryTables)
    if (name == s) return true;
  return false;
}

// Checks the form only, as the column is also written into the statement: 1 to 32 capitals, digits
// or underscores. "WAITTIME" passes; "waittime" and "A,B" do not. Whether the table has such a
// column is left to the statement.
bool isColumnName(const std::string& name) {
  if (name.empty() || name.size() > 32) return false;
  for (char c : name)
    if (!((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_')) return false;
  return true;
}

// An answer's JSON as a value: select gives its rows as text, to be sent as
// they are produced, which the routes that read them back collect here.
json bodyOf(Answer& a) {
  // No text means the answer was built as a value, as errors and empty results may be, so there is
  // nothing to parse.
  if (a.text.empty()) return std::move(a.body);
  std::string all = std::move(a.text);
  // The text may be just the start of the JSON; the rest is drained until next() returns false,
  // since a partial text would not parse.
  for (bool more = a.rest != nullptr; more;) more = a.rest->next(&all);
  a.rest.reset();
  // With exceptions off, malformed text gives a discarded value instead of throwing.
  return json::parse(all, nullptr, false);
}

// The snapshot's table, or its failure as the live route answers it.
Answer snapshotTable(Session& s, const HubConfig& call, const std::string& table, const std::string& columns,
                     const std::string& snapshot, const std::string& where = "",
                     const std::vector<std::string>& more = {}) {
  // Asked before the rows, so that a failure recorded for this table is answered with its message
  // and not as a table that merely has no rows. The snapshot is bound once as ?1, however often
  // kSnapshot repeats it.
  Answer failed = s.select(std::string("SELECT MESSAGE FROM history.SNAPSHOT_TABLES WHERE SNAPSHOT = ") + kSnapshot +
                               " AND TABLENAME = ?2 AND MESSAGE IS NOT NULL",
                           {snapshot, table}, call.limits);
  if (failed.status != kOk) return failed;
  const json failures = bodyOf(failed);
  if (!failures["rows"].empty())
    return errorAnswer(kViewFailed, failures["rows"][0][0].get<std::string>() + " (in that snapshot)");
  // The snapshot is ?1, so the values in `more` start at ?2 and the numbers in `where` must follow
  // that.
  std::vector<std::string> params = {snapshot};
  params.insert(params.end(), more.begin(), more.end());
  // Table, columns and condition go into the text as they are, so callers pass fixed names and
  // bind request values through `more`. The order by SEQ matters to graph(), which groups
  // neighbouring rows.
  return s.select(
      "SELECT " + columns + " FROM history." + table + "_SNAP WHERE SNAPSHOT = " + kSnapshot + where + " ORDER BY SEQ",
      params, call.limits);
}

Answer overview(Session& s, const HubConfig& call, const std::string& snapshot) {
  json tables = json::object();
  for (const char* name : kSummaryTables) {
    Answer a = snapshotTable(s, call, name, "*", snapshot);
    // A failure recorded for one table takes that table's place in the answer and the others are
    // still given; any other failure ends the whole overview.
    if (a.status != kOk && a.status != kViewFailed) return a;
    tables[name] = bodyOf(a);
  }
  return {kOk, {{"tables", std::move(tables)}}, {}, nullptr};
}

// The analysis of the snapshot's detail rows, as the live graph makes it.
Answer graph(Session& s, const HubConfig& call, const std::string& snapshot) {
  // The rows are read by position below, r[0] to r[10], so this column list and those indexes must
  // change together.
  Answer rows = snapshotTable(s, call, "ENQDETAIL",
                              "ENQPLEX, MAJORNAME, MINORNAME, OWNINGAS, WAITINGAS, SYSNAME, PLXNAME, ASID, TYPE, "
                              "WAITTIME, TRUEOWNER",
                              snapshot);
  if (rows.status != kOk) return rows;
  hub::server::Contention contention;
  auto text = [](const json& v) { return v.is_string() ? v.get<std::string>() : std::string(); };
  // A null or a value of another type becomes 0, as it becomes an empty string in text() above.
  auto integer = [](const json& v) { return v.is_number_integer() ? v.get<int64_t>() : int64_t{0}; };
  const json recorded = bodyOf(rows);
  for (const json& r : recorded["rows"]) {
    const auto& last = contention.resources;
    // A new resource starts when the key differs from the last one only, so rows of one resource
    // must be adjacent: keys A, A, B make two resources, but A, B, A would make three.
    if (last.empty() || last.back().enqplex != text(r[0]) || last.back().major != text(r[1]) ||
        last.back().minor != text(r[2])) {
      hub::server::EnqResource res;
      res.enqplex = text(r[0]), res.major = text(r[1]), res.minor = text(r[2]);
      contention.resources.push_back(std::move(res));
    }
    hub::server::EnqTaskRow row;
    row.trueowner = static_cast<int>(integer(r[10]));
    // A holder's job name is in OWNINGAS (r[3]), a waiter's in WAITINGAS (r[4]). holder() is asked
    // once trueowner is set, so that assignment must stay above this one.
    row.jobname = text(r[row.holder() ? 3 : 4]);
    row.sysname = text(r[5]), row.plxname = text(r[6]);
    row.asid = static_cast<int>(integer(r[7])), row.type = static_cast<int>(integer(r[8]));
    row.waittime = integer(r[9]);
    hub::server::addContentionRow(&contention, std::move(row));
  }
  // No band limit is passed, so the graph keeps all its bands.
  return {kOk, graphJson(hub::server::analyseContention(std::move(contention))), {}, nullptr};
}

}  // namespace

// Gives a session on which the history answers to the schema name `history`, which the statements
// here rely on, or null with the reason in `failure`. PostgreSQL and file histories are attached
// in different ways.
std::shared_ptr<Session> openHistory(const HubConfig& config, Answer* failure) {
  std::string err;
  const bool postgres = hub::server::isPostgresConninfo(config.history);
  // A file history is checked before the hub connection is opened, so a bad one costs no session.
  if (!postgres && !hub::history::checkHistory(config.history, &err)) {
    *failure = errorAnswer(kServerFault, err);
    return nullptr;
  }
  auto session = Session::open(config, failure);
  if (!session) return nullptr;
  if (postgres) {
    if (!hub::history::attachPostgresHistory(session->db(), config.history, &err)) {
      *failure = errorAnswer(kServerFault, err);
      return nullptr;
    }
    return session;
  }
  // The URI is bound rather than written into the statement, so quotes in a path need no escaping.
  Answer attached = session->select("ATTACH ? AS history", {hub::history::readOnlyUri(config.history)}, config.limits);
  if (attached.status != kOk) {
    *failure = std::move(attached);
    return nullptr;
  }
  return session;
}

// Returns nullopt when the request may go on. An empty snapshot passes, because kSnapshot turns it
// into the latest one.
std::optional<Answer> historyCheck(const Call& call) {
  if (!hours(call)) return errorAnswer(kBadRequest, "hours must be a whole number from 1 to 720");
  const std::string snapshot = param(call, "snapshot");
  if (!snapshot.empty() && !number(snapshot, INT64_MAX)) return errorAnswer(kBadRequest, "snapshot must be a number");
  return std::nullopt;
}

std::optional<Answer> historySeriesCheck(const Call& call) {
  if (auto refused = historyCheck(call)) return refused;
  if (!isSummary(param(call, "table")) || !isColumnName(param(call, "column")))
    return errorAnswer(kBadRequest, "series needs table= (a summary table) and column= (one of its columns)");
  return std::nullopt;
}

std::optional<Answer> historyDetailCheck(const Call& call) {
  if (auto refused = historyCheck(call)) return refused;
  if (param(call, "enqplex").empty() || param(call, "major").empty() || param(call, "minor").empty())
    return errorAnswer(kBadRequest, "/api/history/detail needs enqplex=, major= and minor=");
  return std::nullopt;
}

// The window counts back from the latest snapshot, not from the clock, so a history that stopped
// growing still shows its last hours. With no snapshots the start is NULL and no row matches.
Answer historySnapshots(Call& call) {
  return call.session->select(
      std::string("SELECT SNAPSHOT, TAKEN, TAKEN_MS, STATUS FROM history.SNAPSHOTS WHERE TAKEN_MS >= ") + kFrom +
          " ORDER BY TAKEN_MS, SNAPSHOT",
      {window(call)}, call.limits);
}

Answer historySeries(Call& call) {
  // Snapshots close in time share a bucket, and each sysplex its largest
  // value there: at most about kSeriesPoints rows, however long the window
  // and however many the sysplexes.
  const std::string table = param(call, "table"), column = param(call, "column");
  const std::string view = "history." + table + "_SNAP";
  // The bucket width is window times sysplexes over kSeriesPoints: 24 hours and 3 sysplexes give
  // 86400000 * 3 / 9000 = 28800 ms, so about 3000 buckets for each sysplex. MAX(1, ...) keeps the
  // later division from dividing by zero when no sysplex is counted. VALUE, SNAPSHOT and TAKEN_MS
  // are separate maxima, so the peak may come from an earlier snapshot in the bucket than the one
  // named.
  return call.session->select(
      "WITH w AS (SELECT " + std::string(kFrom) + " AS FROM_MS, MAX(1, CAST(?1 AS INTEGER) * 3600000 * " +
          "(SELECT COUNT(DISTINCT PLXNAME) FROM " + view +
          " WHERE SNAPSHOT = (SELECT MAX(SNAPSHOT) FROM history.SNAPSHOTS)) / " + std::to_string(kSeriesPoints) +
          ") AS BUCKET) SELECT MAX(v.SNAPSHOT) AS SNAPSHOT, MAX(s.TAKEN_MS) AS TAKEN_MS, v.PLXNAME, "
          "MAX(v." +
          column + ") AS VALUE FROM " + view +
          " v JOIN history.SNAPSHOTS s ON s.SNAPSHOT = v.SNAPSHOT, w WHERE s.TAKEN_MS >= w.FROM_MS "
          "GROUP BY v.PLXNAME, s.TAKEN_MS / w.BUCKET ORDER BY 2, 3",
      {window(call)}, call.limits);
}

// An episode is in the window by its end, or by when it was last seen if it has not ended, so one
// that began earlier still shows. Rings fill the columns they lack with '' or 0, as both halves of
// the union need the same columns in the same order.
Answer historyEpisodes(Call& call) {
  return call.session->select(
      std::string("SELECT 'resource' AS KIND, EPISODE AS ID, ENQPLEX, MAJORNAME, MINORNAME, '' AS TASKS, "
                  "STATE, FIRST_MS, LAST_MS, ENDED_MS, FIRSTSNAPSHOT, LASTSNAPSHOT, PEAKWAITERS, PEAKWAIT "
                  "FROM history.ENQEPISODES WHERE IFNULL(ENDED_MS, LAST_MS) >= ") +
          kFrom +
          " UNION ALL SELECT 'ring', RING, ENQPLEX, '', '', TASKS, STATE, FIRST_MS, LAST_MS, ENDED_MS, "
          "FIRSTSNAPSHOT, LASTSNAPSHOT, 0, 0 FROM history.ENQRINGS WHERE IFNULL(ENDED_MS, LAST_MS) >= " +
          kFrom + " ORDER BY FIRST_MS, KIND, ID",
      {window(call)}, call.limits);
}

// Takes the episodes whose first and last snapshots enclose the chosen one, and measures up to
// that snapshot, not to now: begun at 1000000 ms and taken at 1095500 gives 95 seconds. Here ?1 is
// the snapshot, not the hours.
Answer historyDurations(Call& call) {
  return call.session->select(
      std::string("SELECT e.ENQPLEX, e.MAJORNAME, e.MINORNAME, e.FIRST_MS, MAX(0, (s.TAKEN_MS - "
                  "e.FIRST_MS) / 1000) AS SECONDS FROM history.ENQEPISODES e JOIN "
                  "history.SNAPSHOTS s ON s.SNAPSHOT = ") +
          kSnapshot + " WHERE e.FIRSTSNAPSHOT <= s.SNAPSHOT AND e.LASTSNAPSHOT >= s.SNAPSHOT",
      {param(call, "snapshot")}, call.limits);
}

Answer historyOverview(Call& call) { return overview(*call.session, call.site.config, param(call, "snapshot")); }

Answer historyReport(Call& call) {
  return snapshotTable(*call.session, call.site.config, "MENTRENQ",
                       "ENQPLEX, MAJORNAME, MINORNAME, OWNTASKCT, WAITTASKCT, MAXWAITTM", param(call, "snapshot"));
}

Answer historyDetail(Call& call) {
  // The three key values are bound in the order enqplex, major, minor, to match ?2, ?3 and ?4.
  return snapshotTable(*call.session, call.site.config, "ENQDETAIL",
                       "OWNINGAS, WAITINGAS, SYSNAME, PLXNAME, ASID, TYPE, SWAPPED, WAITTIME, TRUEOWNER, ORIGINNODE",
                       param(call, "snapshot"), " AND ENQPLEX = ?2 AND MAJORNAME = ?3 AND MINORNAME = ?4",
                       {param(call, "enqplex"), param(call, "major"), param(call, "minor")});
}

Answer historyGraph(Call& call) { return graph(*call.session, call.site.config, param(call, "snapshot")); }

}  // namespace hub::web
