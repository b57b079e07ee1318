// execute_test.cpp - translated statements run on a hub database made from
// hub/schema.sql: row order, CHAR comparison, LIKE, hex literals, AT on a
// join, and the views' own statements.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dialect.h"
#include "fixture_rows.h"
#include "test_schema.h"
#include "view_statements.h"

namespace hub::dialect::test {
namespace {

using Rows = std::vector<std::string>;

const std::string& kHub1 = kNode32;

class Execute : public testing::Test {
 protected:
  void SetUp() override { hub_.exec(kFixtureRows); }

  HubDatabase hub_;
};

TEST_F(Execute, NodeStatementsSelectOnlineNodesByAffinityInHubOrder) {
  Rows plexHubs = {"PH1|PLEXHUB1:HUB", "PH3 |PLEXHUB3:HUB"};  // PH2 offline, P7 one zero short
  EXPECT_EQ(hub_.query(kNodeSummary), plexHubs);
  EXPECT_EQ(hub_.query(kNodeWlm), plexHubs);
  EXPECT_EQ(hub_.query(fill(kNodePlexHubTemplate, "10000000")), plexHubs);
  EXPECT_EQ(hub_.query(kNodeW), Rows{"SYSA|SYSA:HUB"}) << "W is upper case only";
}

TEST_F(Execute, TopEntryKeepsTiesInHubOrderAndSeesOnlyItsNode) {
  EXPECT_EQ(hub_.query(fill(kTopCf, kHub1)),
            (Rows{"PH1|S2|CF1|9|10", "PH1|S3|CF2|9|10", "PH1|S1|CF1|5|10", "PH1|S4|CF2|1|10"}));
  EXPECT_EQ(hub_.query("SELECT MCFSTRCT.STRUCTNAME FROM RZ4.MCFSTRCT AT (\"PLEXHUB1:HUB\") "
                       "ORDER BY MCFSTRCT.CFSYSTEM DESC, MCFSTRCT.PRBLMUSERS"),
            (Rows{"S4", "S3", "S1", "S2"}));
  EXPECT_EQ(hub_.query("SELECT MCFSTRCT.STRUCTNAME FROM RZ4.MCFSTRCT AT (\"NOBODY\")"), Rows{});
}

TEST_F(Execute, WithoutAtAnAgentTableGivesEveryNodesRowsInHubOrder) {
  EXPECT_EQ(hub_.query("SELECT MCFSTRCT.STRUCTNAME FROM RZ4.MCFSTRCT"), (Rows{"S1", "S2", "X", "S3", "S4"}));
}

TEST_F(Execute, HexLiteralSelectsPeriodOne) {
  EXPECT_EQ(hub_.query(fill(kWlm, kHub1)),
            (Rows{"PH1|STC|300|1|G|1|1|1", "PH1|TSO|300|1|G|1|1|1", "PH1|ONLINE|150|1|G|1|1|1"}));
}

TEST_F(Execute, MxcfsysWithoutOrderByInHubOrder) {
  EXPECT_EQ(hub_.query(fill(kMxcfsys, kHub1)),
            (Rows{"SYSB|60|60|ACTIVE|V2|PH1|PLEXA", "SYSA|60|60|ACTIVE|V2|PH1|PLEXA"}));
}

TEST_F(Execute, MglblenqWithAndWithoutWhereClause) {
  std::string head = std::string(kMglblenqSelect) + std::string(kMglblenqFrom) + fill(kMglblenqAt, kHub1);
  Rows all = hub_.query(head + ";");
  ASSERT_EQ(all.size(), 3u);
  EXPECT_EQ(all[0].substr(0, 20), "SYSDSN|SYS1.LINKLIB|");
  // Values as the views store them: the major name padded to 8, quotes doubled.
  Rows one = hub_.query(head + "WHERE MGLBLENQ.MAJORNAME = 'O''NEIL ' AND MGLBLENQ.MINORNAME = 'A''''B';");
  ASSERT_EQ(one.size(), 1u);
  EXPECT_EQ(one[0].substr(0, 17), "O'NEIL|A''B|NULL|");
}

TEST_F(Execute, PhaseTwoJoinSeesTheNodesRowsOfBothTablesInFirstThenSecondOrder) {
  std::string text = fill(kEnqStuffPrefix, kHub1) +
                     "( ENQ_RESRC.MAJOR_NAME = 'SYSDSN  ' AND ENQ_RESRC.MINOR_NAME = 'SYS1.LINKLIB' ) OR " +
                     "( ENQ_RESRC.MAJOR_NAME = 'O''K    ' AND ENQ_RESRC.MINOR_NAME = 'IT''S' ) " +
                     std::string(kEnqStuffClose);
  Translation tr;
  Rows rows = hub_.query(text, &tr);
  std::vector<std::string> got;
  for (const std::string& r : rows) got.push_back(r.substr(0, r.find("|NULL")));
  EXPECT_EQ(got, (Rows{"SYSDSN|SYS1.LINKLIB|0|JOB1A", "SYSDSN|SYS1.LINKLIB|1|JOB1B", "O'K|IT'S|1|JOB2A",
                       "O'K|IT'S|0|JOB2B"}));
  ASSERT_EQ(tr.options.size(), 1u);
  EXPECT_EQ(tr.options[0].name, "REQ_TYPE");
  EXPECT_EQ(tr.options[0].value, "GENQ");
  EXPECT_EQ(tr.options[0].number, 4);
}

TEST_F(Execute, CharComparisonsIgnoreTrailingBlanksOnBothSides) {
  const char* base = "SELECT INODESTS.NODE FROM Q9SRV.INODESTS WHERE ";
  struct {
    const char* where;
    Rows rows;
  } cases[] = {
      {"INODESTS.NODE = 'PH3'", {"PH3 "}},
      {"INODESTS.NODE = \"PH1    \"", {"PH1"}},
      {"'PH1   ' = INODESTS.NODE", {"PH1"}},
      {"SUBSTR(INODESTS.AFFINITIES, 1, 3) = '100  ' AND INODESTS.Q9ONLINE = 'Y'", {"PH1", "PH3 ", "P7"}},
      // beyond the end of the value: blanks, as CHAR
      {"SUBSTR(INODESTS.NODE, 4, 1) = ' '", {"PH1", "PH2", "PH3 ", "P7", "A1x", "B%_", "BXY"}},
      {"INODESTS.NODE = 'ph1'", {}},  // case matters
      {"INODESTS.NODE > 'SYSA' AND INODESTS.NODE <> 'sysb'", {}},
      {"INODESTS.NODE >= 'SYSA' AND INODESTS.NODE < 'SYSB'", {"SYSA"}},
  };
  for (const auto& c : cases) EXPECT_EQ(hub_.query(std::string(base) + c.where), c.rows) << c.where;
}

TEST_F(Execute, LikeIsGlobWithOnlyStarSpecial) {
  const char* base = "SELECT INODESTS.NODE FROM Q9SRV.INODESTS WHERE INODESTS.NODE LIKE ";
  struct {
    const char* pattern;
    Rows rows;
  } cases[] = {
      {"'A[1]?*'", {"A[1]?"}},  // brackets and ? match themselves
      {"'A[1]?'", {"A[1]?"}},
      {"'A?*'", {}},
      {"'B%_'", {"B%_"}},  // % and _ match themselves
      {"'B%*'", {"B%_"}},
      {"'PH3'", {"PH3 "}},  // trailing blanks not significant
      {"'PH3*'", {"PH3 "}},
      {"'PH3 *'", {}},  // not even before a *
      {"'*H*'", {"PH1", "PH2", "PH3 "}},
      {"'s*'", {"sysb"}},  // case-sensitive
      {"'*'", {"PH1", "PH2", "SYSA", "PH3 ", "sysb", "P7", "A[1]?", "A1x", "B%_", "BXY"}},
  };
  for (const auto& c : cases) EXPECT_EQ(hub_.query(std::string(base) + c.pattern), c.rows) << c.pattern;
}

TEST_F(Execute, OrAndParenthesesAndTheOption) {
  EXPECT_EQ(hub_.query("SELECT INODESTS.NODE FROM Q9SRV.INODESTS WHERE (INODESTS.NODE = 'PH1' OR "
                       "INODESTS.NODE = 'PH2') AND INODESTS.Q9ONLINE = 'Y'"),
            Rows{"PH1"});
  EXPECT_EQ(hub_.query("SELECT INODESTS.NODE FROM Q9SRV.INODESTS WHERE INODESTS.NODE = 'PH1' OR "
                       "INODESTS.NODE = 'PH2' AND INODESTS.Q9ONLINE = 'Y'"),
            Rows{"PH1"});
  EXPECT_EQ(hub_.query("SELECT INODESTS.NODE FROM Q9SRV.INODESTS WHERE INODESTS.Q9ONLINE = 'N' AND "
                       "SYSTEM.PARMA(\"A\", \"B\", 0)"),
            (Rows{"PH2", "A[1]?", "A1x", "B%_", "BXY"}));
}

// Every statement the views send prepares and runs on the real schema, with
// the one node parameter bound and the select list's width of row.
TEST_F(Execute, EveryViewStatementRuns) {
  for (const ViewCase& c : viewCases()) {
    SCOPED_TRACE(c.name);
    Translation tr;
    hub_.query(c.text, &tr);  // fails the test on any error
    EXPECT_EQ(tr.columns.size(), c.columns.size());
  }
}

TEST_F(Execute, AtOnTheHubsOwnTableRestrictsNothing) {
  EXPECT_EQ(hub_.query("SELECT INODESTS.NODE FROM Q9SRV.INODESTS AT (\"PLEXHUB1:HUB\") WHERE INODESTS.THRUNODE LIKE "
                       "'PLEXHUB*'"),
            (Rows{"PH1", "PH2", "PH3 "}));
}

}  // namespace
}  // namespace hub::dialect::test

namespace hub::dialect::test {
namespace {

// The plan SQLite makes for a translated statement, one line per step.
std::vector<std::string> queryPlan(const HubDatabase& hub, const Translation& tr) {
  std::vector<std::string> lines;
  sqlite3_stmt* s = nullptr;
  std::string sql = "EXPLAIN QUERY PLAN " + tr.sql;
  EXPECT_EQ(sqlite3_prepare_v2(hub.db(), sql.c_str(), -1, &s, nullptr), SQLITE_OK) << sqlite3_errmsg(hub.db());
  while (s && sqlite3_step(s) == SQLITE_ROW) lines.push_back(reinterpret_cast<const char*>(sqlite3_column_text(s, 3)));
  sqlite3_finalize(s);
  return lines;
}

// Every statement a view sends AT a node reads its agent tables through an
// index on AT_NODE (no table is scanned whole), and the list of resources
// of phase II is looked up through the resource index, pair by pair.
TEST(Plans, ViewStatementsReadTheirNodesRowsThroughIndexes) {
  HubDatabase hub;
  for (const ViewCase& c : viewCases()) {
    if (!c.node) continue;
    Translation tr;
    ASSERT_FALSE(translate(c.text, hub, &tr)) << c.name;
    std::vector<std::string> plan = queryPlan(hub, tr);
    std::string all;
    for (const std::string& line : plan) all += line + "\n";
    for (const std::string& line : plan) {
      EXPECT_FALSE(line.rfind("SCAN t", 0) == 0) << c.name << " scans a table:\n" << all;
    }
    EXPECT_NE(all.find("AT_NODE=?"), std::string::npos) << c.name << ":\n" << all;
    if (std::string(c.name).find("ENQ_RESRC") != std::string::npos) {
      EXPECT_NE(all.find("(AT_NODE=? AND MAJOR_NAME=? AND MINOR_NAME=?)"), std::string::npos) << all;
    }
  }
}

}  // namespace
}  // namespace hub::dialect::test
