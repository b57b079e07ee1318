// pg_history_test.cpp - the recorder on a PostgreSQL history: the same
// hub rewritten between snapshots gives the same snapshots and episodes, row
// by row, as on an SQLite history; a second recorder is refused there too.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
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
  EXPECT_EQ(db.rows("SELECT value FROM history_meta WHERE name = 'version'"), std::vector<std::string>{"2"});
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
