// jobs.cpp - the table of jobs the comparison prints, one line each.
#include "jobs.h"

namespace hub::bench {

bool inProcess(Engine engine) { return engine == Engine::ServerInProcess || engine == Engine::SqliteInProcess; }

namespace sql {

const char* const kReport = "SELECT * FROM MENTRENQ WHERE REPORT = 'YES'";

// Every report row with the detail rows of its resource: one detail query
// per report row.
const char* const kReportWithDetails =
    "SELECT d.* FROM MENTRENQ r JOIN MENTRENQ d "
    "ON d.MAJORNAME = r.MAJORNAME AND d.MINORNAME = r.MINORNAME AND d.ENQPLEX = r.ENQPLEX "
    "WHERE r.REPORT = 'YES'";

// MPLXCF's rows in one statement: per online PlexHub, the structure of its
// through-node with the most problem users, the first inserted of equals.
std::string summaryBaseline() {
  return "SELECT substr(i.NODE, 1, instr(i.NODE || ':', ':') - 1) AS PLXNAME, c.ORIGINNODE, c.STRUCTNAME, "
         "c.CFSYSTEM, c.PRBLMUSERS, c.TOTALUSERS, i.THRUNODE "
         "FROM INODESTS i JOIN MCFSTRCT c ON c.rowid = (SELECT rowid FROM MCFSTRCT WHERE AT_NODE = i.THRUNODE "
         "ORDER BY PRBLMUSERS DESC, rowid LIMIT 1) "
         "WHERE i.AFFINITIES LIKE '10000000%' AND i.Q9ONLINE = 'Y' ORDER BY i.rowid";
}

// The report's counts from the rows the PlexHubs report, grouped by enqplex
// (MXCFSYS.ENQPLEX up to its '.') and resource.
std::string reportBaseline() {
  return "SELECT x.ENQPLEX, m.MAJORNAME, m.MINORNAME, sum(m.OWNINGAS <> '') AS OWNTASKCT, "
         "sum(m.WAITINGAS <> '') AS WAITTASKCT, max(m.WAITTIME) AS MAXWAITTM "
         "FROM MGLBLENQ m JOIN (SELECT DISTINCT AT_NODE, substr(ENQPLEX, 1, instr(ENQPLEX || '.', '.') - 1) AS ENQPLEX "
         "FROM MXCFSYS) x ON x.AT_NODE = m.AT_NODE "
         "GROUP BY x.ENQPLEX, m.MAJORNAME, m.MINORNAME";
}

std::string detailQuery(const Resource& r) {
  auto quoted = [](const std::string& s) {
    std::string q = "'";
    for (char c : s) q += c == '\'' ? std::string("''") : std::string(1, c);
    return q + "'";
  };
  return "SELECT * FROM MENTRENQ WHERE MAJORNAME = " + quoted(r.major) + " AND MINORNAME = " + quoted(r.minor) +
         " AND ENQPLEX = " + quoted(r.enqplex);
}

}  // namespace sql

namespace {

Run hubsql(const std::string& text) { return {Engine::Hubsql, text}; }
Run sqlite3(const std::string& text) { return {Engine::Sqlite3, text}; }
Run server(const std::string& text) { return {Engine::ServerInProcess, text}; }
Run plain(const std::string& text) { return {Engine::SqliteInProcess, text}; }

// The report traced with `flags` into a file beside the hub.
Run tracedReport(const Hub& h, const char* flags) {
  const std::string file = h.file + ".trace";
  return {Engine::Hubsql, sql::kReport, {"--trace", std::string("ENQMERGE=") + flags, "--trace-file", file}, file};
}

}  // namespace

const std::vector<Job>& jobs() {
  using M = Measure;
  using S = HubSet;
  static const std::vector<Job> table = {
      // The summary views: one top row per online PlexHub.
      {"MPLXCF, process", "one statement, a LIMIT 1 subquery per PlexHub (sqlite3)", M::Time, S::PlexHubs,
       [](const Hub&) { return hubsql("SELECT * FROM MPLXCF"); },
       [](const Hub&) { return sqlite3(sql::summaryBaseline()); }},
      {"MPLXCF, in-process", "the same statement, in-process", M::Time, S::PlexHubs,
       [](const Hub&) { return server("SELECT * FROM MPLXCF"); },
       [](const Hub&) { return plain(sql::summaryBaseline()); }},

      // The merge view's report.
      {"MENTRENQ report, process", "a GROUP BY over the same MGLBLENQ rows (sqlite3)", M::Time, S::MergeRecords,
       [](const Hub&) { return hubsql(sql::kReport); }, [](const Hub&) { return sqlite3(sql::reportBaseline()); }},
      {"MENTRENQ report, in-process", "the same GROUP BY, in-process", M::Time, S::MergeRecords,
       [](const Hub&) { return server(sql::kReport); }, [](const Hub&) { return plain(sql::reportBaseline()); }},
      {"report, phase II for every resource, process", "a GROUP BY over the same MGLBLENQ rows (sqlite3)", M::Time,
       S::MergeRecordsPhase2, [](const Hub&) { return hubsql(sql::kReport); },
       [](const Hub&) { return sqlite3(sql::reportBaseline()); }},
      {"report, phase II for every resource, in-process", "the same GROUP BY, in-process", M::Time,
       S::MergeRecordsPhase2, [](const Hub&) { return server(sql::kReport); },
       [](const Hub&) { return plain(sql::reportBaseline()); }},

      // The detail query of one resource, and the report joined with the
      // detail rows of each of its resources; the largest hub is at the
      // merge view's record limit.
      {"MENTRENQ detail query, process", "hubsql 'SELECT 1'", M::Time, S::MergeRecords,
       [](const Hub& h) { return hubsql(sql::detailQuery(h.detail)); }, [](const Hub&) { return hubsql("SELECT 1"); }},
      {"report joined with its detail rows, process", "the report alone (hubsql)", M::Time, S::MergeRecords,
       [](const Hub&) { return hubsql(sql::kReportWithDetails); }, [](const Hub&) { return hubsql(sql::kReport); }},
      {"report joined with its detail rows, in-process", "the report alone, in-process", M::Time, S::MergeRecords,
       [](const Hub&) { return server(sql::kReportWithDetails); }, [](const Hub&) { return server(sql::kReport); }},

      // Start-up: opening the hub file.
      {"hubsql 'SELECT 1'", "sqlite3 HUB 'SELECT 1'", M::Time, S::PlexHubs,
       [](const Hub&) { return hubsql("SELECT 1"); }, [](const Hub&) { return sqlite3("SELECT 1"); }},

      // Peak memory (the same processes as the timings above).
      {"peak memory, MENTRENQ report", "hubsql 'SELECT 1'; ratio: the excess over it / the records' bytes",
       M::PeakMemoryOverRecords, S::MergeRecords, [](const Hub&) { return hubsql(sql::kReport); },
       [](const Hub&) { return hubsql("SELECT 1"); }},
      {"peak memory, report, phase II for every resource",
       "hubsql 'SELECT 1'; ratio: the excess over it / the records' bytes", M::PeakMemoryOverRecords,
       S::MergeRecordsPhase2, [](const Hub&) { return hubsql(sql::kReport); },
       [](const Hub&) { return hubsql("SELECT 1"); }},
      {"peak memory, MPLXCF", "hubsql 'SELECT 1'", M::PeakMemory, S::PlexHubs,
       [](const Hub&) { return hubsql("SELECT * FROM MPLXCF"); }, [](const Hub&) { return hubsql("SELECT 1"); }},

      // The trace facility on the report.
      {"report, trace ENQMERGE=flow", "the report, trace off", M::Time, S::MergeRecords,
       [](const Hub& h) { return tracedReport(h, "flow"); }, [](const Hub&) { return hubsql(sql::kReport); }},
      {"report, trace ENQMERGE=all", "the report, trace off", M::Time, S::MergeRecords,
       [](const Hub& h) { return tracedReport(h, "all"); }, [](const Hub&) { return hubsql(sql::kReport); }},

      // The analysis tables (their statement runs the report and one detail
      // query per resource) and the web page's graph, from a server already
      // running, beside the same analysis by a hubsql process.
      {"ENQCHAINS, process", "the report joined with its detail rows (hubsql)", M::Time, S::MergeRecords,
       [](const Hub&) { return hubsql("SELECT * FROM ENQCHAINS"); },
       [](const Hub&) { return hubsql(sql::kReportWithDetails); }},
      {"web page's graph, GET /api/graph", "hubsql 'SELECT * FROM ENQCHAINS'", M::Time, S::MergeRecords,
       [](const Hub&) {
         return Run{Engine::WebRequest, "/api/graph"};
       },
       [](const Hub&) { return hubsql("SELECT * FROM ENQCHAINS"); }},
  };
  return table;
}

}  // namespace hub::bench
