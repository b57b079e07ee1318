// pg_ahead_test.cpp - asking ahead on a PostgreSQL hub: the runs of a text
// at the nodes the views go to next, asked in the round trip of the first,
// leave what the views see as it is without them (rows, messages, the
// statement log, the merge view's trace), a run asked ahead that fails
// leaves the rest of the user statement as it was, and the asks take fewer
// round trips.  Through hubsql, HUB_ASK_AHEAD=1 turning it on (these
// clusters are on Unix sockets, where it is off unless told).
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "pg_sink.h"
#include "pg_support.h"
#include "support/files.h"
#include "support/process.h"
#include "writers.h"

namespace {

const std::vector<std::string> kQueries = {
    "SELECT * FROM ENQCHAINS",
    "SELECT d.* FROM MENTRENQ r JOIN MENTRENQ d ON d.MAJORNAME = r.MAJORNAME AND d.MINORNAME = r.MINORNAME AND "
    "d.ENQPLEX = r.ENQPLEX WHERE r.REPORT = 'YES'",
};

struct Seen {
  std::string out, err, log, trace;
};

// What hubsql shows of `sql` on `hub`, its statement log and its trace
// (storage addresses masked: they differ from run to run); `routeTarget`
// is one its routes may go to.
Seen ask(const std::string& hub, const std::string& sql, const std::vector<std::string>& env,
         const std::string& routeTarget = "") {
  const test_support::TempDir dir;
  const std::string log = dir.path("sql.jsonl"), trace = dir.path("trace.txt");
  std::vector<std::string> args = {"--hub",        hub,   "--sql-log", log, "--trace", "ENQMERGE=all",
                                   "--trace-file", trace, "-c",        sql};
  if (!routeTarget.empty()) args.insert(args.end(), {"--route-targets", dir.write("targets", routeTarget + "\n")});
  test_support::RunLimits limits;
  limits.killAfter = std::chrono::seconds(120);
  test_support::Outcome o = test_support::run(HUBSQL, args, "", env, limits);
  EXPECT_EQ(o.rc, 0) << sql << "\n" << o.err;
  static const std::regex address("0x[0-9a-fA-F]+|[0-9A-F]{12,}");
  return {o.out, o.err, test_support::readFile(log),
          std::regex_replace(test_support::readFile(trace), address, "ADDRESS")};
}

void expectSame(const Seen& off, const Seen& on, const std::string& what) {
  EXPECT_EQ(on.out, off.out) << what;
  EXPECT_EQ(on.err, off.err) << what;
  EXPECT_EQ(on.log, off.log) << what;
  EXPECT_TRUE(on.trace == off.trace) << what << ": the traces differ";
}

class PgAhead : public ::testing::Test {
 protected:
  void SetUp() override {
    if (hub::pgtest::cluster().empty()) GTEST_SKIP() << "no PostgreSQL cluster (HUB_PG_A)";
    ASSERT_TRUE(db_.ok() && agents_.ok());
    // Two PlexHubs to an enqplex, so that each resource's texts go to two.
    // The same hub in a second database, for routes.
    hub::gen::Options o;
    o.sysplexes = 6;
    o.enqplexes = 3;
    o.systems = 3;
    o.resources = 30;
    hub::gen::PostgresHubWriter pg(db_.conninfo()), agents(agents_.conninfo());
    std::vector<hub::gen::RowSink*> sinks = {&pg, &agents};
    hub::gen::generate(o, sinks);
    pg.finish();
    agents.finish();
  }
  hub::pgtest::Database db_, agents_;
};

TEST_F(PgAhead, TheAnalysisAndTheReportJoinedWithItsDetailAreTheSameAskedAheadOrNot) {
  std::vector<std::string> direct;  // each query's rows without routes
  for (bool routed : {false, true}) {
    if (routed) {
      // Every other PlexHub's tables through a route: a text goes to both
      // databases by turns, and each is asked ahead only on its own.  The
      // routed database lacks some of PLX00002's enqueues, so that an
      // answer from the wrong one shows.
      agents_.exec(
          "DELETE FROM mglblenq WHERE ctid IN (SELECT ctid FROM mglblenq WHERE at_node LIKE 'PLX00002%' LIMIT 10)");
      db_.exec("INSERT INTO hub_routes (pattern, target) VALUES ('PLX00002:*', '" + agents_.conninfo() +
               "'), ('PLX00004:*', '" + agents_.conninfo() + "'), ('PLX00006:*', '" + agents_.conninfo() + "')");
    }
    const std::string target = routed ? agents_.conninfo() : "";
    for (size_t i = 0; i < kQueries.size(); ++i) {
      const std::string& q = kQueries[i];
      const std::string what = q + (routed ? " (routed)" : "");
      const Seen off = ask(db_.conninfo(), q, {"HUB_ASK_AHEAD=0"}, target);
      const Seen on = ask(db_.conninfo(), q, {"HUB_ASK_AHEAD=1"}, target);
      EXPECT_GT(std::count(off.out.begin(), off.out.end(), '\n'), 20) << what << "\n" << off.out;
      expectSame(off, on, what);
      if (!routed) {
        direct.push_back(off.out);
      } else {
        EXPECT_NE(off.out, direct[i]) << what << ": the route was not taken";
      }
    }
  }
}

TEST_F(PgAhead, ARunAskedAheadThatFailsLeavesTheRestOfTheStatementAsItWas) {
  // The run at the second PlexHub of the first enqplex is asked ahead of
  // the view's own, at the first; the fault fails it on the server as a
  // statement past its timeout fails.  The view's own run there then
  // succeeds, and every statement after the failure reads on.
  const std::vector<std::string> nodes = db_.rows("SELECT DISTINCT rtrim(at_node) FROM mglblenq ORDER BY 1");
  ASSERT_GE(nodes.size(), 2u);
  const std::vector<std::string> dataDir = db_.rows("SHOW data_directory");
  ASSERT_EQ(dataDir.size(), 1u);
  const std::string serverLog = dataDir[0] + ".log";  // where the test clusters log (scripts/pg-clusters.sh)
  ASSERT_TRUE(std::filesystem::exists(serverLog)) << serverLog;
  const auto logged = std::filesystem::file_size(serverLog);
  for (const std::string& q : kQueries) {
    const Seen off = ask(db_.conninfo(), q, {"HUB_ASK_AHEAD=0"});
    const Seen faulty = ask(db_.conninfo(), q, {"HUB_ASK_AHEAD=1", "HUB_ASK_AHEAD_FAULT=" + nodes[1]});
    expectSame(off, faulty, q);
  }
  // The fault did fail runs asked ahead.
  EXPECT_NE(test_support::readFile(serverLog).substr(logged).find("asked ahead: failed as a test asked"),
            std::string::npos);
}

// The messages hubsql sends to its server while it answers `sql`, as
// strace counts them; -1 without strace.
int messagesSent(const std::string& hub, const std::string& sql, const std::vector<std::string>& env) {
  const test_support::TempDir dir;
  const std::string trace = dir.path("strace.txt");
  std::vector<std::string> args = {"-f", "-qq", "-e", "trace=sendto", "-o", trace, HUBSQL, "--hub", hub, "-c", sql};
  test_support::RunLimits limits;
  limits.killAfter = std::chrono::seconds(120);
  const char* strace = "/usr/bin/strace";
  if (!std::filesystem::exists(strace)) return -1;
  // A sanitized build's leak check cannot run under strace.
  std::vector<std::string> withEnv = env;
  const char* asan = std::getenv("ASAN_OPTIONS");
  withEnv.push_back(std::string("ASAN_OPTIONS=") + (asan ? asan : "") + ":detect_leaks=0");
  test_support::Outcome o = test_support::run(strace, args, "", withEnv, limits);
  EXPECT_EQ(o.rc, 0) << o.err;
  const std::string calls = test_support::readFile(trace);
  return static_cast<int>(std::count(calls.begin(), calls.end(), '\n'));
}

TEST_F(PgAhead, TheRunsAskedAheadShareTheirFirstOnesRoundTrip) {
  // Both send their resources' names as bound values: the report's detail
  // texts, and the analysis's phase-II texts too.
  for (const std::string& q : kQueries) {
    const int off = messagesSent(db_.conninfo(), q, {"HUB_ASK_AHEAD=0"});
    if (off < 0) GTEST_SKIP() << "no strace";
    const int on = messagesSent(db_.conninfo(), q, {"HUB_ASK_AHEAD=1"});
    EXPECT_GT(off, 100) << q;
    // Nearly every text goes to two PlexHubs or more.
    EXPECT_LT(on, off * 3 / 4) << q << ": " << on << " messages asking ahead, " << off << " without";
    // Untold, a hub on a Unix socket does not ask ahead (over TCP it does:
    // tests/hosts).
    EXPECT_EQ(messagesSent(db_.conninfo(), q, {"HUB_ASK_AHEAD="}), off) << q;
  }
}

}  // namespace
