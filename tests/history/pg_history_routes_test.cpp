// The page's history routes over a PostgreSQL history answer as they do over
// an SQLite history of the same snapshots.
#include <gtest/gtest.h>

#include "history_support.h"
#include "pg_support.h"
#include "served.h"

namespace history_test {
namespace {

// Each route of the page, at the scenario's snapshots: the deadlock's (6),
// one with DATA.B's detail rows (5), the latest, and windows of time.
// Each route of the page at the scenario's snapshots, and a text its answer
// holds there (no comparison of empty answers).
struct Route {
  const char* path;
  const char* holds;
};
const Route kRoutes[] = {
    {"/api/history/snapshots?hours=1", "2027-01-15T08:11:30Z"},
    {"/api/history/series?table=MPLXENQ&column=MAXWAITTM&hours=24", "PLEXT"},
    {"/api/history/episodes?hours=24", "OWNA@SYST WAITA@SYST"},
    {"/api/history/durations?snapshot=3", "DATA.A"},
    {"/api/history/durations", "DATA.B"},
    {"/api/history/overview?snapshot=2", "MPLXWLM"},
    {"/api/history/report?snapshot=3", "DATA.A"},
    {"/api/history/report", "DATA.B"},
    {"/api/history/detail?snapshot=5&enqplex=PLEXT&major=SYSDSN&minor=DATA.B", "WAITC"},
    {"/api/history/graph?snapshot=6", "OWNA"},
    {"/api/history/report?snapshot=999", "rows"},
};

TEST(PostgresHistoryRoutes, AnswerAsOverAnSqliteHistory) {
  hub::pgtest::Database db;
  if (!db.ok()) GTEST_SKIP() << "no PostgreSQL cluster (HUB_PG_A)";
  TempDir dir;
  recordScenario(dir, db.conninfo());
  recordScenario(dir, dir.path("h.db"));
  web_test::Served pg({"--hub", dir.path("hub.sql"), "--history", db.conninfo()});
  web_test::Served lite({"--hub", dir.path("hub.sql"), "--history", dir.path("h.db")});
  for (const Route& route : kRoutes) {
    SCOPED_TRACE(route.path);
    const web_test::Reply a = web_test::get(pg.port(), route.path), b = web_test::get(lite.port(), route.path);
    EXPECT_EQ(b.status, 200) << b.text;
    EXPECT_EQ(a.status, b.status) << a.text;
    EXPECT_EQ(a.body, b.body);
    EXPECT_NE(b.text.find(route.holds), std::string::npos) << b.text;
  }
  EXPECT_EQ(pg.stop(), 0);
  EXPECT_EQ(lite.stop(), 0);
}

}  // namespace
}  // namespace history_test
