// faults_test.cpp - the recorder when things go wrong: failing views and
// hubs, a second recorder, SIGTERM and SIGKILL, a full disk, histories of
// other versions and files that are no history.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "history_support.h"

namespace history_test {
namespace {

const Resource kA{"DATA.A", {"OWNA", 10}, {{"WAITA", 11, 50}}};
const Resource kB{"DATA.B", {"OWNB", 20}, {{"WAITC", 21, 20}}};
// What a snapshot of every table records: six summaries, report, detail, three analysis tables.
constexpr int kTables = 11;

std::string hostName() {
  char name[256] = {};
  gethostname(name, sizeof name - 1);
  return name;
}

// hubsql --record in the background, its output into dir's files.
pid_t startRecorder(const TempDir& dir, const std::vector<std::string>& args, const std::string& tag) {
  std::vector<std::string> all = {"--record", "--history", dir.path("h.db")};
  all.insert(all.end(), args.begin(), args.end());
  test_support::Launch launch;
  launch.out = launch.err = test_support::outputFile(dir.path(tag + ".err"));
  const pid_t pid = test_support::spawn(HUBSQL_PATH, all, launch);
  close(launch.err);
  return pid;
}

// Waits (at most 20 s) until the history holds `n` snapshots.
bool waitForSnapshots(const TempDir& dir, int n) {
  for (int i = 0; i < 400; ++i) {
    const std::string v = sqliteValue(dir.path("h.db"), "SELECT COUNT(*) FROM SNAPSHOTS");
    if (v != "(error)" && std::stoi(v) >= n) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return false;
}

using test_support::exitStatus;

// Every snapshot has all its tables, and each table stored holds the rows it counts.
void expectWholeSnapshots(const TempDir& dir) {
  const std::string h = dir.path("h.db");
  EXPECT_EQ(sqliteValue(h, "PRAGMA integrity_check"), "ok");
  EXPECT_EQ(sqliteValue(h,
                        "SELECT COUNT(*) FROM SNAPSHOTS s WHERE (SELECT COUNT(*) FROM SNAPSHOT_TABLES t WHERE "
                        "t.SNAPSHOT = s.SNAPSHOT) <> " +
                            std::to_string(kTables)),
            "0");
  EXPECT_EQ(sqliteValue(h,
                        "SELECT COUNT(*) FROM SNAPSHOT_TABLES t WHERE TABLENAME = 'ENQDETAIL' AND ROWSFROM = "
                        "SNAPSHOT AND ROWCOUNT <> (SELECT COUNT(*) FROM ENQDETAIL_ROWS r WHERE r.STORED = t.SNAPSHOT)"),
            "0");
}

TEST(Faults, FailedViewsAndHubsAreKeptAsFailedSnapshots) {
  TempDir dir;
  const std::string hub = dir.write("hub.sql", testHub({kA}));
  ASSERT_EQ(record(dir, {"--snapshots", "1", "--hub", hub}, kT0).rc, 0);
  // The merge view runs out of storage: the report and what reads it fail, the summaries are kept.
  Outcome o = record(dir, {"--snapshots", "1", "--hub", hub, "--storage-limit", "20000"}, kT0 + 60);
  EXPECT_EQ(o.rc, 0);
  EXPECT_NE(o.err.find("hubsql: --record: snapshot 2 of 2027-01-15T08:01:00Z is kept as failed: MENTRENQ: "),
            std::string::npos)
      << o.err;
  ASSERT_EQ(record(dir, {"--snapshots", "1", "--hub", hub}, kT0 + 120).rc, 0);
  // The hub cannot be read at all; the recorder goes on to its next snapshot.
  o = record(dir, {"--snapshots", "2", "--hub", dir.path("gone.db")}, kT0 + 180);
  EXPECT_EQ(o.rc, 0);
  EXPECT_NE(o.err.find("snapshot 5 of 2027-01-15T08:04:00Z is kept as failed"), std::string::npos) << o.err;
  ASSERT_EQ(record(dir, {"--snapshots", "1", "--hub", hub}, kT0 + 300).rc, 0);

  EXPECT_EQ(ask(dir,
                "SELECT SNAPSHOT, STATUS, MESSAGE LIKE 'MENTRENQ: %', instr(MESSAGE, 'gone.db') > 0 FROM "
                "history.SNAPSHOTS ORDER BY SNAPSHOT"),
            "1,ok,,\n2,failed,1,0\n3,ok,,\n4,failed,0,1\n5,failed,0,1\n6,ok,,\n");
  // Of snapshot 2: each failed table with the message hubsql prints, and no rows.
  EXPECT_EQ(ask(dir,
                "SELECT TABLENAME, ROWSFROM IS NULL, ROWCOUNT, instr(MESSAGE, 'view ENQMERGE returned 64') > 0 "
                "FROM history.SNAPSHOT_TABLES WHERE SNAPSHOT = 2 ORDER BY TABLENAME"),
            "ENQBLOCKERS,1,0,1\nENQCHAINS,1,0,1\nENQDETAIL,1,0,1\nENQWAITERS,1,0,1\nMENTRENQ,1,0,1\n"
            "MPLXCF,0,1,\nMPLXDAS,0,1,\nMPLXENQ,0,1,\nMPLXGRS,0,1,\nMPLXWLM,0,1,\nMPLXXCF,0,1,\n");
  EXPECT_EQ(ask(dir, "SELECT COUNT(*) FROM history.MENTRENQ_SNAP WHERE SNAPSHOT = 2"), "0\n");
  // A failed report says nothing of the episode: it went on through snapshot
  // 2; three intervals without a report (4, 5) end it at its last sight.
  EXPECT_EQ(ask(dir,
                "SELECT EPISODE, STATE, SNAPSHOTS, FIRSTSNAPSHOT, LASTSNAPSHOT, ENDED_MS / 1000 - 1800000000 "
                "FROM history.ENQEPISODES"),
            "1,closed,2,1,3,120\n2,open,1,6,6,\n");
}

TEST(Faults, ASecondRecorderIsRefusedAndSigtermFinishesTheSnapshot) {
  TempDir dir;
  pid_t first = startRecorder(dir, {"--every", "1"}, "first");
  ASSERT_TRUE(waitForSnapshots(dir, 1));
  Outcome second = record(dir, {"--snapshots", "1"});
  EXPECT_EQ(second.rc, 1);
  EXPECT_NE(second.err.find("is being recorded by process " + std::to_string(first) + " on " + hostName() + " since "),
            std::string::npos)
      << second.err;
  ASSERT_TRUE(waitForSnapshots(dir, 2));
  kill(first, SIGTERM);
  EXPECT_EQ(exitStatus(first), 0) << dir.read("first.err");
  EXPECT_EQ(sqliteValue(dir.path("h.db"), "SELECT COUNT(*) FROM HISTORY_LOCK"), "0");
  expectWholeSnapshots(dir);
  const std::string before = sqliteValue(dir.path("h.db"), "SELECT COUNT(*) FROM SNAPSHOTS");
  EXPECT_EQ(record(dir, {"--snapshots", "1"}).rc, 0);
  EXPECT_EQ(sqliteValue(dir.path("h.db"), "SELECT COUNT(*) FROM SNAPSHOTS"), std::to_string(std::stoi(before) + 1));
}

TEST(Faults, SigkillLeavesNoPartialSnapshotAndTheNextRecorderGoesOn) {
  TempDir dir;
  // A hub whose snapshot takes a while to write, so that kills land in writes.
  Outcome gen = cli_test::run(HUBGEN_PATH, {"--sysplexes", "4", "--enqplexes", "2", "--resources", "400", "--owners",
                                            "2", "--waiters", "4", "--seed", "3", "--out", dir.path("hub.db")});
  ASSERT_EQ(gen.rc, 0) << gen.err;
  ASSERT_EQ(record(dir, {"--snapshots", "1", "--hub", dir.path("hub.db")}).rc, 0);
  int killed = 0;
  for (int delayMs : {150, 450, 800, 1300}) {
    pid_t pid = startRecorder(dir, {"--every", "1", "--hub", dir.path("hub.db")}, "killed");
    std::this_thread::sleep_for(std::chrono::milliseconds(delayMs));
    kill(pid, SIGKILL);
    killed += exitStatus(pid) == 128 + SIGKILL;
  }
  EXPECT_EQ(killed, 4);
  expectWholeSnapshots(dir);
  // The lock of the killed process (of this host, and gone) is taken over.
  const std::string before = sqliteValue(dir.path("h.db"), "SELECT IFNULL(MAX(SNAPSHOT), 0) FROM SNAPSHOTS");
  Outcome next = record(dir, {"--snapshots", "1", "--hub", dir.path("hub.db")});
  EXPECT_EQ(next.rc, 0) << next.err;
  EXPECT_NE(next.err.find("hubsql: --record: " + dir.path("h.db") + ": took over the lock of process "),
            std::string::npos)
      << next.err;
  EXPECT_EQ(sqliteValue(dir.path("h.db"), "SELECT MAX(SNAPSHOT) FROM SNAPSHOTS"),
            std::to_string(std::stoi(before) + 1));
  expectWholeSnapshots(dir);
}

TEST(Faults, ServeRecordsInAThreadOfItsOwnAndStopsItWithTheServer) {
#if !defined(HUBSQL_WEB)
  GTEST_SKIP() << "hubsql was built without the web server";
#endif
  TempDir dir;
  test_support::Launch launch;
  launch.err = test_support::outputFile(dir.path("serve.err"));
  const pid_t served = test_support::spawn(
      HUBSQL_PATH, {"--serve", "0", "--record", "--every", "1", "--history", dir.path("h.db")}, launch);
  close(launch.err);
  ASSERT_TRUE(waitForSnapshots(dir, 2));
  EXPECT_NE(dir.read("serve.err").find("hubsql: serving "), std::string::npos) << dir.read("serve.err");
  kill(served, SIGTERM);
  EXPECT_EQ(exitStatus(served), 0) << dir.read("serve.err");
  EXPECT_EQ(sqliteValue(dir.path("h.db"), "SELECT COUNT(*) FROM HISTORY_LOCK"), "0");
  expectWholeSnapshots(dir);
}

TEST(Faults, AFullDiskFailsTheSnapshotKeepsTheEarlierOnesAndIsTriedAgain) {
  TempDir dir;
  ASSERT_EQ(record(dir, {"--snapshots", "1"}, kT0).rc, 0);
  const std::string pages = sqliteValue(dir.path("h.db"), "PRAGMA page_count");
  // A hub with more rows than the pages the history has left.
  const std::string bigger = dir.path("bigger.db");
  ASSERT_EQ(cli_test::run(HUBGEN_PATH,
                          {"--sysplexes", "2", "--enqplexes", "1", "--resources", "60", "--seed", "5", "--out", bigger})
                .rc,
            0);
  Outcome full = record(dir, {"--snapshots", "2", "--hub", bigger}, kT0 + 60, {"HUBSQL_HISTORY_PAGE_LIMIT=" + pages});
  EXPECT_EQ(full.rc, 1);
  const std::string message = "hubsql: --record: the snapshot of 2027-01-15T08:01:00Z was not written to " +
                              dir.path("h.db") + ": database or disk is full; the next interval tries again\n";
  EXPECT_NE(full.err.find(message), std::string::npos) << full.err;
  EXPECT_NE(full.err.find("the snapshot of 2027-01-15T08:02:00Z was not written"), std::string::npos) << full.err;
  EXPECT_EQ(ask(dir, "SELECT COUNT(*), MAX(SNAPSHOT) FROM history.SNAPSHOTS"), "1,1\n");
  expectWholeSnapshots(dir);
  // Each interval tried again (two messages above); with room again, the next snapshot is written.
  EXPECT_EQ(record(dir, {"--snapshots", "1", "--hub", bigger}, kT0 + 180).rc, 0);
  EXPECT_EQ(ask(dir, "SELECT COUNT(*), MAX(SNAPSHOT) FROM history.SNAPSHOTS"), "2,2\n");
  EXPECT_EQ(ask(dir, "SELECT COUNT(*) > 60 FROM history.ENQDETAIL_SNAP WHERE SNAPSHOT = 2"), "1\n");
}

TEST(Faults, OnlyHistoriesOfKnownVersionsAreOpened) {
  struct Case {
    const char* what;
    std::string make;  // SQL making the file; empty: a text file
    std::string message;
  };
  const Case cases[] = {
      {"text", "", "is not a history: file is not a database"},
      {"other tables", "CREATE TABLE ORDERS (ID INTEGER); INSERT INTO ORDERS VALUES (7);",
       "is not a history (it holds other tables); it is left as it is"},
      {"foreign meta",
       "CREATE TABLE HISTORY_META (NAME TEXT, VALUE TEXT); INSERT INTO HISTORY_META VALUES "
       "('format', 'ledger'), ('version', '1');",
       "is not a history (its HISTORY_META names another format); it is left as it is"},
      {"newer",
       "CREATE TABLE HISTORY_META (NAME TEXT, VALUE TEXT); INSERT INTO HISTORY_META VALUES "
       "('format', 'hubsql history'), ('version', '4');",
       "is a history of version 4, newer than this hubsql's 3; it is left as it is"},
  };
  for (const Case& c : cases) {
    TempDir dir;
    const std::string h = dir.path("h.db");
    if (c.make.empty())
      dir.write("h.db", "this is a list of names, not a database\n");
    else
      ASSERT_EQ(sqliteExec(h, c.make), "");
    const std::string before = dir.read("h.db");
    Outcome rec = record(dir, {"--snapshots", "1"});
    EXPECT_EQ(rec.rc, 1) << c.what;
    EXPECT_EQ(rec.err, "hubsql: --record: " + h + " " + c.message + "\n") << c.what;
    Outcome read = cli_test::hubsql({"--history", h, "SELECT 1"});
    EXPECT_EQ(read.rc, 1) << c.what;
    EXPECT_NE(read.err.find(c.message), std::string::npos) << c.what << ": " << read.err;
    EXPECT_EQ(dir.read("h.db"), before) << c.what << ": the file was changed";
  }
}

TEST(Faults, AnOlderHistoryIsUpgradedInPlace) {
  TempDir dir;
  ASSERT_EQ(
      sqliteExec(dir.path("h.db"), cli_test::readFile(std::string(HUB_SOURCE_DIR) + "/tests/history/history-v1.sql")),
      "");
  const std::string hub = dir.write("hub.sql", testHub({kA}));
  Outcome o = record(dir, {"--snapshots", "1", "--hub", hub}, kT0 + 60);
  ASSERT_EQ(o.rc, 0) << o.err;
  EXPECT_EQ(ask(dir, "SELECT VALUE FROM history.HISTORY_META WHERE NAME = 'version'"), "3\n");
  // The old snapshot and episode are kept, and the episode goes on with its tasks now kept too.
  EXPECT_EQ(ask(dir, "SELECT SNAPSHOT, TAKEN FROM history.SNAPSHOTS ORDER BY SNAPSHOT"),
            "1,2027-01-15T08:00:00Z\n2,2027-01-15T08:01:00Z\n");
  EXPECT_EQ(ask(dir, "SELECT EPISODE, STATE, SNAPSHOTS, SECONDS FROM history.ENQEPISODES"), "1,open,2,60\n");
  EXPECT_EQ(ask(dir, "SELECT ROLE, JOBNAME FROM history.ENQEPISODE_TASKS ORDER BY ROLE"),
            "blocker,OWNA\nholder,OWNA\n");
  EXPECT_EQ(ask(dir, "SELECT COUNT(*) FROM history.ENQRINGS"), "0\n");
}

TEST(Faults, AVersion2HistoryKeepsItsRowsWhenItsTextsAreKeptOnce) {
  TempDir dir;
  const std::string h = dir.path("h.db");
  for (const char* version : {"history-v1.sql", "history-v2.sql"})
    ASSERT_EQ(sqliteExec(h, cli_test::readFile(std::string(HUB_SOURCE_DIR) + "/tests/history/" + version)), "");
  const char* const views[] = {"SELECT * FROM history.MENTRENQ_SNAP WHERE SNAPSHOT = 1 ORDER BY SEQ",
                               "SELECT * FROM history.ENQCHAINS_SNAP WHERE SNAPSHOT = 1 ORDER BY SEQ"};
  std::vector<std::string> before;
  for (const char* sql : views) before.push_back(ask(dir, sql));
  ASSERT_NE(before[1].find("OWNA@SYST <- WAITA@SYST"), std::string::npos) << before[1];
  const std::string hub = dir.write("hub.sql", testHub({kA}));
  Outcome o = record(dir, {"--snapshots", "1", "--hub", hub}, kT0 + 60);
  ASSERT_EQ(o.rc, 0) << o.err;
  EXPECT_EQ(ask(dir, "SELECT VALUE FROM history.HISTORY_META WHERE NAME = 'version'"), "3\n");
  for (size_t i = 0; i < std::size(views); ++i) EXPECT_EQ(ask(dir, views[i]), before[i]) << views[i];
  // The same report again refers to the upgraded rows rather than storing them anew.
  EXPECT_EQ(ask(dir, "SELECT ROWSFROM FROM history.SNAPSHOT_TABLES WHERE SNAPSHOT = 2 AND TABLENAME = 'MENTRENQ'"),
            "1\n");
  // Each text once, whatever the table, row or column; the rows by their key.
  EXPECT_EQ(sqliteValue(h, "SELECT COUNT(*) FROM HISTORY_TEXTS WHERE TEXT IN ('SYST', 'DATA.A')"), "2");
  EXPECT_EQ(sqliteValue(h, "SELECT typeof(MINORNAME) FROM MENTRENQ_ROWS WHERE STORED = 1"), "integer");
  for (const char* table : {"MENTRENQ_ROWS", "ENQCHAINS_ROWS", "ENQDETAIL_ROWS"})
    EXPECT_EQ(
        sqliteValue(h, std::string("SELECT sql LIKE '%WITHOUT ROWID' FROM sqlite_master WHERE name = '") + table + "'"),
        "1")
        << table;
  EXPECT_EQ(sqliteValue(h, "SELECT COUNT(*) FROM sqlite_master WHERE name = 'SNAPSHOT_TABLES_ROWSFROM'"), "0");
}

TEST(Faults, RetentionDropsTheTextsNoRowKeepsOnceADay) {
  TempDir dir;
  const std::string h = dir.path("h.db");
  const char* const texts =
      "SELECT group_concat(TEXT) FROM (SELECT TEXT FROM HISTORY_TEXTS WHERE TEXT IN ('DATA.A', "
      "'WAITA', 'DATA.B') ORDER BY TEXT)";
  ASSERT_EQ(snapshotAt(dir, testHub({kA}), kT0).rc, 0);
  ASSERT_EQ(snapshotAt(dir, testHub({kB}), kT0 + 60).rc, 0);
  EXPECT_EQ(sqliteValue(h, texts), "DATA.A,DATA.B,WAITA");
  // With a minute kept, DATA.A's snapshot goes; its texts stay until the
  // day's first snapshot that prunes, and then go.
  struct Step {
    int64_t at;
    const char* snapshots;  // COUNT, MIN after it
    const char* texts;
  };
  for (const Step& step : {Step{kT0 + 120, "2,2\n", "DATA.A,DATA.B,WAITA"}, Step{kT0 + 86400, "1,4\n", "DATA.B"}}) {
    Outcome o = snapshotAt(dir, testHub({kB}), step.at, {"--keep", "60s"});
    ASSERT_EQ(o.rc, 0) << o.err;
    EXPECT_EQ(ask(dir, "SELECT COUNT(*), MIN(SNAPSHOT) FROM history.SNAPSHOTS"), step.snapshots);
    EXPECT_EQ(sqliteValue(h, texts), step.texts) << step.at;
  }
  EXPECT_EQ(ask(dir, "SELECT DISTINCT MINORNAME FROM history.MENTRENQ_SNAP"), "DATA.B\n");
}

}  // namespace
}  // namespace history_test
