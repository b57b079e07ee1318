// history_test.cpp - the recorder over a hub that changes between
// snapshots: the snapshots, the stored tables and the episodes, row by row.
#include <gtest/gtest.h>

#include "history_support.h"

namespace history_test {
namespace {

class Recorded : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = new TempDir;
    recordScenario(*dir_, dir_->path("h.db"));
  }
  static void TearDownTestSuite() { delete dir_; }
  static TempDir* dir_;
};
TempDir* Recorded::dir_ = nullptr;

TEST_F(Recorded, EverySnapshotIsKeptAsTaken) {
  EXPECT_EQ(ask(*dir_,
                "SELECT SNAPSHOT, TAKEN, TAKEN_MS / 1000 - 1800000000, EVERY_S, STATUS, MESSAGE IS NULL, "
                "DURATION_MS >= 0 FROM history.SNAPSHOTS ORDER BY SNAPSHOT"),
            "1,2027-01-15T08:00:00Z,0,60,ok,1,1\n"
            "2,2027-01-15T08:01:00Z,60,60,ok,1,1\n"
            "3,2027-01-15T08:02:00Z,120,60,ok,1,1\n"
            "4,2027-01-15T08:03:00Z,180,60,ok,1,1\n"
            "5,2027-01-15T08:09:00Z,540,60,ok,1,1\n"
            "6,2027-01-15T08:10:00Z,600,60,ok,1,1\n"
            "7,2027-01-15T08:11:00Z,660,60,ok,1,1\n"
            "8,2027-01-15T08:12:00Z,720,60,ok,1,1\n"
            "9,2027-01-15T08:11:30Z,690,60,ok,1,1\n");
}

TEST_F(Recorded, TheReportOfEachSnapshotReadsBack) {
  EXPECT_EQ(ask(*dir_,
                "SELECT SNAPSHOT, MINORNAME, OWNTASKCT, WAITTASKCT, MAXWAITTM FROM history.MENTRENQ_SNAP "
                "WHERE SNAPSHOT <= 4 ORDER BY SNAPSHOT, SEQ"),
            "2,DATA.A,1,1,50\n"
            "3,DATA.A,1,2,110\n"
            "3,DATA.B,1,1,20\n"
            "4,DATA.B,1,1,20\n");
  // The detail rows and the analysis of one snapshot, as the live tables gave them.
  EXPECT_EQ(ask(*dir_,
                "SELECT MINORNAME, OWNINGAS, WAITINGAS, WAITTIME, TRUEOWNER FROM history.ENQDETAIL_SNAP "
                "WHERE SNAPSHOT = 3 ORDER BY SEQ"),
            "DATA.A,OWNA,,0,128\nDATA.A,,WAITA,110,64\nDATA.A,,WAITB,30,64\nDATA.B,OWNB,,0,128\nDATA.B,,WAITC,20,64\n");
  EXPECT_EQ(
      ask(*dir_, "SELECT JOBNAME, WAITTIME, BLOCKER FROM history.ENQWAITERS_SNAP WHERE SNAPSHOT = 3 ORDER BY SEQ"),
      "WAITA,110,OWNA\nWAITB,30,OWNA\nWAITC,20,OWNB\n");
  // Snapshot 9 saw what 8 did: it refers to 8's rows rather than storing them again.
  EXPECT_EQ(ask(*dir_,
                "SELECT SNAPSHOT, ROWSFROM, ROWCOUNT FROM history.SNAPSHOT_TABLES "
                "WHERE TABLENAME = 'ENQDETAIL' AND SNAPSHOT >= 8 ORDER BY SNAPSHOT"),
            "8,8,2\n9,8,2\n");
  EXPECT_EQ(ask(*dir_, "SELECT COUNT(*) FROM history.ENQDETAIL_ROWS WHERE STORED = 9"), "0\n");
  EXPECT_EQ(ask(*dir_, "SELECT COUNT(*) FROM history.ENQDETAIL_SNAP WHERE SNAPSHOT = 9"), "2\n");
}

TEST_F(Recorded, EpisodesOpenGrowCloseAndEndAtAGap) {
  // first and last sight and end, in seconds after the first snapshot
  EXPECT_EQ(ask(*dir_,
                "SELECT EPISODE, MINORNAME, STATE, FIRST_MS / 1000 - 1800000000, LAST_MS / 1000 - 1800000000, "
                "ENDED_MS / 1000 - 1800000000, SECONDS, FIRSTSNAPSHOT, LASTSNAPSHOT, SNAPSHOTS, PEAKWAITERS, "
                "PEAKHOLDERS, PEAKWAIT FROM history.ENQEPISODES ORDER BY EPISODE"),
            // DATA.A: seen in 2 and 3, gone in 4
            "1,DATA.A,closed,60,120,180,60,2,3,2,2,1,110\n"
            // DATA.B: seen in 3 and 4, then the recorder was away: ended at its last sight
            "2,DATA.B,closed,120,180,180,60,3,4,2,1,1,20\n"
            // again from 5 on; the snapshot of 9, taken before 8, leaves its last sight at 8
            "3,DATA.B,open,540,720,,180,5,9,5,1,1,440\n"
            // DATA.A again while deadlocked
            "4,DATA.A,closed,600,660,720,60,6,7,2,1,1,90\n");
  EXPECT_EQ(ask(*dir_, "SELECT FIRSTSEEN, LASTSEEN, ENDED FROM history.ENQEPISODES WHERE EPISODE IN (1, 2)"),
            "2027-01-15T08:01:00Z,2027-01-15T08:02:00Z,2027-01-15T08:03:00Z\n"
            "2027-01-15T08:02:00Z,2027-01-15T08:03:00Z,2027-01-15T08:03:00Z\n");
  EXPECT_EQ(ask(*dir_,
                "SELECT EPISODE, ROLE, JOBNAME, SYSNAME FROM history.ENQEPISODE_TASKS "
                "WHERE EPISODE IN (1, 3) ORDER BY EPISODE, ROLE, JOBNAME"),
            "1,blocker,OWNA,SYST\n1,holder,OWNA,SYST\n"
            "3,blocker,OWNB,SYST\n3,blocker,WAITA,SYST\n3,holder,OWNB,SYST\n3,holder,WAITA,SYST\n");
}

TEST_F(Recorded, ADeadlockRingIsAnEpisodeOfItsOwn) {
  EXPECT_EQ(ask(*dir_,
                "SELECT RING, ENQPLEX, TASKS, STATE, FIRST_MS / 1000 - 1800000000, LAST_MS / 1000 - 1800000000, "
                "ENDED_MS / 1000 - 1800000000, SECONDS, SNAPSHOTS FROM history.ENQRINGS"),
            "1,PLEXT,OWNA@SYST WAITA@SYST,closed,600,660,720,60,2\n");
}

TEST_F(Recorded, TheHistoryJoinsTheLiveHub) {
  // How long each resource of today's report has been contended.
  const std::string sql =
      "SELECT r.MINORNAME, e.STATE, e.FIRSTSEEN FROM MENTRENQ r CROSS JOIN history.ENQEPISODES e ON e.ENQPLEX = "
      "r.ENQPLEX AND e.MAJORNAME = r.MAJORNAME AND e.MINORNAME = r.MINORNAME AND e.STATE = 'open' WHERE r.REPORT = "
      "'YES'";
  Outcome o = cli_test::hubsql(
      {"--hub", dir_->path("hub.sql"), "--history", dir_->path("h.db"), "--format", "csv", "--no-header", sql});
  EXPECT_EQ(o.rc, 0) << o.err;
  EXPECT_EQ(o.out, "DATA.B,open,2027-01-15T08:09:00Z\n");
}

TEST(History, IsReadOnlyBesideTheHub) {
  const Resource kA{"DATA.A", {"OWNA", 10}, {{"WAITA", 11, 50}}};
  TempDir dir;
  ASSERT_EQ(snapshotAt(dir, testHub({kA}), kT0).rc, 0);
  Outcome o = cli_test::hubsql({"--history", dir.path("h.db"), "DELETE FROM history.SNAPSHOTS"});
  EXPECT_EQ(o.rc, 1);
  EXPECT_NE(o.err.find("readonly"), std::string::npos) << o.err;
  EXPECT_EQ(ask(dir, "SELECT COUNT(*) FROM history.SNAPSHOTS"), "1\n");
}

TEST(History, RetentionPrunesSnapshotsRowsAndEndedEpisodes) {
  const Resource kA{"DATA.A", {"OWNA", 10}, {{"WAITA", 11, 50}}};
  TempDir dir;
  // DATA.A contended for two snapshots, then DATA.B for ten; a 5 minute keep.
  for (int i = 0; i < 12; ++i) {
    Outcome o = snapshotAt(dir, testHub({i < 2 ? kA : Resource{"DATA.B", {"OWNB", 20}, {{"WAITC", 21, 20 + i}}}}),
                           kT0 + 60 * i, {"--keep", "5m"});
    ASSERT_EQ(o.rc, 0) << o.err;
  }
  // The last is at 660 s: what was taken before 360 s is gone.
  EXPECT_EQ(ask(dir, "SELECT MIN(SNAPSHOT), MAX(SNAPSHOT), COUNT(*) FROM history.SNAPSHOTS"), "7,12,6\n");
  EXPECT_EQ(ask(dir, "SELECT COUNT(*) FROM history.SNAPSHOT_TABLES WHERE SNAPSHOT < 7"), "0\n");
  EXPECT_EQ(ask(dir, "SELECT MIN(STORED), COUNT(DISTINCT STORED) FROM history.MENTRENQ_ROWS"), "7,6\n");
  // DATA.A's episode ended at 120 s and went; DATA.B's is open and stays,
  // its first sight kept though that snapshot is gone.
  EXPECT_EQ(ask(dir, "SELECT MINORNAME, STATE, FIRST_MS / 1000 - 1800000000 FROM history.ENQEPISODES"),
            "DATA.B,open,120\n");
  EXPECT_EQ(ask(dir, "SELECT COUNT(*) FROM history.ENQEPISODE_TASKS WHERE EPISODE = 1"), "0\n");
  // A table that never changed keeps the rows its remaining snapshots refer to.
  EXPECT_EQ(ask(dir, "SELECT COUNT(*) FROM history.MPLXENQ_SNAP WHERE SNAPSHOT = 12"), "1\n");
}

TEST(History, DurationsAndOptionsAreChecked) {
  struct Case {
    std::vector<std::string> args;
    std::string message;
  };
  const Case cases[] = {
      {{"--record", "--history", "h.db", "--keep", "7w"}, "--keep: '7w' is not a duration"},
      {{"--record", "--history", "h.db", "--keep", "0"}, "--keep: '0' is not a duration"},
      {{"--record"}, "--record requires --history"},
      {{"--every", "5", "--history", "h.db"}, "--every requires --record"},
      {{"--record", "--history", "h.db", "SELECT 1"}, "excludes"},
  };
  for (const Case& c : cases) {
    Outcome o = cli_test::hubsql(c.args);
    EXPECT_EQ(o.rc, 2) << c.args.back();
    EXPECT_NE(o.err.find(c.message), std::string::npos) << o.err;
  }
}

}  // namespace
}  // namespace history_test
