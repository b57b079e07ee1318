// ENQMERGE through hubsql on hubs generated here: the record limit, the loop
// control, phase II statement batching, names made of apostrophes and the
// configuration limits.  Smaller cases are e2e case folders
// (tests/e2e/cases/enqmerge).
#include <gtest/gtest.h>

#include <map>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "support/files.h"
#include "support/process.h"

namespace {

// The leading characters decide which node selection picks up an INODESTS row: this value begins
// with 10000000, the prefix that viewCases fills into the PlexHub template, while kSystemAffinity
// begins with the W that kNodeW compares against.
const char kPlexHubAffinity[] = "1000000000000000000000000000000000000000000";
const char kSystemAffinity[] = "W000000000000000000000000000000000000000000";

// Doubles each apostrophe and adds the enclosing pair, so O'K becomes 'O''K' and an empty string
// becomes ''. The generated INSERT statements and the test queries both depend on this for names
// that contain apostrophes.
std::string lit(const std::string& s) {
  std::string out = "'";
  for (char c : s) {
    if (c == '\'') out += '\'';
    out += c;
  }
  return out + "'";
}

// Works on its own copy and pads with blanks on the right, so SYSDSN at width 8 gains two blanks.
// Because it is a plain resize, a string longer than the width is cut to it.
std::string padTo(std::string s, size_t width) {
  s.resize(width, ' ');
  return s;
}

// A hub as a script of INSERT statements, rows batched per table.
class Hub {
 public:
  // The through-node given here must be the AT_NODE of the MXCFSYS and MGLBLENQ rows that this
  // PlexHub is to report, since the views name the through-node in their AT clause.
  void plexHub(const std::string& node, const std::string& thru) {
    add("INODESTS (NODE, THRUNODE, AFFINITIES, Q9ONLINE)",
        lit(node) + "," + lit(thru) + "," + lit(kPlexHubAffinity) + ",'Y'");
  }
  // For the system to be reachable, node must equal the ORIGINNODE that system() builds, which is
  // the system name plus ":AGT". The through-node is then the AT_NODE for that system's resource()
  // and task() rows.
  void systemNode(const std::string& node, const std::string& thru) {
    add("INODESTS (NODE, THRUNODE, AFFINITIES, Q9ONLINE)",
        lit(node) + "," + lit(thru) + "," + lit(kSystemAffinity) + ",'Y'");
  }
  // ORIGINNODE is derived from the system name, so SYSA gets SYSA:AGT. That is the link to a
  // systemNode() row of the same name, and a system without such a row has no known through-node.
  void system(const std::string& at, const std::string& sys, const std::string& enqplex) {
    add("MXCFSYS (AT_NODE, SYS_NAME, MON_INTVL, OPR_INTVL, STATUS, MVSVERS, ORIGINNODE, ENQPLEX)",
        lit(at) + "," + lit(sys) + ",60,30,'ACTIVE','SP7.2.4'," + lit(sys + ":AGT") + "," + lit(enqplex));
  }
  // One MGLBLENQ row: an owner when `owning` is not empty, else a waiter.
  void enq(const std::string& at, const std::string& major, const std::string& minor, const std::string& owning,
           const std::string& waiting, const std::string& sysname, int asid, int waittime = 0) {
    // Only the names, ASID and wait time vary. The counts stay at one owner and no waiters
    // whatever is passed, and REPORT is fixed at 'YES'.
    add("MGLBLENQ (AT_NODE, MAJORNAME, MINORNAME, OWNTASKCT, WAITTASKCT, MAXWAITTM, OWNINGAS, WAITINGAS, SYSNAME, "
        "SWAPPED, TYPE, ASID, WAITTIME, REPORT, ORIGINNODE, ENQPFLAG)",
        lit(at) + "," + lit(major) + "," + lit(minor) + ",1,0,0," + lit(owning) + "," + lit(waiting) + "," +
            lit(sysname) + ",0,1," + std::to_string(asid) + "," + std::to_string(waittime) + ",'YES'," +
            lit(sysname + ":AGT") + ",0");
  }
  // The phase II statement joins ENQ_RESRC to ENQ_TASKS on RIB, so a resource yields rows only
  // together with a task() of the same rib at the same node.
  void resource(const std::string& at, int rib, const std::string& major, const std::string& minor) {
    add("ENQ_RESRC (AT_NODE, RIB, MAJOR_NAME, MINOR_NAME)",
        lit(at) + "," + std::to_string(rib) + "," + lit(major) + "," + lit(minor));
  }
  // The expected results below treat status 1 as an owner, whose job shows up in OWNINGAS, and
  // status 2 as a waiter.
  void task(const std::string& at, int rib, int status, const std::string& job, const std::string& sysname, int asid) {
    add("ENQ_TASKS (AT_NODE, RIB, STATUS, JOBNAME, SWAPPED, TYPE, ASID, SYSNAME, WAIT_TIME, ENQPFLAG)",
        lit(at) + "," + std::to_string(rib) + "," + std::to_string(status) + "," + lit(job) + ",0,1," +
            std::to_string(asid) + "," + lit(sysname) + ",5,0");
  }

  // Tables come out in the map's key order and rows in the order they were added. Each INSERT
  // carries at most 400 rows, so 850 rows of one table become statements of 400, 400 and 50.
  std::string script() const {
    std::string out;
    for (const auto& [table, rows] : rows_) {
      for (size_t i = 0; i < rows.size(); i += 400) {
        out += "INSERT INTO " + table + " VALUES\n";
        // The separator goes before every row but the first of a batch, hence the test against i,
        // the start of the batch, and not against zero.
        for (size_t k = i; k < rows.size() && k < i + 400; k++) out += (k > i ? ",\n(" : "(") + rows[k] + ")";
        out += ";\n";
      }
    }
    return out;
  }

 private:
  // The key is the table name with its column list, so rows with the same columns share a batch
  // and the values must follow that column order.
  void add(const std::string& table, const std::string& values) { rows_[table].push_back(values); }
  std::map<std::string, std::vector<std::string>> rows_;
};

struct Result {
  // Stays -1 unless the child exits normally, which keeps a crash apart from every real exit code.
  int rc = -1;
  std::string out, err;
  std::vector<std::string> trace;       // lines, ":<line>" removed; a message's
                                        // own line feeds split it into lines
  std::vector<std::string> statements;  // --sql-log texts, in order
  // Compares whole lines, after stripLine has removed the source line number, so expected texts
  // must match to the last blank.
  int countTrace(const std::string& line) const {
    int n = 0;
    for (const auto& l : trace) n += (l == line);
    return n;
  }
  bool traced(const std::string& line) const { return countTrace(line) > 0; }
  // Counts line feeds and takes one off for the header. Empty output gives 0 and not -1, so a
  // query that fails before printing anything also counts as no rows.
  int dataRows() const {  // csv: header, then one line per row
    int lines = 0;
    for (char c : out) lines += (c == '\n');
    return lines > 0 ? lines - 1 : 0;
  }
};

// "ENQMERGE routine:123 text" -> "ENQMERGE routine text"
std::string stripLine(const std::string& l) {
  size_t sp = l.find(' ');
  if (sp == std::string::npos) return l;
  size_t colon = l.find(':', sp);
  size_t end = l.find(' ', sp + 1);
  // Only a colon inside the second word can introduce a line number. In "ENQMERGE logEnqplxs
  // System[63] Name: S63" the first colon comes after the end of that word, so the line is
  // returned unchanged.
  if (colon == std::string::npos || (end != std::string::npos && colon > end)) return l;
  size_t digits = colon + 1;
  while (digits < l.size() && isdigit(static_cast<unsigned char>(l[digits]))) digits++;
  return l.substr(0, colon) + l.substr(digits);
}

Result run(const Hub& hub, const std::string& query, const std::string& traceSetting,
           const std::vector<std::string>& extra = {}) {
  test_support::TempDir dir;
  const std::string script = dir.write("hub.sql", hub.script());
  std::vector<std::string> args = {"--hub",
                                   script,
                                   "--format",
                                   "csv",
                                   "--leak-check",
                                   "--sql-log",
                                   dir.path("sql.log"),
                                   "--trace-file",
                                   dir.path("trace.txt")};
  if (!traceSetting.empty()) {
    args.push_back("--trace");
    args.push_back(traceSetting);
  }
  args.insert(args.end(), extra.begin(), extra.end());
  args.push_back(query);

  Result r;
  test_support::Outcome o = test_support::run(HUBSQL_PATH, args);
  r.rc = o.rc;
  r.out = std::move(o.out);
  r.err = std::move(o.err);
  std::istringstream trace(dir.read("trace.txt"));
  for (std::string line; std::getline(trace, line);) r.trace.push_back(stripLine(line));
  std::istringstream log(dir.read("sql.log"));
  for (std::string line; std::getline(log, line);)
    if (!line.empty()) r.statements.push_back(nlohmann::json::parse(line).at("text").get<std::string>());
  return r;
}

// Every query leaves no plan, request or cursor behind.
void expectNoLeaks(const Result& r) { EXPECT_EQ(r.err.find(" left "), std::string::npos) << r.err; }

const char kReport[] = "SELECT * FROM MENTRENQ WHERE REPORT = 'YES'";

// Two PlexHubs of enqplex PLEXX: PLXA reports SYSA, PLXB reports SYSB, each
// system reachable through its own node; phase II therefore runs.
void twoPlexHubEnqplex(Hub& hub) {
  hub.plexHub("PLXA:HUB", "PLXA:THRU");
  hub.plexHub("PLXB:HUB", "PLXB:THRU");
  // Both systems name PLEXX, which makes one enqplex out of two PlexHubs. SYSA and SYSB are each
  // reported by one PlexHub only, so a resource seen at PLXA leaves SYSB still to be asked.
  hub.system("PLXA:THRU", "SYSA", "PLEXX");
  hub.system("PLXB:THRU", "SYSB", "PLEXX");
  hub.systemNode("SYSA:AGT", "SYSA:THRU");
  hub.systemNode("SYSB:AGT", "SYSB:THRU");
}

// A single-sysplex enqplex without MIM: phase I only.
void onePlexHub(Hub& hub) {
  // No systemNode() row is needed here, because the only system is covered by its own PlexHub and
  // no statement has to go to it directly.
  hub.plexHub("PLXA:HUB", "PLXA:THRU");
  hub.system("PLXA:THRU", "SYSA", "PLEXA");
}

std::string resourceName(int i) { return "DSN.R" + std::to_string(i); }

// ---- the record limit: SORow and DORow together, 10,000 per query --------

struct LimitCase {
  const char* name;
  int extraTasks;      // on top of 2000 resources x 4 owners = 10,000 records
  int extraResources;  // further resources, one owner each
  int rc;
  const char* refusal;  // ProcessInput's message when the record is refused
};
// GoogleTest finds this overload through the parameter's namespace and prints the case name on
// failure. Without it the struct would be shown as raw bytes.
void PrintTo(const LimitCase& c, std::ostream* os) { *os << c.name; }
class RecordLimit : public ::testing::TestWithParam<LimitCase> {};

TEST_P(RecordLimit, CountsSummaryAndDetailRows) {
  const LimitCase& c = GetParam();
  Hub hub;
  onePlexHub(hub);
  // Each resource costs one summary record and each owner one detail record: 2000 + 2000 x 4 =
  // 10,000, exactly the limit.
  for (int i = 0; i < 2000; i++)
    for (int t = 0; t < 4; t++)
      hub.enq("PLXA:THRU", "SYSDSN", resourceName(i), "JOB" + std::to_string(t), "", "SYSA", t + 1);
  // The last resource already has its summary record, so each extra owner adds just one detail
  // record, and record 10,001 is refused in newDORow.
  for (int t = 0; t < c.extraTasks; t++)
    hub.enq("PLXA:THRU", "SYSDSN", resourceName(1999), "XTRA", "", "SYSA", 100 + t);
  // Names from 2000 upward are new, so the first thing such a row needs is a summary record.
  // Record 10,001 is therefore refused in newSORow, before any detail record is asked for.
  for (int i = 0; i < c.extraResources; i++)
    hub.enq("PLXA:THRU", "SYSDSN", resourceName(2000 + i), "JOB0", "", "SYSA", 1);

  Result r = run(hub, kReport, "");
  EXPECT_EQ(r.rc, c.rc) << r.err;
  expectNoLeaks(r);
  if (c.rc == 0) {
    // The report returns one row per resource, so the 8000 detail records count toward the limit
    // but not toward the output.
    EXPECT_EQ(r.dataRows(), 2000);
    EXPECT_FALSE(r.traced("ENQMERGE newDORow All available 10000 output rows used"));
    EXPECT_FALSE(r.traced("ENQMERGE newSORow All available 10000 output rows used"));
  } else {
    // The view's return code 71 appears in the error text, while the process itself ends with 1.
    EXPECT_NE(r.err.find("returned 71"), std::string::npos) << r.err;
    EXPECT_EQ(r.dataRows(), 0) << "no partial result";
    EXPECT_TRUE(r.traced(std::string("ENQMERGE ") + (c.extraTasks ? "newDORow" : "newSORow") +
                         " All available 10000 output rows used"));
    EXPECT_TRUE(r.traced(c.refusal)) << c.refusal;
    EXPECT_TRUE(r.traced("ENQMERGE enqmlcpr ProcessInput() failed, abandoning view"));
  }
}
INSTANTIATE_TEST_SUITE_P(Enqmerge, RecordLimit,
                         ::testing::Values(LimitCase{"exactly10000", 0, 0, 0, ""},
                                           LimitCase{"record10001IsADetailRow", 1, 0, 1,
                                                     "ENQMERGE ProcessInput Unable to create new Detail Output Row"},
                                           LimitCase{"record10001IsASummaryRow", 0, 1, 1,
                                                     "ENQMERGE ProcessInput Unable to create new Summary Output Row"}),
                         [](const auto& p) { return std::string(p.param.name); });

// ---- the loop control: at most 4001 rows, then 71 -------------------------

struct LoopCase {
  const char* name;
  bool detail;  // one resource with this many owners, queried in detail
  int rows;     // resources (report) or owners (detail)
  int finalRc;
};
void PrintTo(const LoopCase& c, std::ostream* os) { *os << c.name; }
class LoopControl : public ::testing::TestWithParam<LoopCase> {};

TEST_P(LoopControl, StopsAfter4001Rows) {
  const LoopCase& c = GetParam();
  Hub hub;
  onePlexHub(hub);
  // The report gives a row per resource and the detail query a row per owner, so the loop varies
  // the resource name in one case and the ASID in the other to get c.rows rows either way.
  for (int i = 0; i < c.rows; i++) {
    if (c.detail)
      hub.enq("PLXA:THRU", "SYSDSN", "ONE.RES", "JOB1", "", "SYSA", i + 1);
    else
      hub.enq("PLXA:THRU", "SYSDSN", resourceName(i), "JOB1", "", "SYSA", 1);
  }
  const std::string query =
      c.detail ? "SELECT * FROM MENTRENQ WHERE MAJORNAME = 'SYSDSN' AND MINORNAME = 'ONE.RES' AND ENQPLEX = 'PLEXA'"
               : kReport;

  // The flow setting supplies the EXIT lines of enqmlcpr that are counted below.
  Result r = run(hub, query, "ENQMERGE.enqmlcpr=flow");
  expectNoLeaks(r);
  // Each delivered row is one call that ends with rc=0, and one more call ends the query. With
  // 4000 rows that last call returns 62, the normal end of data; with 4001 it returns 71, although
  // no row is left to deliver.
  EXPECT_EQ(r.countTrace("ENQMERGE enqmlcpr EXIT rc=0"), c.rows);
  EXPECT_EQ(r.countTrace("ENQMERGE enqmlcpr EXIT rc=" + std::to_string(c.finalRc)), 1);
  const std::string stop = c.detail ? "ENQMERGE enqmlcpr MENTRENQ query (Report!=Y) being terminated by loop control"
                                    : "ENQMERGE enqmlcpr MENTRENQ query (Report==Y) being terminated by loop control";
  EXPECT_EQ(r.traced(stop), c.finalRc == 71);
  // An end with 62 counts as success for the process, and an end with 71 makes it exit with 1.
  EXPECT_EQ(r.rc, c.finalRc == 62 ? 0 : 1) << r.err;
  if (c.finalRc == 62) {
    EXPECT_EQ(r.dataRows(), 4000);
  }
}
INSTANTIATE_TEST_SUITE_P(Enqmerge, LoopControl,
                         ::testing::Values(LoopCase{"rows4000", false, 4000, 62}, LoopCase{"rows4001", false, 4001, 71},
                                           LoopCase{"detailRows4000", true, 4000, 62},
                                           LoopCase{"detailRows4001", true, 4001, 71}),
                         [](const auto& p) { return std::string(p.param.name); });

// ---- phase II statements -------------------------------------------------

std::string phase2Prefix(const std::string& thru) {
  // Written out here on its own, so the expected text does not come from the code under test. With
  // the through-node padded to 32 characters the prefix is always 330 characters long, a figure
  // the length limits below build on.
  return " SELECT ENQ_RESRC.MAJOR_NAME,  ENQ_RESRC.MINOR_NAME,  ENQ_TASKS.STATUS,  ENQ_TASKS.JOBNAME,  "
         "ENQ_TASKS.SWAPPED,  ENQ_TASKS.TYPE,  ENQ_TASKS.ASID,  ENQ_TASKS.SYSNAME,  ENQ_TASKS.WAIT_TIME,  "
         "ENQ_TASKS.ENQPFLAG  FROM RZ4.ENQ_RESRC,  RZ4.ENQ_TASKS  AT (\"" +
         padTo(thru, 32) + "\")  WHERE ENQ_RESRC.RIB = ENQ_TASKS.RIB  AND  ( ";
}
// These 46 characters and the 330 of the prefix make up the fixed 376 characters of every phase II
// statement.
const char kPhase2Closing[] = " )  AND  SYSTEM.PARMA(\"REQ_TYPE\", \"GENQ\", 4) ;";

// Unlike lit, this adds no enclosing quotes, because phase2Predicate has them in its fixed text.
std::string doubled(const std::string& s, char q) {
  std::string out;
  for (char c : s) {
    if (c == q) out += q;
    out += c;
  }
  return out;
}
// Padding comes before doubling, so the 8 counts characters of the name: O'K is padded to 8 and
// then written with 9. The minor name loses its trailing blanks. The fixed text takes 60
// characters, so an unquoted major name and a minor name of n characters give 68 + n.
std::string phase2Predicate(const std::string& major, const std::string& minor) {
  std::string m = minor;
  while (!m.empty() && m.back() == ' ') m.pop_back();
  return "( ENQ_RESRC.MAJOR_NAME = '" + doubled(padTo(major, 8), '\'') + "' AND ENQ_RESRC.MINOR_NAME = '" +
         doubled(m, '\'') + "' ) ";
}
std::vector<std::string> phase2Statements(const Result& r) {
  std::vector<std::string> out;
  // The leading blank is part of the phase II text, and the test for position 0 accepts only
  // statements that begin with it. The order in which they were sent is kept.
  for (const auto& s : r.statements)
    if (s.rfind(" SELECT ENQ_RESRC.", 0) == 0) out.push_back(s);
  return out;
}

TEST(EnqmergePhaseII, ElevenLongPredicatesFillAStatementAndTheTwelfthStartsTheNext) {
  Hub hub;
  twoPlexHubEnqplex(hub);
  std::vector<std::string> minors;
  for (int i = 0; i < 12; i++) {
    std::string minor(255, 'A' + i);  // 255 characters: a 323-character predicate
    minors.push_back(minor);
    // All twelve are reported at PLXA by SYSA alone, so SYSB is the one system that phase II still
    // has to ask.
    hub.enq("PLXA:THRU", "SYSDSN", minor, "JOBA", "", "SYSA", 1);
  }
  // SYSB answers for the last resource: its task lands in the same summary row.
  hub.resource("SYSB:THRU", 7, "SYSDSN", minors[11]);
  hub.task("SYSB:THRU", 7, 2, "JOBB", "SYSB", 9);

  Result r = run(hub, kReport, "");
  ASSERT_EQ(r.rc, 0) << r.err;
  expectNoLeaks(r);

  // SYSA reported every resource in phase I and is asked about none; SYSB
  // is asked about all twelve, eleven in the first statement.
  std::string first = phase2Prefix("SYSB:THRU");
  // Eleven predicates make 330 + 11 x 323 + 10 x 3 + 46 = 3959 characters. A twelfth with its "OR
  // " needs 326 more, which would be 4285 and so over 4096.
  for (int i = 0; i < 11; i++) {
    ASSERT_EQ(phase2Predicate("SYSDSN", minors[i]).size(), 323u);
    first += phase2Predicate("SYSDSN", minors[i]) + (i < 10 ? "OR " : "");
  }
  first += kPhase2Closing;
  // The second statement starts again with the full prefix, and its single predicate has no "OR "
  // in front of it.
  std::string second = phase2Prefix("SYSB:THRU") + phase2Predicate("SYSDSN", minors[11]) + kPhase2Closing;
  std::vector<std::string> stmts = phase2Statements(r);
  ASSERT_EQ(stmts.size(), 2u);
  EXPECT_EQ(stmts[0], first);
  EXPECT_LE(stmts[0].size(), 4096u);
  EXPECT_EQ(stmts[1], second);

  // The waiter that SYSB reported is merged into its resource.
  EXPECT_NE(r.out.find(minors[11] + ",1,1,"), std::string::npos) << r.out;
}

// The budget edge: eleven 323-character predicates leave dqRoom at 180; a
// twelfth predicate of 134 characters closes the statement at exactly 4096
// characters and still belongs to it, one of 135 starts a second statement.
struct EdgeCase {
  const char* name;
  size_t lastMinorLength;  // predicate length is 68 + this
  size_t statements;
};
void PrintTo(const EdgeCase& c, std::ostream* os) { *os << c.name; }
class PhaseIIBudgetEdge : public ::testing::TestWithParam<EdgeCase> {};

TEST_P(PhaseIIBudgetEdge, AStatementHoldsAtMost4096Characters) {
  const EdgeCase& c = GetParam();
  Hub hub;
  twoPlexHubEnqplex(hub);
  std::vector<std::string> minors;
  for (int i = 0; i < 12; i++) {
    // The first eleven fill the statement to a known length and only the last one varies: 66
    // characters make a predicate of 134, 67 make one of 135.
    std::string minor(i < 11 ? 255 : c.lastMinorLength, 'A' + i);
    minors.push_back(minor);
    hub.enq("PLXA:THRU", "SYSDSN", minor, "JOBA", "", "SYSA", 1);
  }
  Result r = run(hub, kReport, "");
  ASSERT_EQ(r.rc, 0) << r.err;
  expectNoLeaks(r);

  std::string all;
  // Twelve predicates are joined by eleven separators, with none after the last.
  for (int i = 0; i < 12; i++) all += phase2Predicate("SYSDSN", minors[i]) + (i < 11 ? "OR " : "");
  std::vector<std::string> stmts = phase2Statements(r);
  ASSERT_EQ(stmts.size(), c.statements);
  if (c.statements == 1) {
    EXPECT_EQ(stmts[0], phase2Prefix("SYSB:THRU") + all + kPhase2Closing);
    // 330 + 11 x 323 + 11 x 3 + 134 + 46 = 4096. One more character in the last name would make
    // 4097.
    EXPECT_EQ(stmts[0].size(), 4096u);
  } else {
    EXPECT_LE(stmts[0].size(), 4096u);
    EXPECT_EQ(stmts[1], phase2Prefix("SYSB:THRU") + phase2Predicate("SYSDSN", minors[11]) + kPhase2Closing);
  }
}
INSTANTIATE_TEST_SUITE_P(Enqmerge, PhaseIIBudgetEdge,
                         ::testing::Values(EdgeCase{"exactly4096", 66, 1}, EdgeCase{"oneOver", 67, 2}),
                         [](const auto& p) { return std::string(p.param.name); });

// A run that fails while predicates are still being packed (the statement
// was full) abandons the view from the packing call, not from the finishing
// one.
TEST(EnqmergePhaseII, RunFailingWhilePackingAbandonsTheView) {
  Hub hub;
  twoPlexHubEnqplex(hub);
  // Twelve predicates of 323 characters are needed, because the twelfth no longer fits and forces
  // the full statement to run during packing. With eleven, the first run would come from the
  // finishing call instead.
  for (int i = 0; i < 12; i++) hub.enq("PLXA:THRU", "SYSDSN", std::string(255, 'A' + i), "JOBA", "", "SYSA", 1);
  // Plans: PlexHub nodes, two MXCFSYS, "W" nodes, two MGLBLENQ, then SYSB's
  // first phase II statement.
  Result r = run(hub, kReport, "ENQMERGE=error", {"--fault", "CreateAccessPlan#7=699"});
  EXPECT_EQ(r.rc, 1);
  expectNoLeaks(r);
  EXPECT_NE(r.err.find("returned 71"), std::string::npos) << r.err;
  EXPECT_EQ(r.dataRows(), 0);
  EXPECT_TRUE(r.traced("ENQMERGE DQSQLX createReq failure(699)"));
  // The two messages differ only in "(NULL call)", which marks the finishing call. Finding this
  // one and not the other shows where the view gave up.
  EXPECT_TRUE(r.traced("ENQMERGE enqmlcpr DQSQLW problem; abandoning view."));
  EXPECT_FALSE(r.traced("ENQMERGE enqmlcpr DQSQLW problem (NULL call); abandoning view"));
  ASSERT_EQ(phase2Statements(r).size(), 1u);
}

// Names made only of apostrophes: the longest WHERE clause (583 characters)
// and the longest phase II predicate, every apostrophe written twice.
TEST(EnqmergeQuoting, NamesOfApostrophesAreDoubledAndFitTheirRoom) {
  // These are the full widths, 8 and 255, and doubling takes them to 16 and 510 characters.
  const std::string major(8, '\''), minor(255, '\'');
  Hub hub;
  twoPlexHubEnqplex(hub);
  hub.enq("PLXA:THRU", major, minor, "JOBA", "", "SYSA", 1);
  // The resource lives at SYSB's own through-node, so JOBB can reach the result only through phase
  // II and only if the quoted names in that statement match.
  hub.resource("SYSB:THRU", 3, major, minor);
  hub.task("SYSB:THRU", 3, 1, "JOBB", "SYSB", 4);

  Result r = run(hub,
                 "SELECT OWNINGAS, SYSNAME, TRUEOWNER FROM MENTRENQ WHERE MAJORNAME = " + lit(major) +
                     " AND MINORNAME = " + lit(minor) + " AND ENQPLEX = 'PLEXX'",
                 "");
  ASSERT_EQ(r.rc, 0) << r.err;
  expectNoLeaks(r);
  EXPECT_EQ(r.out, "OWNINGAS,SYSNAME,TRUEOWNER\nJOBA,SYSA,128\nJOBB,SYSB,128\n");

  const std::string where = "WHERE MGLBLENQ.MAJORNAME = " + lit(major) + " AND MGLBLENQ.MINORNAME = " + lit(minor);
  // 27 characters up to the first literal, 18 for the major name with its quotes, 26 up to the
  // second and 512 for the minor name make 583.
  ASSERT_EQ(where.size(), 583u);
  int mglblenq = 0;
  for (const auto& s : r.statements) {
    if (s.rfind("SELECT    MGLBLENQ.", 0) != 0) continue;
    mglblenq++;
    // Guards the subtraction in the next check: the sizes are unsigned, so a statement that is too
    // short would wrap around to a huge position.
    ASSERT_GE(s.size(), where.size() + 1);
    EXPECT_EQ(s.substr(s.size() - where.size() - 1), where + ";");
  }
  EXPECT_EQ(mglblenq, 2);  // one per PlexHub
  std::vector<std::string> stmts = phase2Statements(r);
  ASSERT_EQ(stmts.size(), 1u);
  EXPECT_EQ(stmts[0], phase2Prefix("SYSB:THRU") + phase2Predicate(major, minor) + kPhase2Closing);
}

// ---- configuration limits ---------------------------------------------------

struct ConfigCase {
  const char* name;
  // A plain function pointer is enough, since the lambdas in the case list capture nothing.
  void (*build)(Hub&);
  int rc;
  const char* line;  // trace line that must appear
};
void PrintTo(const ConfigCase& c, std::ostream* os) { *os << c.name; }
class ConfigLimits : public ::testing::TestWithParam<ConfigCase> {};

// Every PlexHub gets its own enqplex and one resource, so n = 8 gives the 8 rows named in the
// expected line.
void enqplexes(Hub& hub, int n) {
  for (int i = 0; i < n; i++) {
    std::string p = "PLX" + std::to_string(i);
    hub.plexHub(p + ":HUB", p + ":THRU");
    hub.system(p + ":THRU", "SYS" + std::to_string(i), "ENQP" + std::to_string(i));
    hub.enq(p + ":THRU", "SYSDSN", "R" + std::to_string(i), "JOB", "", "SYS" + std::to_string(i), 1);
  }
}
// All PlexHubs share one enqplex, so the limit reached is the one per enqplex. No MGLBLENQ rows
// are added, and the passing case therefore reports 0 rows.
void plexHubs(Hub& hub, int n) {
  for (int i = 0; i < n; i++) {
    std::string p = "PLX" + std::to_string(i);
    hub.plexHub(p + ":HUB", p + ":THRU");
    hub.system(p + ":THRU", "SYS" + std::to_string(i), "SHARED");
  }
}
// One PlexHub reports all the systems, so only the system count grows. None has an INODESTS row,
// which is why the expected line shows its through-node as question marks.
void systems(Hub& hub, int n) {
  hub.plexHub("PLXA:HUB", "PLXA:THRU");
  for (int i = 0; i < n; i++) hub.system("PLXA:THRU", "S" + std::to_string(i), "BIG");
}

TEST_P(ConfigLimits, AbandonAtTheFirstEntryTooMany) {
  const ConfigCase& c = GetParam();
  Hub hub;
  c.build(hub);
  Result r = run(hub, kReport, "ENQMERGE=detail,error");
  // Detail is needed as well as error, because the passing cases are recognised by ordinary
  // progress lines and not by a failure message.
  EXPECT_EQ(r.rc, c.rc) << r.err;
  expectNoLeaks(r);
  EXPECT_TRUE(r.traced(c.line)) << c.line;
  if (c.rc != 0) {
    EXPECT_TRUE(r.traced("ENQMERGE enqmlcpr FigConfig Problem; Abandoning View"));
    EXPECT_NE(r.err.find("returned 71"), std::string::npos) << r.err;
    EXPECT_EQ(r.dataRows(), 0);
  }
}
// The cases come in pairs: the limit itself must pass, and one entry more must abandon the view
// with 71.
INSTANTIATE_TEST_SUITE_P(
    Enqmerge, ConfigLimits,
    ::testing::Values(
        ConfigCase{"eightEnqplexes", [](Hub& h) { enqplexes(h, 8); }, 0,
                   "ENQMERGE enqmlcpr Ran Out of Data (Report==Y): 8 Rows Were Returned (NAEnqpI >= maxENQP)"},
        ConfigCase{"ninthEnqplex", [](Hub& h) { enqplexes(h, 9); }, 1,
                   "ENQMERGE DoMxcfsysRow HALVORIX architectural limit exceeded - more than 8 Enqplex names have "
                   "been encountered"},
        ConfigCase{"eightPlexHubs", [](Hub& h) { plexHubs(h, 8); }, 0,
                   "ENQMERGE enqmlcpr Ran Out of Data (Report==Y): 0 Rows Were Returned (Hit an Unused Slot)"},
        ConfigCase{"ninthPlexHub", [](Hub& h) { plexHubs(h, 9); }, 1,
                   "ENQMERGE DoMxcfsysRow Tormal architectural limit exceeded - more than 8 PlexHub names have "
                   "been encountered for Enqplex SHARED  "},
        ConfigCase{"sixtyFourSystems", [](Hub& h) { systems(h, 64); }, 0,
                   "ENQMERGE logEnqplxs   System[63] Name: S63       ThruNode: ????????????????????????????????"},
        ConfigCase{"sixtyFifthSystem", [](Hub& h) { systems(h, 65); }, 1,
                   "ENQMERGE DoMxcfsysRow Tormal architectural limit exceeded - more than 64 System names have "
                   "been encountered for Enqplex BIG     "}),
    [](const auto& p) { return std::string(p.param.name); });

// ---- view storage refused under the query's byte budget -------------------

struct StorageCase {
  const char* name;
  int room;  // bytes of budget beyond the work area
  const char* line;
};
void PrintTo(const StorageCase& c, std::ostream* os) { *os << c.name; }
class StorageLimit : public ::testing::TestWithParam<StorageCase> {};

// Runs the query twice on the same hub: once without a limit to learn the work area's size, then
// with a budget of that size plus c.room, so the refusal hits a chosen allocation.
TEST_P(StorageLimit, RefusedStorageAbandonsTheQuery) {
  const StorageCase& c = GetParam();
  Hub hub;
  onePlexHub(hub);
  hub.enq("PLXA:THRU", "SYSDSN", "A.B", "JOB1", "", "SYSA", 1);
  // The work area's size is the build's own: learn it from create's trace.
  Result probe = run(hub, kReport, "ENQMERGE.enqmlcss=detail");
  ASSERT_EQ(probe.rc, 0) << probe.err;
  long workArea = -1;
  for (const auto& l : probe.trace) {
    // The marker is 9 characters long, so the number starts at at + 9, and stol stops at the first
    // character that is not a digit.
    size_t at = l.find(" of size ");
    if (l.rfind("ENQMERGE enqmlcss Obtained Sample storage at ", 0) == 0 && at != std::string::npos)
      workArea = std::stol(l.substr(at + 9));
  }
  // Without a matching trace line workArea is still -1, and the budget below would mean nothing.
  ASSERT_GT(workArea, 0);

  // With a room of 0 the work area uses up the budget and the AT clause is refused. With 200 the
  // AT clause fits and the first summary row does not.
  Result r = run(hub, kReport, "ENQMERGE=detail", {"--storage-limit", std::to_string(workArea + c.room)});
  EXPECT_EQ(r.rc, 1);
  expectNoLeaks(r);
  EXPECT_NE(r.err.find("returned 71"), std::string::npos) << r.err;
  EXPECT_TRUE(r.traced(c.line)) << c.line;
  EXPECT_EQ(r.dataRows(), 0);
}
INSTANTIATE_TEST_SUITE_P(
    Enqmerge, StorageLimit,
    ::testing::Values(StorageCase{"atClause", 0, "ENQMERGE setupMglblenqSQL No storage for AT clause expansion"},
                      StorageCase{"summaryRow", 200, "ENQMERGE newSORow No (GetView)Storage for SORow."}),
    [](const auto& p) { return std::string(p.param.name); });

}  // namespace
