// reading.cpp - the statements of a read, and what their rows add up to.
#include "reading.h"

#include <map>
#include <optional>
#include <set>
#include <tuple>

#include "hub/server/explain.h"

namespace hub::metrics {

// Reads the hub once into a Reading by running a fixed series of SQL statements: one per summary
// table, then the MENTRENQ report, then the dependency chains. Each goes through runStatement,
// which times it, hands its rows to a callback and records success or a failure reason, so one
// failed table does not stop the others. Two hooks on the connection feed that reason: a query-end
// callback notes the first failing view, and a progress handler enforces one time limit over the
// whole read. An entry's position in this array is also its index in Reading::summaries.
const std::array<SummaryMetric, kSummaryCount> kSummaryMetrics = {{
    {.table = "MPLXCF",
     .metric = "hubviews_sysplex_cf_problem_users",
     .value = "PRBLMUSERS",
     .help = "Problem users of the sysplex's coupling facility structure with the most (MPLXCF.PRBLMUSERS)",
     .labels = {{{"structure", "STRUCTNAME"}, {"cf", "CFSYSTEM"}}}},
    {.table = "MPLXGRS",
     .metric = "hubviews_sysplex_grs_response",
     .value = "GRSACRSPTM",
     .help = "GRS response of the sysplex's slowest system (MPLXGRS.GRSACRSPTM), in the agent's unit: not converted",
     .labels = {{{"system", "GRSMVSNAME"}, {nullptr, nullptr}}}},
    {.table = "MPLXENQ",
     .metric = "hubviews_sysplex_enq_longest_wait",
     .value = "MAXWAITTM",
     .help = "Longest wait for the sysplex's global enqueue waited on longest (MPLXENQ.MAXWAITTM), in the agent's "
             "unit for MGLBLENQ.MAXWAITTM: not converted",
     .labels = {{{"major", "MAJORNAME"}, {"minor", "MINORNAME"}}}},
    {.table = "MPLXDAS",
     .metric = "hubviews_sysplex_dasd_contention_index",
     .value = "HICONTNDX",
     .help = "Highest contention index of the sysplex's DASD group with the highest (MPLXDAS.HICONTNDX)",
     .labels = {{{"group", "GROUPNAME"}, {"volume", "HICONDXVOL"}}}},
    {.table = "MPLXXCF",
     .metric = "hubviews_sysplex_xcf_problems",
     .value = "PROBCT",
     .help = "Problems of the sysplex's XCF group with the most (MPLXXCF.PROBCT)",
     .labels = {{{"group", "GRP_NAME"}, {nullptr, nullptr}}}},
    {.table = "MPLXWLM",
     .metric = "hubviews_sysplex_wlm_performance_index",
     .value = "PERHINDX",
     .help = "Performance index of the sysplex's period-1 service class with the worst (MPLXWLM.PERHINDX), as the "
             "agent gives it",
     .labels = {{{"class", "CLSNAME"}, {nullptr, nullptr}}}},
}};

namespace {

using hub::server::QueryReport;

// What a read takes from each table, in one place: the analysis tables'
// names may change, and this is the spot to follow them.
const char* const kReportSql =
    "SELECT ENQPLEX, MAJORNAME, MINORNAME, OWNTASKCT, WAITTASKCT, MAXWAITTM FROM MENTRENQ WHERE REPORT = 'YES'";
const char* const kChainsSql = "SELECT ENQPLEX, CHAIN, SYSNAME, ASID, JOBNAME, DEADLOCK FROM ENQCHAINS";
// These are zero-based column indexes into the select list of kChainsSql, so the two must change
// together.
enum ChainColumn { kChainEnqplex, kChainNumber, kChainSysname, kChainAsid, kChainJobname, kChainDeadlock };

// A read that takes longer is stopped (its statements then fail with
// "time-limit"): scrapes that wait for it are not held up for ever.
constexpr auto kReadTimeLimit = std::chrono::seconds(60);
// The progress handler looks at the clock every this many steps.
constexpr int kProgressSteps = 1000;

// The order matters: a view that never ran has no meaningful return code, and the call limit takes
// precedence over whatever code is there. A failed report whose code is still VIEW_OK becomes
// "refused"; a code of 71 becomes "71".
std::string failureOf(const QueryReport& r) {
  if (!r.ran) return "not-loaded";
  if (r.callLimitHit) return "call-limit";
  const int32_t rc = hub::server::failureCode(r);
  return rc == VIEW_OK ? "refused" : std::to_string(rc);
}

// A NULL column becomes an empty string. The byte count is asked for after the text, so it
// measures the UTF-8 form just produced, and embedded NULs are kept.
std::string text(sqlite3_stmt* s, int i) {
  const unsigned char* t = sqlite3_column_text(s, i);
  return t ? std::string(reinterpret_cast<const char*>(t), static_cast<size_t>(sqlite3_column_bytes(s, i)))
           : std::string();
}

// Runs `sql`, handing each row to `onRow`, and records it in the reading.
struct Deadline {
  // Fixed once per read, so all statements share the same minute rather than getting one each.
  std::chrono::steady_clock::time_point at;
  // Latched by the progress handler, and read by runStatement to tell a timeout from other
  // failures.
  bool passed = false;
};

// `viewFailure` and `deadline` are taken by reference because the connection's hooks change them
// while the statement runs; they are looked at only after stepping ends. The caller must reset
// `viewFailure` before each call, or an earlier table's failure would be reported for this one.
// Rows handed to `onRow` before a failure stay in the reading.
template <typename OnRow>
void runStatement(sqlite3* db, const std::optional<std::string>& viewFailure, const Deadline& deadline,
                  Reading* reading, std::string table, const std::string& sql, OnRow onRow) {
  TableRead read;
  read.table = std::move(table);
  const auto start = std::chrono::steady_clock::now();
  sqlite3_stmt* s = nullptr;
  int rc = sqlite3_prepare_v2(db, sql.c_str(), static_cast<int>(sql.size()), &s, nullptr);
  if (rc == SQLITE_OK) {
    while ((rc = sqlite3_step(s)) == SQLITE_ROW) onRow(s);
  }
  // Also reached when prepare failed; finalizing a null statement does nothing.
  sqlite3_finalize(s);
  read.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  read.ok = rc == SQLITE_DONE;
  // The time limit comes first because interrupting a statement may make a view report a failure
  // too. With neither cause noted, the error came from SQLite itself, a missing table for example.
  if (!read.ok) read.failure = deadline.passed ? "time-limit" : viewFailure ? *viewFailure : "sqlite";
  reading->tables.push_back(std::move(read));
}

}  // namespace

Reading readHub(const std::string& hub, const hub::server::Options& options) {
  Reading reading;
  reading.at = std::chrono::system_clock::now();
  std::string err;
  auto server = hub::server::Server::openHub(hub, options, &err);
  if (!server) {
    // No TableRead is added on this path, so a hub that does not open counts as no table's
    // failure.
    reading.hubError = err;
    return reading;
  }
  reading.hubUp = true;
  sqlite3* db = server->db();
  // The first view query that failed in the current statement.
  std::optional<std::string> viewFailure;
  server->onQueryEnd = [&viewFailure](const QueryReport& r) {
    // Later failures in the same statement are ignored; the first is the one reported.
    if (r.failed() && !viewFailure) viewFailure = failureOf(r);
  };
  Deadline deadline{std::chrono::steady_clock::now() + kReadTimeLimit};
  // A non-zero return makes SQLite interrupt the running statement. Since `passed` never goes back
  // to false, statements that start after the limit are stopped at their first check as well.
  sqlite3_progress_handler(
      db, kProgressSteps,
      [](void* p) -> int {
        auto* d = static_cast<Deadline*>(p);
        d->passed = d->passed || std::chrono::steady_clock::now() >= d->at;
        return d->passed ? 1 : 0;
      },
      &deadline);

  for (size_t k = 0; k < kSummaryCount; ++k) {
    const SummaryMetric& m = kSummaryMetrics[k];
    std::string sql = "SELECT PLXNAME";
    // An absent label column is selected as an empty literal, which keeps the value at column 3
    // for every table. MPLXGRS gives SELECT PLXNAME, GRSMVSNAME, '', GRSACRSPTM FROM MPLXGRS.
    for (const auto& l : m.labels) sql += std::string(", ") + (l.column ? l.column : "''");
    sql += std::string(", ") + m.value + " FROM " + m.table;
    viewFailure.reset();
    std::vector<SummaryRow>& rows = reading.summaries[k];
    runStatement(db, viewFailure, deadline, &reading, m.table, sql, [&rows](sqlite3_stmt* s) {
      rows.push_back({text(s, 0), {text(s, 1), text(s, 2)}, sqlite3_column_int64(s, 3)});
    });
  }

  std::map<std::string, size_t> enqplexAt;
  // Finds or adds an enqplex's totals, keeping first-seen order. The map holds indexes, not
  // pointers, because the vector may reallocate as it grows; for the same reason a returned
  // reference is good only until the next call. An enqplex met only in the chains gets an entry
  // with zero resources.
  auto totalsOf = [&](const std::string& enqplex) -> EnqplexTotals& {
    auto [it, added] = enqplexAt.emplace(enqplex, reading.enqplexes.size());
    if (added) reading.enqplexes.push_back({enqplex});
    return reading.enqplexes[it->second];
  };
  viewFailure.reset();
  runStatement(db, viewFailure, deadline, &reading, "MENTRENQ", kReportSql, [&](sqlite3_stmt* s) {
    ResourceRow r{text(s, 0),
                  text(s, 1),
                  text(s, 2),
                  sqlite3_column_int64(s, 3),
                  sqlite3_column_int64(s, 4),
                  sqlite3_column_int64(s, 5)};
    EnqplexTotals& t = totalsOf(r.enqplex);
    ++t.resources;
    t.holders += r.owners;
    t.waiters += r.waiters;
    t.longestWait = std::max(t.longestWait, r.longestWait);
    reading.resources.push_back(std::move(r));
  });

  // A ring is a chain of its own whose tasks are marked; a task is counted
  // once however many chains it is in.
  std::set<std::pair<std::string, int64_t>> rings;
  // The key is enqplex, system, ASID and job name, since an ASID is unique only within one system.
  std::set<std::tuple<std::string, std::string, int64_t, std::string>> tasks;
  viewFailure.reset();
  runStatement(db, viewFailure, deadline, &reading, "ENQCHAINS", kChainsSql, [&](sqlite3_stmt* s) {
    const std::string enqplex = text(s, kChainEnqplex);
    // A ring spans several marked rows, so only the first row with a given enqplex and chain
    // number counts: chain 3 with four marked rows adds 1.
    if (sqlite3_column_int64(s, kChainDeadlock) != 0 &&
        rings.emplace(enqplex, sqlite3_column_int64(s, kChainNumber)).second)
      ++totalsOf(enqplex).deadlockRings;
    if (tasks.emplace(enqplex, text(s, kChainSysname), sqlite3_column_int64(s, kChainAsid), text(s, kChainJobname))
            .second)
      ++totalsOf(enqplex).chainedTasks;
  });
  // Both hooks point at locals declared after `server`, which are destroyed before it; detaching
  // them keeps the server's shutdown from calling into dead objects.
  server->onQueryEnd = nullptr;
  sqlite3_progress_handler(db, 0, nullptr, nullptr);
  return reading;
}

}  // namespace hub::metrics
