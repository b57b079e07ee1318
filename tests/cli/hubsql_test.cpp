// hubsql as a user runs it: output formats and exit statuses.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <regex>
#include <sstream>

#include "hub/analysis/analysis.h"
#include "hub/server/server.h"
#include "support/files.h"
#include "support/hubs.h"
#include "support/process.h"

namespace hubsql_test {
namespace {

// Runs the hubsql program as a child process and compares its exit status, standard output and
// standard error with exact text or fragments. The tests share the hubsql() helper, and the
// fixture adds a temporary hub script and the test view directory to the arguments; tests that
// need another hub or other view libraries call the helper directly. The rows below are chosen for
// their effects: LOCK1 with 3 problem users must rank before 'IXC,STR' with 0 although it is
// inserted later, and the comma in 'IXC,STR' forces quoting in CSV.
const char* kHub = R"(
INSERT INTO INODESTS VALUES ('PLEXA:SYSA:PLEXVIEW', 'PLEXA:GATEWAY', '1000000000000000000000000000000000000000000', 'Y');
INSERT INTO MCFSTRCT VALUES ('PLEXA:GATEWAY', 'PLEXA:SYSA:MVS', 'IXC,STR', 'CF01', 0, 2);
INSERT INTO MCFSTRCT VALUES ('PLEXA:GATEWAY', 'PLEXA:SYSB:MVS', 'LOCK1', 'CF02', 3, 7);
)";

using test_support::Outcome;
using test_support::TempDir;

// `env`: a NAME=VALUE setting for the command, e.g. the test view's mode.
// Standard input is never the terminal: without SQL hubsql would prompt.
Outcome hubsql(const std::vector<std::string>& args, const std::string& env = "",
               const test_support::RunLimits& limits = {}) {
  // Without a setting the list stays empty, so the command is not handed a blank NAME=VALUE entry.
  std::vector<std::string> settings;
  if (!env.empty()) settings.push_back(env);
  return test_support::run(HUBSQL_PATH, args, "", settings, limits);
}

// Gives a test its own hub script on disk. GoogleTest builds a new fixture object for each test,
// so what one test writes through dir_ is not held in the fixture of the next.
class Hubsql : public ::testing::Test {
 protected:
  // Puts the hub and view options first and the test's own arguments after them, in the order
  // given, so SQL statements and further options can simply be listed.
  std::vector<std::string> with(std::vector<std::string> args) {
    std::vector<std::string> all = {"--hub", hub_, "--views", TESTVIEW_DIR};
    all.insert(all.end(), args.begin(), args.end());
    return all;
  }
  // Must be declared before hub_: members are initialised in declaration order, and hub_ gets its
  // path by writing a file through dir_.
  TempDir dir_;
  std::string hub_ = dir_.write("hub.sql", kHub);
};

TEST_F(Hubsql, Formats) {
  const char* sql = "SELECT PLXNAME, STRUCTNAME, PRBLMUSERS FROM MPLXCF";
  struct Case {
    const char* format;
    const char* expected;
  } cases[] = {
      {"table",
       "PLXNAME  STRUCTNAME  PRBLMUSERS\n"
       "-------  ----------  ----------\n"
       "PLEXA    LOCK1                3\n"
       "PLEXA    IXC,STR              0\n"
       "(2 rows)\n"},
      {"csv", "PLXNAME,STRUCTNAME,PRBLMUSERS\nPLEXA,LOCK1,3\nPLEXA,\"IXC,STR\",0\n"},
      {"json",
       "[{\"PLXNAME\":\"PLEXA\",\"STRUCTNAME\":\"LOCK1\",\"PRBLMUSERS\":3},"
       "{\"PLXNAME\":\"PLEXA\",\"STRUCTNAME\":\"IXC,STR\",\"PRBLMUSERS\":0}]\n"},
  };
  for (const Case& c : cases) {
    Outcome r = hubsql(with({"--format", c.format, sql}));
    EXPECT_EQ(r.rc, 0) << c.format << r.err;
    EXPECT_EQ(r.out, c.expected) << c.format;
  }
  // hex: the emitted rows' raw bytes, whatever the select list.
  Outcome r = hubsql(with({"--format", "hex", sql}));
  EXPECT_EQ(r.rc, 0) << r.err;
  // The hex output has one line per emitted row, with no heading and no row count. The third
  // getline has to fail to show that nothing follows the two rows.
  std::istringstream lines(r.out);
  std::string first, second, none;
  std::getline(lines, first);
  std::getline(lines, second);
  EXPECT_FALSE(std::getline(lines, none));
  // A row of MPLXCF is 104 bytes, written as two hex digits each: 208 characters.
  EXPECT_EQ(first.size(), 208u);
  EXPECT_EQ(first.substr(0, 16), "504C455841202020");    // "PLEXA   "
  // Positions in the line are twice the byte offsets that --list shows. PRBLMUSERS is at byte 64,
  // hence 128, and the 16 digits take in the 4-byte TOTALUSERS behind it. STRUCTNAME is at byte
  // 40, hence 80 in the check on the second row.
  EXPECT_EQ(first.substr(128, 16), "0300000007000000");  // 3 and 7, little-endian
  EXPECT_EQ(second.substr(80, 14), "4958432C535452");    // "IXC,STR"
}

TEST_F(Hubsql, SeveralStatementsGiveOneTableOrArrayEach) {
  // Three statements arrive in two arguments, the first argument holding two split by a semicolon.
  // Both ways of passing them must give separate results in the order given.
  Outcome r = hubsql(with({"--format", "json", "SELECT NODE FROM INODESTS; SELECT 1 AS N", "SELECT 'x' AS S"}));
  EXPECT_EQ(r.out, "[{\"NODE\":\"PLEXA:SYSA:PLEXVIEW\"}]\n[{\"N\":1}]\n[{\"S\":\"x\"}]\n");
  r = hubsql(with({"SELECT 1 AS N", "SELECT 2 AS M"}));
  // In table mode an empty line separates two results; there is none before the first or after the
  // last.
  EXPECT_EQ(r.out, "N\n-\n1\n(1 row)\n\nM\n-\n2\n(1 row)\n");
}

// Keys are the column names as the statement gives them: a view table
// queried twice yields the same name twice, and neither value may be lost.
TEST_F(Hubsql, JsonKeepsEveryColumnAndEscapesControlCharacters) {
  Outcome r = hubsql(with({"--format", "json",
                           "SELECT a.STRUCTNAME, b.STRUCTNAME FROM MPLXCF a, MPLXCF b "
                           "WHERE a.PRBLMUSERS = 3 AND b.PRBLMUSERS = 0",
                           "SELECT char(9) || '\"' || char(1) AS T, NULL AS T"}));
  EXPECT_EQ(r.rc, 0) << r.err;
  EXPECT_EQ(r.out,
            "[{\"STRUCTNAME\":\"LOCK1\",\"STRUCTNAME\":\"IXC,STR\"}]\n"
            "[{\"T\":\"\\t\\\"\\u0001\",\"T\":null}]\n");
}

// Status 2 stands for a command line hubsql does not accept, 1 for a failure while carrying it
// out, 0 for success. The format hex shows the difference: the name is valid, so asking it for
// INODESTS, which is not a view table, gives 1 and not 2. Leftover plans, requests and cursors
// fail the run under --leak-check, while the same view mode without that option ends with 0.
TEST_F(Hubsql, ExitStatuses) {
  struct Case {
    std::vector<std::string> args;
    int rc;
    const char* stderrHas;
    std::string env = "";
  } cases[] = {
      {{"--format", "xml", "SELECT 1"}, 2, "--format"},
      {{"--no-such-option"}, 2, "no-such-option"},
      {{"--fault", "Nothing=1", "SELECT 1"}, 2, "unknown service 'Nothing'"},
      {{"--trace", "=", "SELECT 1"}, 2, "bad trace setting"},
      {{"SELECT * FROM NOSUCH"}, 1, "hubsql: no such table: NOSUCH"},
      {{"SELECT * FROM MPLXCF"}, 1, "hubsql: MPLXCF: view PLEXCFSV returned 64", "TESTVIEW_MODE=FAIL"},
      {{"--fault", "dsq_create_path=5", "SELECT * FROM MPLXCF"}, 1, "hubsql: MPLXCF: view PLEXCFSV returned 64"},
      {{"--leak-check", "SELECT * FROM MPLXCF"},
       1,
       "hubsql: PLEXCFSV left 1 plans, 1 requests, 1 cursors alive",
       "TESTVIEW_MODE=LEAK"},
      {{"SELECT * FROM MPLXCF"}, 0, "", "TESTVIEW_MODE=LEAK"},
      {{"--format", "hex", "SELECT NODE FROM INODESTS"}, 1, "--format hex"},
      {{"--demo"}, 1, "MPLXGRS: view library"},  // every view table, most missing here
  };
  for (const Case& c : cases) {
    Outcome r = hubsql(with(c.args), c.env);
    std::string label = c.env + (c.args.empty() ? "(none)" : c.args.back());
    EXPECT_EQ(r.rc, c.rc) << label << "\n" << r.err;
    // An empty stderrHas is found at position 0 of whatever was written, so such a case rests on
    // its exit status.
    EXPECT_NE(r.err.find(c.stderrHas), std::string::npos) << label << "\n" << r.err;
  }
  // SELECT 1 reads no table, yet a hub file that does not exist still fails the run, and the
  // message names the file.
  Outcome r = hubsql({"--hub", dir_.path("missing.db"), "SELECT 1"});
  EXPECT_EQ(r.rc, 1);
  EXPECT_NE(r.err.find("missing.db"), std::string::npos);
  r = hubsql({"--version"});
  EXPECT_EQ(r.rc, 0);
  // rfind with start position 0 can match nowhere but at the beginning, so this is a prefix test
  // that leaves the version text open.
  EXPECT_EQ(r.out.rfind("hubsql ", 0), 0u);
}

// Ctrl-C while a hub script loads stops its statement: hubsql says so and
// fails, instead of going on with the load or dying of the signal.
TEST_F(Hubsql, CtrlCStopsALongStatementOfTheHubScript) {
  const std::string slow = dir_.write("slow.sql", test_support::kSlowRows);
  const auto start = std::chrono::steady_clock::now();
  test_support::RunLimits ctrlC;
  // The interrupt is sent after one second, so the script's statement has to be still running by
  // then. The ":1:" in the expected message is the script line on which that statement starts.
  ctrlC.interruptAfter = std::chrono::seconds(1);
  Outcome r = hubsql({"--hub", slow, "SELECT 1"}, "", ctrlC);
  EXPECT_EQ(r.rc, 1);
  EXPECT_NE(r.err.find(slow + ":1: the hub script's load was interrupted in this statement"), std::string::npos)
      << r.err;
  // The limit includes the second before the interrupt and shows that the statement was cut short.
  // A steady clock is used because changes to the system time do not move it.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
}

TEST_F(Hubsql, DemoPrintsEveryViewTableAndTheReport) {
  Outcome r = hubsql(with({"--demo"}));
  EXPECT_NE(r.out.find("PLEXA    PLEXA:SYSB:MVS  LOCK1"), std::string::npos) << r.out;
  // The test view directory can answer MPLXCF alone. The other tables must each be reported on
  // standard error, so one missing library may not end the demo; the exit status of 1 is checked
  // in ExitStatuses.
  for (const char* table : {"MPLXGRS", "MPLXENQ", "MPLXDAS", "MPLXXCF", "MPLXWLM", "MENTRENQ"})
    EXPECT_NE(r.err.find(std::string("hubsql: ") + table + ": view library"), std::string::npos) << table;
}

// A hub file made without the schema's checks, with text in an integer
// column: SQLite sorts the text above every number, so the row would win its
// PlexHub's ranking and reach the view as 0.  The query fails instead.
TEST_F(Hubsql, AValueItsColumnCannotCarryFailsTheQueryInsteadOfWinningTheRanking) {
  const std::string file = dir_.path("old.db");
  // The helper returns an error text, empty on success. The extra row is in the same PlexHub as
  // LOCK1, so it really competes in the ranking: as text, 'abc' would sort above 3.
  ASSERT_EQ(test_support::writeHubFileWithoutChecks(
                file, std::string(kHub) + "INSERT INTO MCFSTRCT VALUES ('PLEXA:GATEWAY', 'PLEXA:SYSC:MVS', "
                                          "'ODD', 'CF03', 'abc', 1);\n"),
            "");
  Outcome r = hubsql({"--hub", file, "SELECT PLXNAME, STRUCTNAME, PRBLMUSERS FROM MPLXCF"});
  EXPECT_EQ(r.rc, 1) << r.out;
  // Not even the column names may appear, so a caller reading standard output cannot take the
  // failure for an empty result.
  EXPECT_EQ(r.out, "");
  EXPECT_NE(r.err.find("hubsql: MPLXCF: view PLEXCFSV: MCFSTRCT.PRBLMUSERS at node 'PLEXA:GATEWAY' cannot carry "
                       "'abc': text in an INTEGER column\n"),
            std::string::npos)
      << r.err;
}

TEST_F(Hubsql, TableFormatAlignsNumbersRightAndCountsRows) {
  // No statement here reads a table, so alignment follows from the values: 10 and 5 put NUM on the
  // right in a column three wide, set by its name. A result without rows still prints its heading
  // and the count.
  struct Case {
    const char* sql;
    const char* expected;
  } cases[] = {
      {"SELECT 'x' AS S WHERE 0", "S\n-\n(0 rows)\n"},
      {"SELECT 'x' AS S, 7 AS N", "S  N\n-  -\nx  7\n(1 row)\n"},
      // A numeric column goes right, blanks at the end of a line are dropped.
      {"SELECT 'a' AS S, 10 AS NUM, '' AS E UNION ALL SELECT 'bbbb', 5, ''",
       "S     NUM  E\n----  ---  -\na      10\nbbbb    5\n(2 rows)\n"},
      // One value that is not a number keeps the column on the left; NULL is blank.
      {"SELECT 1 AS M UNION ALL SELECT 'xyz' UNION ALL SELECT NULL", "M\n---\n1\nxyz\n\n(3 rows)\n"},
  };
  for (const Case& c : cases) {
    Outcome r = hubsql(with({c.sql}));
    EXPECT_EQ(r.rc, 0) << c.sql << r.err;
    EXPECT_EQ(r.out, c.expected) << c.sql;
  }
}

TEST_F(Hubsql, ListShowsEveryTableItsColumnsAndItsDeliverablesVersion) {
  // The test view answers MPLXCF; every other deliverable is missing here.
  Outcome r = hubsql({"--views", TESTVIEW_DIR, "--list"});
  EXPECT_EQ(r.rc, 0) << r.err;
  // The date and time after the version depend on the library's build, so they are matched by
  // shape; a day below 10 may be padded with a blank. The 104 bytes agree with the last column,
  // THRUNODE, at offset 72 with width 32.
  EXPECT_TRUE(std::regex_search(r.out, std::regex("^MPLXCF: [^\n]+\n"
                                                  "  answered by PLEXCFSV V130 [A-Z][a-z]{2} [ 0-9]\\d \\d{4} "
                                                  "\\d\\d:\\d\\d:\\d\\d, rows of 104 bytes\n")))
      << r.out;
  EXPECT_NE(r.out.find("  COLUMN      TYPE    OFFSET  WIDTH  MEANING\n"
                       "  PLXNAME     CHAR         0      8  the PlexHub's sysplex: its node name up to\n"
                       "                                     the first ':'\n"
                       "  ORIGINNODE  CHAR         8     32  the agent node that gave the row\n"
                       "  STRUCTNAME  CHAR        40     16  the coupling facility structure with the\n"
                       "                                     most problem users\n"
                       "  CFSYSTEM    CHAR        56      8  the coupling facility that holds it\n"
                       "  PRBLMUSERS  INT32       64      4  its connected users in a problem state (a\n"
                       "                                     count; the view ranks by it)\n"
                       "  TOTALUSERS  INT32       68      4  all its connected users (a count)\n"
                       "  THRUNODE    CHAR        72     32  the node the view's statement for this\n"),
            std::string::npos)
      << r.out;
  // The expected lines are built from the catalog, so a table added there is checked without a
  // change here. PLEXCFSV is skipped because its library is present and has been matched above.
  for (const auto& t : hub::server::catalog()) {
    if (std::string(t.unit) == "PLEXCFSV") continue;
    std::string missing = std::string("  answered by ") + t.unit + " (library missing: " + TESTVIEW_DIR + "/" +
                          hub::server::libraryFileName(t.unit) + "), rows of " + std::to_string(t.rowSize) + " bytes\n";
    // The line break before the name and the colon after it tie the match to the table's own
    // heading, not to a mention inside some explanation.
    EXPECT_NE(r.out.find(std::string("\n") + t.name + ": "), std::string::npos) << t.name;
    EXPECT_NE(r.out.find(missing), std::string::npos) << missing << r.out;
  }
  // MENTRENQ's index columns are marked, its one-byte fields typed.
  for (const char* line : {"  MINORNAME   CHAR         8    255  its minor name (index predicate)\n",
                           "  REPORT      CHAR       308      3  YES on a report row, blank on a detail row\n"
                           "                                     (index predicate)\n",
                           "  ENQPLEX     CHAR       351      8  the enqplex (index predicate)\n",
                           "  ASID        UINT16     302      2  ", "  TRUEOWNER   UINT8      359      1  "})
    EXPECT_NE(r.out.find(line), std::string::npos) << line;
  EXPECT_EQ(r.out.find("OWNTASKCT   INT32       264      4  index"), std::string::npos);
}

// Every column of every table is explained, in the listing and its JSON.
TEST_F(Hubsql, ListExplainsEveryColumn) {
  Outcome r = hubsql({"--views", TESTVIEW_DIR, "--list", "--format", "json"});
  ASSERT_EQ(r.rc, 0) << r.err;
  const nlohmann::json tables = nlohmann::json::parse(r.out);
  // Without the size check an empty or shortened array would pass the loop below unnoticed.
  ASSERT_EQ(tables.size(), hub::server::catalog().size() + hub::server::analysisTables().size());
  for (const auto& t : tables)
    for (const auto& c : t["columns"]) EXPECT_NE(c.value("meaning", ""), "") << t["table"] << "." << c["name"];
}

TEST_F(Hubsql, HelpExplainsTablesPredicatesAndTrace) {
  Outcome r = hubsql({"--help"});
  EXPECT_EQ(r.rc, 0);
  for (const auto& t : hub::server::catalog())
    EXPECT_TRUE(std::regex_search(r.out, std::regex(std::string("\n  ") + t.name + " +" + t.unit + " +\\S"))) << t.name;
  EXPECT_NE(r.out.find("WHERE REPORT = 'YES'"), std::string::npos);
  EXPECT_NE(r.out.find("WHERE MAJORNAME = '...' AND MINORNAME = '...'\n            AND ENQPLEX = '...'"),
            std::string::npos);
  EXPECT_NE(r.out.find("--hub"), std::string::npos);
  // The trace example is a setting hubsql takes.
  std::smatch m;
  // ASSERT, because m[1] is used next. The match holds iterators into r.out, so r must stay
  // unchanged until the last use of m; that is why the second run gets its own variable.
  ASSERT_TRUE(std::regex_search(r.out, m, std::regex("\n  --trace (\\S+) --trace-file"))) << r.out;
  Outcome t = hubsql(with({"--trace", m[1].str(), "SELECT 1"}));
  EXPECT_EQ(t.rc, 0) << m[1].str() << t.err;
}

// The analysis tables are listed with their columns and explained in the
// help, and their columns are the ones a query on them returns.
TEST_F(Hubsql, ListAndHelpShowTheAnalysisTables) {
  Outcome list = hubsql({"--views", TESTVIEW_DIR, "--list"});
  Outcome help = hubsql({"--help"});
  ASSERT_EQ(list.rc, 0) << list.err;
  ASSERT_EQ(help.rc, 0) << help.err;
  for (const auto& t : hub::server::analysisTables()) {
    std::string names;
    // The position is carried from one search to the next, so the heading, the column line and the
    // columns must follow in that order. After a failed search it is npos, and the later searches
    // for this table fail too.
    size_t at = list.out.find(std::string("\n") + t.name + ": ");
    EXPECT_NE(at, std::string::npos) << t.name;
    at = list.out.find("  COLUMN      TYPE     MEANING\n", at);
    EXPECT_NE(at, std::string::npos) << t.name;
    for (const auto& c : t.columns) {
      std::string name = c.name;
      // Names are padded to the 12 characters of the COLUMN heading. A longer name would make the
      // unsigned subtraction wrap around and the string constructor throw.
      std::string line = "\n  " + name + std::string(12 - name.size(), ' ') + (c.integer ? "INTEGER  " : "TEXT     ");
      at = list.out.find(line, at);  // in order
      EXPECT_NE(at, std::string::npos) << line << list.out;
      names += (names.empty() ? "" : ",") + name;
    }
    EXPECT_TRUE(std::regex_search(help.out, std::regex(std::string("\n  ") + t.name + " +\\S"))) << t.name;
    // The analysis tables need view libraries that the test view directory lacks, so they are
    // taken from the directory holding the hubsql program.
    const std::string views = std::filesystem::path(HUBSQL_PATH).parent_path().string();
    Outcome q = hubsql({"--hub", hub_, "--views", views, "--format", "csv", std::string("SELECT * FROM ") + t.name});
    EXPECT_EQ(q.rc, 0) << q.err;
    // Comparing the whole output checks the column names, their order and the absence of rows at
    // once.
    EXPECT_EQ(q.out, names + "\n") << t.name;  // the hub has no contention
  }
  EXPECT_NE(help.out.find("--tree"), std::string::npos);
}

// On a hub whose enqplex configuration is wrong every MENTRENQ query is
// abandoned (71); the index-predicate hint must come exactly for the
// statements whose predicates are neither of the two forms.
TEST_F(Hubsql, AbandonedMentrenqHintsAtPredicatesOnlyWhenTheyAreWrong) {
  // The enqplex name 'ABCDEFGHI' has 9 characters, one more than the 8 allowed, which is what
  // makes the view give up whatever the predicates are.
  std::string hub = dir_.write("bad-config.sql", R"(
INSERT INTO INODESTS VALUES ('PLX1:HUB', 'PLX1:THRU', '1000000000000000000000000000000000000000000', 'Y');
INSERT INTO MXCFSYS (AT_NODE, SYS_NAME, MON_INTVL, OPR_INTVL, STATUS, MVSVERS, ORIGINNODE, ENQPLEX)
  VALUES ('PLX1:THRU', 'SYSA', 60, 30, 'ACTIVE', 'SP7.2.4', 'SYSA:AGT', 'ABCDEFGHI');
)");
  const std::string views = std::filesystem::path(HUBSQL_PATH).parent_path().string();
  const std::string detail = "MAJORNAME = 'SYSDSN' AND MINORNAME = 'A.B' AND ENQPLEX = 'PLX1'";
  // No hint is due when REPORT = 'YES' is given without the full set of three names, or the three
  // names without REPORT = 'YES'. Both forms together count as neither. The view needs equality,
  // so LIKE and <> do not supply a value, even where they would select the same rows.
  struct Case {
    std::string where;
    bool hint;
  } cases[] = {
      {"REPORT = 'YES'", false},
      {"REPORT = 'YES' AND OWNTASKCT > 1", false},  // other columns do not matter
      {detail, false},
      {detail + " AND REPORT = 'NO'", false},
      {"MAJORNAME = 'SYSDSN' AND MINORNAME = '' AND ENQPLEX = 'PLX1'", false},  // empty is given
      {"1 = 1", true},
      {"REPORT = 'NO'", true},
      {"REPORT = 'YES' AND ENQPLEX = 'PLX1'", false},  // the report, narrowed by SQLite
      {detail + " AND REPORT = 'YES'", true},
      {"MAJORNAME = 'SYSDSN' AND MINORNAME = 'A.B'", true},
      {"MAJORNAME = 'SYSDSN' AND MINORNAME LIKE 'A%' AND ENQPLEX = 'PLX1'", true},
      {"MAJORNAME = ' SYSDSN' AND MINORNAME = 'A.B' AND ENQPLEX = 'PLX1'", true},  // leading blank: absent
      {"REPORT <> 'NO'", true},
  };
  // Both outcomes end with 71 and share this beginning, so the text after it is what tells them
  // apart.
  const std::string abandoned = "hubsql: MENTRENQ: view ENQMERGE returned 71: the view abandoned the query (71)";
  for (const Case& c : cases) {
    Outcome r = hubsql({"--hub", hub, "--views", views, "SELECT * FROM MENTRENQ WHERE " + c.where});
    EXPECT_EQ(r.rc, 1) << c.where;
    std::string expected = abandoned + (c.hint ? ": invalid index predicates \u2014 MENTRENQ needs REPORT = 'YES', or "
                                                 "MAJORNAME, MINORNAME and ENQPLEX\n"
                                               : ": Configuration Error: System 'SYSA    ' ENQPLEX name exceeds "
                                                 "8 characters (\"ABCDEFGHI                       \")\n");
    // The expected text ends with its line break, so a hint added behind the configuration error
    // on the same line would fail the case.
    EXPECT_NE(r.err.find(expected), std::string::npos) << c.where << "\n" << r.err;
  }
}

}  // namespace
}  // namespace hubsql_test
