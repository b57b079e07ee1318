// evolve_test.cpp - hubgen --evolve as the history sees it: a snapshot after
// each step shows contention appear, grow, move and end, and a deadlock form
// and break; the same seed gives the same steps.
#include <gtest/gtest.h>

#include <filesystem>

#include "history_support.h"

namespace history_test {
namespace {

// The hub after `steps` steps of seed `seed` from the base hub.
std::string evolved(const TempDir& dir, int steps, int seed) {
  const std::string hub = dir.path("step.db");
  // Each call starts again from the untouched base.db, because hubgen rewrites its --out file in
  // place. Overwriting step.db lets one test call this many times without the steps of one call
  // adding to those of the last.
  std::filesystem::copy_file(dir.path("base.db"), hub, std::filesystem::copy_options::overwrite_existing);
  Outcome o = cli_test::run(
      HUBGEN_PATH, {"--evolve", "0", "--steps", std::to_string(steps), "--seed", std::to_string(seed), "--out", hub});
  // EXPECT rather than ASSERT: a fatal assertion returns without a value, which a function
  // returning a string cannot do.
  EXPECT_EQ(o.rc, 0) << o.err;
  EXPECT_EQ(o.err, "hubgen: " + hub + ": " + std::to_string(steps) + " steps\n");
  return hub;
}

std::string enqueues(const std::string& hub) {
  // The exit code is dropped, so a caller must check the text itself before trusting a comparison.
  return cli_test::hubsql({"--hub", hub, "--format", "csv", "SELECT * FROM MGLBLENQ"}).out;
}

TEST(Evolve, ContentionComesGrowsMovesAndGoesAndADeadlockFormsAndBreaks) {
  TempDir dir;
  ASSERT_EQ(cli_test::run(HUBGEN_PATH, {"--sysplexes", "3", "--enqplexes", "3", "--resources", "1", "--seed", "2",
                                        "--out", dir.path("base.db")})
                .rc,
            0);
  // Snapshot 7 sees the base after 7 steps made in one run, not snapshot 6's file stepped once
  // more. The thirty hubs form one continuous story only as long as a longer run with seed 4
  // begins with the steps of a shorter one.
  for (int step = 1; step <= 30; ++step) {
    Outcome o = record(dir, {"--snapshots", "1", "--hub", evolved(dir, step, 4)}, kT0 + 60 * step);
    ASSERT_EQ(o.rc, 0) << o.err;
  }
  EXPECT_EQ(ask(dir, "SELECT COUNT(*) FROM history.SNAPSHOTS WHERE STATUS = 'ok'"), "30\n");
  // Each of these counts is at least one.
  EXPECT_EQ(ask(dir,
                "SELECT COUNT(*) > 1, SUM(STATE = 'closed') > 0, SUM(PEAKWAITERS > 1) > 0, "
                "SUM(SNAPSHOTS > 2) > 0 FROM history.ENQEPISODES"),
            "1,1,1,1\n");
  // The move must happen within one episode: its holder rows name at least two systems.
  EXPECT_EQ(ask(dir,
                "SELECT COUNT(*) > 0 FROM (SELECT EPISODE FROM history.ENQEPISODE_TASKS WHERE ROLE = 'holder' "
                "GROUP BY EPISODE HAVING COUNT(DISTINCT SYSNAME) > 1)"),
            "1\n");
  // MIN asks this of every ring: one seen in a single snapshot fails the test.
  EXPECT_EQ(ask(dir, "SELECT COUNT(*) > 0, SUM(STATE = 'closed') > 0, MIN(SNAPSHOTS) > 1 FROM history.ENQRINGS"),
            "1,1,1\n");
  // Contention moves between sysplexes too: more than one enqplex had some.
  EXPECT_EQ(ask(dir, "SELECT COUNT(DISTINCT ENQPLEX) > 1 FROM history.ENQEPISODES"), "1\n");
}

TEST(Evolve, TheSameSeedGivesTheSameSteps) {
  TempDir dir;
  ASSERT_EQ(cli_test::run(HUBGEN_PATH, {"--sysplexes", "2", "--enqplexes", "1", "--resources", "1", "--seed", "2",
                                        "--out", dir.path("base.db")})
                .rc,
            0);
  const std::string first = enqueues(evolved(dir, 12, 7));
  // Two empty outputs would compare equal below, so a generated name must be there first.
  EXPECT_NE(first.find("PROD.DATA."), std::string::npos) << first;
  EXPECT_EQ(enqueues(evolved(dir, 12, 7)), first);
  // Without this, a generator that ignored its seed would pass.
  EXPECT_NE(enqueues(evolved(dir, 12, 8)), first);
}

TEST(Evolve, NeedsAnSqliteHubFile) {
  TempDir dir;
  const std::string script = dir.write("hub.sql", testHub({}));
  struct Case {
    std::vector<std::string> args;
    std::string message;
  };
  // Messages are matched as substrings, so the second case can stop short of the full text.
  const Case cases[] = {
      {{"--evolve", "1"}, "hubgen: --evolve rewrites an SQLite hub file: give it --out FILE alone\n"},
      {{"--evolve", "1", "--out", "x.db", "--sql", "x.sql"}, "hubgen: --evolve rewrites an SQLite hub file"},
      {{"--steps", "3", "--out", "x.db"}, "--steps requires --evolve"},
  };
  for (const Case& c : cases) {
    Outcome o = cli_test::run(HUBGEN_PATH, c.args);
    EXPECT_EQ(o.rc, 2);
    EXPECT_NE(o.err.find(c.message), std::string::npos) << o.err;
  }
  // These arguments are well formed and the file exists, but it holds SQL text. The failure
  // therefore comes from the file, with exit code 1 instead of the 2 of a usage error.
  Outcome notHub = cli_test::run(HUBGEN_PATH, {"--evolve", "0", "--steps", "1", "--out", script});
  EXPECT_EQ(notHub.rc, 1);
  EXPECT_NE(notHub.err.find("hubgen: --evolve: " + script + ": "), std::string::npos) << notHub.err;
}

}  // namespace
}  // namespace history_test
