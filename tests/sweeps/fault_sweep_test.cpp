// fault_sweep_test.cpp - every call of every host service failed in turn.
//
// For each of the six summary tables and both forms of MENTRENQ, a clean
// query on fault-hub.sql counts the calls of each service; then each call
// number of each service is failed with each of a few statuses, one query
// per fault.  Every run must end (no crash, no hang), leave no plan,
// request, cursor or path alive, and come out as the views' failure rules
// say for the call that failed:
//   - a query that fails names the table and view in its message, with the
//     return code the rules give for that service and call;
//   - a query that succeeds has the clean rows, except where the rules let
//     a summary view leave out or reset the row of the one PlexHub whose
//     statement failed, or a status of 514 (end of data) cut a list short;
//   - a row that EmitRow refused fails the query: never success with fewer
//     rows.
// The calls of a clean query come in a fixed order (the node statement
// first, then one statement per PlexHub; MENTRENQ's configuration
// statements, then phase I, then phase II), which ties a call number to the
// statement it served.  The closing lines give the number of runs per table.
#include <gtest/gtest.h>

#include <iostream>
#include <map>
#include <sstream>

#include "hub/trc.h"
#include "support/process.h"
#include "sweep_support.h"
#include "watchdog.h"

namespace sweeps {
namespace {

using hub::server::CatalogColumn;
using hub::server::Fault;
using hub::server::FieldType;
using hub::server::QueryReport;
using hub::server::Service;

constexpr int32_t kStatuses[] = {8, 514, 610, 699};

// The fault hub's online PlexHubs, in node directory order; MENTRENQ's
// configuration reads the node directory, each PlexHub's MXCFSYS and the W
// nodes: 2 + 3 statements.
const char* const kPlexHubNodes[] = {"PLEXA:SYSA:PLEXVIEW", "PLEXB:SYSC:PLEXVIEW", "PLEXC:SYSE:PLEXVIEW"};
constexpr int kPlexHubs = 3;
constexpr int kConfigStatements = 2 + kPlexHubs;

// The resource of the detail query: reported by SYSC through PLEXB, with
// waiters that only phase II finds on SYSE.
std::string detailMinor() { return ("PROD.LONG.01." + std::string(240, 'X')).substr(0, 250); }

struct SweptQuery {
  ViewQuery query;
  int selectedPlexHubs;  // PlexHubs whose MGLBLENQ phase I reads (MENTRENQ)
};

std::vector<SweptQuery> sweptQueries() {
  std::vector<SweptQuery> out;
  for (ViewQuery& q : summaryQueries()) out.push_back({q, kPlexHubs});
  out.push_back({reportQuery(), kPlexHubs});
  out.push_back({detailQuery("SYSDSN", detailMinor(), "PLEXMIM"), 2});  // PLEXB and PLEXC
  return out;
}

std::unique_ptr<hub::server::Server> openFaultHub(std::vector<Fault> faults = {}) {
  hub::server::Options o;
  o.faults = std::move(faults);
  o.callLimit = 100000;
  return openHub(FAULT_HUB, o);
}

// ---- what the failure rules allow ---------------------------------------------

enum class Stage { Create, Process, Terminate };

struct Expected {
  enum Kind {
    Rows,      // success with exactly `rows`
    Succeeds,  // success; the rows depend on where a list was cut short
    Fails,     // failure with `code` returned by `stage`
    Refused,   // failure because EmitRow refused a row
  } kind = Rows;
  std::vector<Row> rows;
  Stage stage = Stage::Process;
  int32_t code = 0;
  int32_t terminateCode = 0;  // when create succeeded
  // Terminate found no parameter list or work area: the rules have it
  // release nothing, so the objects of the query stay for the host.
  bool viewReleasesNothing = false;
};

Expected rows(std::vector<Row> r) { return {Expected::Rows, std::move(r)}; }
Expected fails(Stage stage, int32_t code, int32_t terminateCode = 0) {
  return {Expected::Fails, {}, stage, code, terminateCode, stage == Stage::Terminate || terminateCode != 0};
}
Expected succeeds() { return {Expected::Succeeds, {}}; }
Expected refused() { return {Expected::Refused, {}}; }

// The row a summary view emits for a PlexHub whose source statement gave no
// row: its NODE as ORIGINNODE, the sysplex name cut from it, its THRUNODE,
// blanks and zeros.
Row resetRow(const hub::server::CatalogTable& table, const Row& clean, int plexhub) {
  Row r = clean;
  const std::string node = kPlexHubNodes[plexhub];
  for (const CatalogColumn& c : table.columns) {
    std::string name = c.name;
    if (name == "THRUNODE") continue;
    unsigned char* f = r.data() + c.offset;
    if (name == "ORIGINNODE" || name == "PLXNAME") {
      std::string text = name == "PLXNAME" ? node.substr(0, std::min<size_t>(node.find(':'), 8)) : node;
      text.resize(static_cast<size_t>(c.width), ' ');
      std::memcpy(f, text.data(), text.size());
    } else {
      std::memset(f, c.type == FieldType::Char ? ' ' : 0, static_cast<size_t>(c.width));
    }
  }
  return r;
}

bool isStatementService(Service s) {
  return s == Service::CreateAccessPlan || s == Service::CreateRequest || s == Service::GetInputSQLDA ||
         s == Service::OpenRequest || s == Service::GetOutputSQLDA;
}

// A summary view: the node statement, then per PlexHub k a source statement
// and its one fetch; FetchRow alternates node fetch k (2k+1) and source
// fetch k (2k+2).  A failing source statement leaves the PlexHub out, a
// source fetch at end of data gives its row of reset values, a node fetch
// at end of data ends the list.
Expected summaryExpected(const SweptQuery& sq, const QueryReport& clean, Service s, int n, int32_t status) {
  const auto& c = clean.rows;
  int calls = clean.serviceCalls[static_cast<size_t>(s)];
  auto without = [&](int k) {
    std::vector<Row> r = c;
    r.erase(r.begin() + k);
    return rows(r);
  };
  if (isStatementService(s)) return n == 1 ? fails(Stage::Process, VIEW_FAILURE) : without(n - 2);
  switch (s) {
    case Service::GetParmList:
      return n == 1       ? fails(Stage::Create, VIEW_NO_PARMLIST)
             : n == calls ? fails(Stage::Terminate, VIEW_NO_PARMLIST)
                          : fails(Stage::Process, VIEW_NO_PARMLIST);
    case Service::SetWorkArea:
      return fails(Stage::Process, VIEW_ABANDONED, VIEW_ABANDONED);
    case Service::GetSampleStorage:
    case Service::CreatePath:
      return fails(Stage::Create, VIEW_FAILURE);
    case Service::FetchRow: {
      if (n % 2 == 1) {
        int k = (n - 1) / 2;
        if (status != HOST_END_OF_DATA) return fails(Stage::Process, VIEW_FAILURE);
        return rows(std::vector<Row>(c.begin(), c.begin() + k));
      }
      int k = (n - 2) / 2;
      if (status != HOST_END_OF_DATA) return without(k);
      std::vector<Row> r = c;
      r[static_cast<size_t>(k)] = resetRow(*sq.query.table, c[static_cast<size_t>(k)], k);
      return rows(r);
    }
    case Service::EmitRow:
      // The last call hands over no row: its status is not examined.
      return n <= static_cast<int>(c.size()) ? refused() : rows(c);
    default:
      return rows(c);  // closing and dropping: status traced only
  }
}

// MENTRENQ: all remote work in the first process call.  Configuration and
// phase II failures abandon the query (71), a phase I statement that cannot
// be made fails it (64); a fetch at end of data only ends that statement.
Expected mentrenqExpected(const SweptQuery& sq, const QueryReport& clean, Service s, int n, int32_t status) {
  int calls = clean.serviceCalls[static_cast<size_t>(s)];
  if (isStatementService(s))
    return fails(Stage::Process,
                 n > kConfigStatements && n <= kConfigStatements + sq.selectedPlexHubs ? VIEW_FAILURE : VIEW_ABANDONED);
  switch (s) {
    case Service::GetParmList:
      return n == 1       ? fails(Stage::Create, VIEW_NO_PARMLIST)
             : n == calls ? fails(Stage::Terminate, VIEW_NO_PARMLIST)
                          : fails(Stage::Process, VIEW_NO_PARMLIST);
    case Service::GetParm:
      // Any status ends the reading: the last call only ends it as usual.
      return n < calls ? fails(Stage::Process, VIEW_ABANDONED) : rows(clean.rows);
    case Service::SetWorkArea:
      return fails(Stage::Process, VIEW_ABANDONED, VIEW_ABANDONED);
    case Service::GetSampleStorage:
    case Service::CreatePath:
      return fails(Stage::Create, VIEW_FAILURE);
    case Service::GetViewStorage:
      return fails(Stage::Process, VIEW_ABANDONED);
    case Service::FetchRow:
      return status == HOST_END_OF_DATA ? succeeds() : fails(Stage::Process, VIEW_ABANDONED);
    case Service::EmitRow:
      return refused();
    default:
      return rows(clean.rows);
  }
}

std::string stageName(Stage s) { return s == Stage::Create ? "create" : s == Stage::Process ? "process" : "terminate"; }

// What is wrong with `r`, or "" when it is as expected.
std::string judge(const SweptQuery& sq, const Expected& e, const QueryReport& r) {
  std::ostringstream why;
  if (!e.viewReleasesNothing && (r.leakedPlans || r.leakedRequests || r.leakedCursors || r.leakedPaths))
    why << "left " << r.leakedPlans << " plans, " << r.leakedRequests << " requests, " << r.leakedCursors
        << " cursors, " << r.leakedPaths << " paths alive; ";
  if (r.callLimitHit) why << "still had rows after the call limit; ";
  const std::string table = sq.query.table->name;
  switch (e.kind) {
    case Expected::Rows:
    case Expected::Succeeds:
      if (r.failed()) {
        why << "failed (" << r.error << ") where it should succeed";
        break;
      }
      if (e.kind == Expected::Rows && r.rows != e.rows) {
        why << "succeeded with " << r.rows.size() << " rows where " << e.rows.size() << " were due";
        for (size_t i = 0; i < std::max(r.rows.size(), e.rows.size()); ++i) {
          if (i < r.rows.size() && i < e.rows.size() && r.rows[i] == e.rows[i]) continue;
          why << "; first difference at row " << i + 1 << ": got "
              << (i < r.rows.size() ? describeRow(*sq.query.table, r.rows[i]) : "none") << ", want "
              << (i < e.rows.size() ? describeRow(*sq.query.table, e.rows[i]) : "none");
          break;
        }
      }
      break;
    case Expected::Fails: {
      int32_t got = e.stage == Stage::Create ? r.createRc : e.stage == Stage::Process ? r.processRc : r.terminateRc;
      if (!r.failed()) why << "succeeded with " << r.rows.size() << " rows where it should fail; ";
      if (got != e.code) why << stageName(e.stage) << " returned " << got << ", not " << e.code << "; ";
      if (r.createRc == VIEW_OK && e.stage != Stage::Terminate && r.terminateRc != e.terminateCode)
        why << "terminate returned " << r.terminateRc << ", not " << e.terminateCode << "; ";
      if (r.failed() && r.error.rfind(table + ": view " + sq.query.table->unit, 0) != 0)
        why << "message does not name the table and view: " << r.error;
      break;
    }
    case Expected::Refused:
      if (r.error.find("EmitRow refused") == std::string::npos)
        why << (r.failed() ? "failed without naming the refused row: " + r.error
                           : "succeeded with " + std::to_string(r.rows.size()) + " rows although a row was refused");
      break;
  }
  return why.str();
}

std::string faultText(Service s, int n, int32_t status) {
  return std::string(hub::server::serviceName(s)) + "#" + std::to_string(n) + "=" + std::to_string(status);
}

void PrintTo(const SweptQuery& q, std::ostream* os) { *os << q.query.label; }

class FaultSweep : public testing::TestWithParam<SweptQuery> {
 protected:
  // The views' unmarked trace messages would flood standard error.
  static void SetUpTestSuite() { trc_set_output("/dev/null"); }
};

TEST_P(FaultSweep, EveryCallOfEveryServiceFailsAsTheRulesSay) {
  const SweptQuery& sq = GetParam();
  Watchdog watchdog;
  QueryReport clean = openFaultHub()->runQuery(*sq.query.table, sq.query.predicates);
  ASSERT_FALSE(clean.failed()) << clean.error;
  ASSERT_FALSE(clean.rows.empty());
  ASSERT_EQ(judge(sq, rows(clean.rows), clean), "");

  int runs = 0;
  std::vector<std::string> wrong;
  std::map<std::string, int> perService;
  for (int si = 0; si < static_cast<int>(Service::Count); ++si) {
    auto s = static_cast<Service>(si);
    int calls = clean.serviceCalls[static_cast<size_t>(si)];
    for (int n = 1; n <= calls; ++n)
      for (int32_t status : kStatuses) {
        std::string label = sq.query.label + " --fault " + faultText(s, n, status);
        watchdog.arm(label, 60);
        Expected e = sq.query.table->indexSets.empty() ? summaryExpected(sq, clean, s, n, status)
                                                       : mentrenqExpected(sq, clean, s, n, status);
        QueryReport r = openFaultHub({{s, n, status}})->runQuery(*sq.query.table, sq.query.predicates);
        watchdog.disarm();
        ++runs;
        ++perService[hub::server::serviceName(s)];
        std::string why = judge(sq, e, r);
        if (!why.empty()) wrong.push_back(label + ": " + why);
      }
  }
  std::cout << "fault sweep " << sq.query.label << ": " << runs << " runs, " << wrong.size() << " wrong (calls:";
  for (const auto& [name, n] : perService) std::cout << " " << name << " " << n / 4;
  std::cout << ")\n";
  for (size_t i = 0; i < wrong.size() && i < 20; ++i) ADD_FAILURE() << wrong[i];
  EXPECT_EQ(wrong.size(), 0u) << "of " << runs << " runs";
}

INSTANTIATE_TEST_SUITE_P(Tables, FaultSweep, testing::ValuesIn(sweptQueries()),
                         [](const testing::TestParamInfo<SweptQuery>& p) {
                           std::string n = p.param.query.label;
                           for (char& c : n)
                             if (c == ' ') c = '_';
                           return n;
                         });

// A few of the same faults through hubsql: a failed query exits 1 with the
// server's message, one that succeeds exits 0 with the same rows.
TEST(FaultSweepThroughHubsql, ExitStatusMessageAndRowsMatchTheServer) {
  struct Case {
    Service service;
    int nth;
    int32_t status;
  } cases[] = {
      {Service::CreateAccessPlan, 1, 699},  // the node statement
      {Service::FetchRow, 2, 699},          // the first PlexHub's source (summary), the first MXCFSYS (merge)
      {Service::EmitRow, 2, 8},
      {Service::DropPath, 1, 610},
  };
  for (const SweptQuery& sq : sweptQueries()) {
    std::string sql = std::string("SELECT * FROM ") + sq.query.table->name;
    for (size_t i = 0; i < sq.query.predicates.size(); ++i)
      sql += (i ? " AND " : " WHERE ") + sq.query.predicates[i].column + " = '" + sq.query.predicates[i].value + "'";
    for (const Case& c : cases) {
      std::string label = sq.query.label + " --fault " + faultText(c.service, c.nth, c.status);
      QueryReport r = openFaultHub({{c.service, c.nth, c.status}})->runQuery(*sq.query.table, sq.query.predicates);
      test_support::Outcome p = test_support::run(HUBSQL_PATH, {"--hub", FAULT_HUB, "--leak-check", "--format", "hex",
                                                                "--fault", faultText(c.service, c.nth, c.status), sql});
      if (r.failed()) {
        EXPECT_EQ(p.rc, 1) << label << "\n" << p.err;
        EXPECT_NE(p.err.find("hubsql: " + r.error), std::string::npos) << label << "\n" << p.err;
        EXPECT_EQ(p.out, "") << label;
        continue;
      }
      EXPECT_EQ(p.rc, 0) << label << "\n" << p.err;
      std::string hex;
      for (const Row& row : r.rows) {
        static const char digits[] = "0123456789ABCDEF";
        for (unsigned char b : row) hex += {digits[b >> 4], digits[b & 15]};
        hex += '\n';
      }
      EXPECT_EQ(p.out, hex) << label;
    }
  }
}

}  // namespace
}  // namespace sweeps
