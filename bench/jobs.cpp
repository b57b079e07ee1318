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

// The report as one statement, by the view's rules: the rows every PlexHub
// reports (MGLBLENQ, each PlexHub's enqplex from its MXCFSYS up to the '.';
// what follows it names the MIM job), and for every resource of an enqplex
// of several PlexHubs or a MIM-managed one whose exclusive true owner is not
// among them, each system that has not reported it answers with its own
// tasks (ENQ_RESRC and ENQ_TASKS at the system's "W" node's through-node).
// A task is an owner when it names an owning job, a waiter otherwise; the
// longest wait is never below 0.  (The view also stops asking further
// systems once one reports an exclusive owner; the generated hubs never
// have one there, and the benchmark checks the answers are the same.)  The
// joins of phase II are ordered by hand (CROSS JOIN) so that each system's
// resources are found through the (AT_NODE, MAJOR_NAME, MINOR_NAME) index.
std::string reportBaseline() {
  return "WITH sys AS (SELECT DISTINCT substr(ENQPLEX, 1, instr(ENQPLEX || '.', '.') - 1) AS ENQPLEX, AT_NODE, "
         "SYS_NAME, substr(ENQPLEX, instr(ENQPLEX || '.', '.') + 1) <> '' AS MIM FROM MXCFSYS), "
         "asked AS (SELECT ENQPLEX FROM sys GROUP BY ENQPLEX HAVING count(DISTINCT AT_NODE) > 1 OR max(MIM)), "
         "one AS (SELECT DISTINCT s.ENQPLEX, m.AT_NODE, m.MAJORNAME, m.MINORNAME, "
         "rtrim(coalesce(m.OWNINGAS, '')) AS OWNINGAS, m.WAITINGAS, m.SYSNAME, m.ASID, m.WAITTIME, m.TYPE, "
         "m.ENQPFLAG FROM MGLBLENQ m JOIN (SELECT DISTINCT ENQPLEX, AT_NODE FROM sys) s ON s.AT_NODE = m.AT_NODE), "
         "res AS (SELECT ENQPLEX, MAJORNAME, MINORNAME FROM one WHERE ENQPLEX IN asked GROUP BY 1, 2, 3 "
         "HAVING NOT max(OWNINGAS <> '' AND TYPE = 0 AND (ENQPFLAG & 128) = 0)), "
         "thru AS MATERIALIZED (SELECT substr(NODE, 1, instr(NODE || ':', ':') - 1) AS SYS_NAME, THRUNODE FROM "
         "INODESTS "
         "WHERE substr(AFFINITIES, 1, 1) = 'W' AND Q9ONLINE = 'Y'), "
         "two AS (SELECT r.ENQPLEX, r.MAJORNAME, r.MINORNAME, "
         "CASE WHEN t.STATUS = 1 THEN rtrim(t.JOBNAME) ELSE '' END AS OWNINGAS, t.WAIT_TIME AS WAITTIME "
         "FROM (SELECT DISTINCT ENQPLEX, SYS_NAME FROM sys) s CROSS JOIN thru h ON h.SYS_NAME = s.SYS_NAME "
         "CROSS JOIN res r ON r.ENQPLEX = s.ENQPLEX CROSS JOIN ENQ_RESRC e ON e.AT_NODE = h.THRUNODE "
         "AND e.MAJOR_NAME = r.MAJORNAME AND e.MINOR_NAME = r.MINORNAME "
         "CROSS JOIN ENQ_TASKS t ON t.AT_NODE = e.AT_NODE AND t.RIB = e.RIB "
         "WHERE NOT EXISTS (SELECT 1 FROM one o WHERE o.ENQPLEX = r.ENQPLEX AND o.MAJORNAME = r.MAJORNAME "
         "AND o.MINORNAME = r.MINORNAME AND o.SYSNAME = s.SYS_NAME)) "
         "SELECT ENQPLEX, MAJORNAME, MINORNAME, sum(OWNINGAS <> '') AS OWNTASKCT, sum(OWNINGAS = '') AS WAITTASKCT, "
         "max(max(WAITTIME), 0) AS MAXWAITTM "
         "FROM (SELECT ENQPLEX, MAJORNAME, MINORNAME, OWNINGAS, WAITTIME FROM one UNION ALL SELECT * FROM two) "
         "GROUP BY 1, 2, 3";
}

// The report's columns that its baseline gives.
const char* const kReportCounts =
    "SELECT ENQPLEX, MAJORNAME, MINORNAME, OWNTASKCT, WAITTASKCT, MAXWAITTM FROM MENTRENQ WHERE REPORT = 'YES'";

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

// The answers a job and its baseline must share.
std::optional<SameRows> summaryRows(const Hub&) {
  return SameRows{"SELECT * FROM MPLXCF", sql::summaryBaseline(), true};
}
std::optional<SameRows> reportRows(const Hub&) { return SameRows{sql::kReportCounts, sql::reportBaseline(), false}; }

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
       [](const Hub&) { return sqlite3(sql::summaryBaseline()); }, summaryRows},
      {"MPLXCF, in-process", "the same statement, in-process", M::Time, S::PlexHubs,
       [](const Hub&) { return server("SELECT * FROM MPLXCF"); },
       [](const Hub&) { return plain(sql::summaryBaseline()); }, summaryRows},

      // The merge view's report.
      {"MENTRENQ report, process", "a GROUP BY of both phases' rows (sqlite3)", M::Time, S::MergeRecords,
       [](const Hub&) { return hubsql(sql::kReport); }, [](const Hub&) { return sqlite3(sql::reportBaseline()); },
       reportRows},
      {"MENTRENQ report, in-process", "the same GROUP BY, in-process", M::Time, S::MergeRecords,
       [](const Hub&) { return server(sql::kReport); }, [](const Hub&) { return plain(sql::reportBaseline()); },
       reportRows},
      {"report, phase II for every resource, process", "a GROUP BY of both phases' rows (sqlite3)", M::Time,
       S::MergeRecordsPhase2, [](const Hub&) { return hubsql(sql::kReport); },
       [](const Hub&) { return sqlite3(sql::reportBaseline()); }, reportRows},
      {"report, phase II for every resource, in-process", "the same GROUP BY, in-process", M::Time,
       S::MergeRecordsPhase2, [](const Hub&) { return server(sql::kReport); },
       [](const Hub&) { return plain(sql::reportBaseline()); }, reportRows},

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
