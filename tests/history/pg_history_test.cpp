// pg_history_test.cpp - the recorder on a PostgreSQL history: the same
// hub rewritten between snapshots gives the same snapshots and episodes, row
// by row, as on an SQLite history; a second recorder is refused there too.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>

#include "history_support.h"
#include "pg_support.h"

namespace history_test {
namespace {

// Each query in both dialects' words: the same columns, in the same order.
const char* const kCompared[] = {
    "SELECT SNAPSHOT, TAKEN, TAKEN_MS, EVERY_S, STATUS FROM SNAPSHOTS ORDER BY SNAPSHOT",
    "SELECT SNAPSHOT, TABLENAME, ROWSFROM, ROWCOUNT FROM SNAPSHOT_TABLES ORDER BY SNAPSHOT, TABLENAME",
    "SELECT EPISODE, ENQPLEX, MAJORNAME, MINORNAME, STATE, FIRSTSEEN, LASTSEEN, ENDED, FIRST_MS, LAST_MS, ENDED_MS, "
    "SECONDS, FIRSTSNAPSHOT, LASTSNAPSHOT, SNAPSHOTS, PEAKWAITERS, PEAKHOLDERS, PEAKWAIT FROM ENQEPISODES ORDER BY "
    "EPISODE",
    "SELECT EPISODE, ROLE, JOBNAME, SYSNAME FROM ENQEPISODE_TASKS ORDER BY EPISODE, ROLE, JOBNAME, SYSNAME",
    "SELECT RING, ENQPLEX, TASKS, STATE, FIRST_MS, LAST_MS, ENDED_MS, SECONDS, SNAPSHOTS FROM ENQRINGS ORDER BY RING",
    "SELECT \"SNAPSHOT\", \"MINORNAME\", \"WAITTASKCT\", \"MAXWAITTM\" FROM \"MENTRENQ_SNAP\" ORDER BY 1, \"SEQ\"",
    "SELECT \"SNAPSHOT\", \"JOBNAME\", \"WAITTIME\", \"DEADLOCK\" FROM \"ENQCHAINS_SNAP\" ORDER BY 1, \"SEQ\"",
};

// The view's own columns are unquoted in its text: lower case in PostgreSQL.
std::string inPostgres(std::string sql) {
  for (const char* name : {"\"SNAPSHOT\"", "\"SEQ\""}) {
    const std::string lower = name == std::string("\"SNAPSHOT\"") ? "snapshot" : "seq";
    for (size_t at = sql.find(name); at != std::string::npos; at = sql.find(name)) sql.replace(at, strlen(name), lower);
  }
  return sql;
}

TEST(PostgresHistory, RecordsAsTheSqliteHistoryDoes) {
  hub::pgtest::Database db;
  if (!db.ok()) GTEST_SKIP() << "no PostgreSQL cluster (HUB_PG_A)";
  TempDir dir;
  recordScenario(dir, db.conninfo());
  recordScenario(dir, dir.path("h.db"));
  for (const char* sql : kCompared) EXPECT_EQ(db.rows(inPostgres(sql)), sqliteRows(dir.path("h.db"), sql)) << sql;
  // Not an empty comparison: the scenario's episodes and ring are there.
  EXPECT_EQ(db.rows("SELECT COUNT(*) FROM enqepisodes"), std::vector<std::string>{"4"});
  EXPECT_EQ(db.rows("SELECT tasks, state FROM enqrings"), std::vector<std::string>{"OWNA@SYST WAITA@SYST|closed"});
  EXPECT_EQ(db.rows("SELECT value FROM history_meta WHERE name = 'version'"), std::vector<std::string>{"3"});
}

// The README's recipes, at the scenario's times (it runs from 08:00 UTC).
std::vector<std::string> readmeRecipes() {
  std::ifstream in(std::string(HUB_SOURCE_DIR) + "/README.md");
  std::stringstream text;
  text << in.rdbuf();
  const std::string all = text.str();
  const size_t from = all.find("-- How long each resource"), to = all.find("```", from);
  std::vector<std::string> out;
  if (from == std::string::npos || to == std::string::npos) return out;
  std::string block = all.substr(from, to - from);
  for (auto [was, now] :
       {std::pair{"'2027-01-15T03:10:00Z'", "'2027-01-15T08:05:00Z'"}, std::pair{"'06:00:00'", "'09:00:00'"}})
    if (size_t at = block.find(was); at != std::string::npos) block.replace(at, strlen(was), now);
  for (size_t at = 0, end; (end = block.find(";\n", at)) != std::string::npos; at = end + 2)
    out.push_back(block.substr(at, end - at));
  return out;
}

// hubsql --history beside the scenario's last hub, as CSV with the header.
Outcome askBeside(const TempDir& dir, const std::string& history, const std::string& sql) {
  return cli_test::hubsql({"--hub", dir.path("hub.sql"), "--history", history, "--format", "csv", sql});
}

TEST(PostgresHistory, IsAskedBesideTheHubAsAnSqliteHistoryIs) {
  hub::pgtest::Database db;
  if (!db.ok()) GTEST_SKIP() << "no PostgreSQL cluster (HUB_PG_A)";
  TempDir dir;
  recordScenario(dir, db.conninfo());
  recordScenario(dir, dir.path("h.db"));
  std::vector<std::string> queries = readmeRecipes();
  ASSERT_EQ(queries.size(), 4u);
  // Every documented table by its documented name and columns, and the
  // constraints asked of PostgreSQL (by snapshot, time, text; a text where
  // an integer is stored, which SQLite compares as a number).
  queries.insert(
      queries.end(),
      {
          "SELECT * FROM history.ENQEPISODES ORDER BY EPISODE",
          "SELECT * FROM history.ENQEPISODE_TASKS ORDER BY 1, 2, 3, 4",
          "SELECT * FROM history.ENQRINGS ORDER BY RING",
          "SELECT * FROM history.SNAPSHOT_TABLES ORDER BY SNAPSHOT, TABLENAME",
          "SELECT * FROM history.HISTORY_META ORDER BY NAME",
          "SELECT SNAPSHOT, TAKEN, TAKEN_MS, EVERY_S, STATUS FROM history.SNAPSHOTS WHERE TAKEN_MS BETWEEN "
          "1800000060000 AND 1800000540000 ORDER BY SNAPSHOT",
          "SELECT * FROM history.ENQDETAIL_SNAP WHERE SNAPSHOT = 6 AND MINORNAME = 'DATA.B' ORDER BY SEQ",
          "SELECT * FROM history.MENTRENQ_SNAP WHERE SNAPSHOT = '3' ORDER BY SEQ",
          "SELECT * FROM history.ENQCHAINS_SNAP WHERE SNAPSHOT > 5 ORDER BY SNAPSHOT, SEQ",
          "SELECT TABLENAME, COUNT(*) FROM history.SNAPSHOT_TABLES t JOIN history.SNAPSHOTS s USING (SNAPSHOT) "
          "WHERE s.TAKEN_MS >= 1800000600000 GROUP BY 1 ORDER BY 1",
      });
  for (const std::string& sql : queries) {
    SCOPED_TRACE(sql);
    const Outcome pg = askBeside(dir, db.conninfo(), sql), lite = askBeside(dir, dir.path("h.db"), sql);
    ASSERT_EQ(pg.rc, 0) << pg.err;
    ASSERT_EQ(lite.rc, 0) << lite.err;
    EXPECT_EQ(pg.out, lite.out);
    EXPECT_GT(std::count(lite.out.begin(), lite.out.end(), '\n'), 1) << "rows beyond the header";
  }
  // Read-only there too, and nothing was changed.
  const Outcome changed = askBeside(dir, db.conninfo(), "DELETE FROM history.ENQEPISODES");
  EXPECT_EQ(changed.rc, 1);
  EXPECT_NE(changed.err, "");
  EXPECT_EQ(db.rows("SELECT COUNT(*) FROM enqepisodes"), std::vector<std::string>{"4"});
}

TEST(PostgresHistory, ASecondRecorderIsRefused) {
  hub::pgtest::Database db;
  if (!db.ok()) GTEST_SKIP() << "no PostgreSQL cluster (HUB_PG_A)";
  const pid_t first =
      test_support::spawn(HUBSQL_PATH, {"-q", "--record", "--every", "1", "--history", db.conninfo()}, {});
  bool recording = false;
  for (int i = 0; i < 200 && !recording; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    auto rows = db.rows("SELECT COUNT(*) FROM information_schema.tables WHERE table_name = 'snapshots'");
    if (rows == std::vector<std::string>{"1"}) recording = db.rows("SELECT COUNT(*) > 0 FROM snapshots")[0] == "t";
  }
  ASSERT_TRUE(recording);
  Outcome second = cli_test::run(HUBSQL_PATH, {"--record", "--snapshots", "1", "--history", db.conninfo()});
  EXPECT_EQ(second.rc, 1);
  EXPECT_NE(second.err.find("is being recorded by process " + std::to_string(first)), std::string::npos) << second.err;
  kill(first, SIGTERM);
  EXPECT_EQ(test_support::exitStatus(first), 0);
  EXPECT_EQ(db.rows("SELECT COUNT(*) FROM history_lock"), std::vector<std::string>{"0"});
}

}  // namespace
}  // namespace history_test
