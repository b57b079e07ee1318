// writer_test.cpp - view queries on an SQLite hub file while another process
// commits to it, in WAL mode and in the rollback-journal mode.
//
// The writer (a child process, as a collector would be) flips the demo hub
// between two states in every commit: every wait time of MGLBLENQ and
// ENQ_TASKS up by 1000, then down again.  Each view query reads one
// snapshot, so each answer is the answer of one state or of the other, never
// a mix of the two; and none fails, the readers waiting out the writer's
// locks.  The writer stops after kCommits commits or kWriterSeconds,
// whichever comes first.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <thread>

#include "hub/store/hubscript.h"
#include "hub/trc.h"
#include "support/files.h"
#include "support/sql_rows.h"
#include "sweep_support.h"

namespace sweeps {
namespace {

using Clock = std::chrono::steady_clock;

constexpr int kCommits = 6000;
constexpr int kWriterSeconds = 12;

const char* const kStatements[] = {
    "SELECT * FROM MPLXENQ",
    "SELECT * FROM MENTRENQ WHERE REPORT = 'YES'",
    "SELECT * FROM MENTRENQ WHERE MAJORNAME = 'SYSDSN' AND MINORNAME = 'PROD.PAYROLL.MASTER' AND ENQPLEX = 'PLEXMIM'",
};

// One commit of the writer: the other state.
std::string flip(int delta) {
  std::string d = std::to_string(delta);
  return "BEGIN IMMEDIATE; UPDATE MGLBLENQ SET WAITTIME = WAITTIME + " + d + ", MAXWAITTM = MAXWAITTM + " + d +
         "; UPDATE ENQ_TASKS SET WAIT_TIME = WAIT_TIME + " + d + "; COMMIT;";
}

// The demo hub as a database file in that journal mode; "" or the failure.
std::string makeHubFile(const std::string& path, const std::string& journalMode) {
  const std::string demo = test_support::readFile(DEMO_HUB);
  std::remove(path.c_str());
  sqlite3* db = nullptr;
  sqlite3_open(path.c_str(), &db);
  std::string err;
  if (sqlite3_exec(db, ("PRAGMA journal_mode = " + journalMode).c_str(), nullptr, nullptr, nullptr) != SQLITE_OK)
    err = sqlite3_errmsg(db);
  if (err.empty() && hub::server::runScript(db, hub::server::hubSchemaText(), "schema.sql", &err))
    hub::server::loadHubScript(db, demo, DEMO_HUB, 60, &err);
  sqlite3_close(db);
  return err;
}

// The MENTRENQ report as the data server's own callers run it, outside any
// SQL statement: its rows as text, or "error: " and the error.
std::string directReport(hub::server::Server& server) {
  ViewQuery q = reportQuery();
  hub::server::QueryReport r = server.runQuery(*q.table, q.predicates);
  if (r.failed()) return "error: " + r.error + "\n";
  std::string out;
  for (const Row& row : r.rows) out += describeRow(*q.table, row) + "\n";
  return out;
}

// The child's loop; it reports its commits as its exit status / 100.
[[noreturn]] void writeInALoop(const std::string& path) {
  sqlite3* db = nullptr;
  if (sqlite3_open(path.c_str(), &db) != SQLITE_OK) _exit(255);
  sqlite3_busy_timeout(db, 5000);
  sqlite3_exec(db, "PRAGMA synchronous = OFF", nullptr, nullptr, nullptr);
  const std::string up = flip(1000), down = flip(-1000);
  const auto end = Clock::now() + std::chrono::seconds(kWriterSeconds);
  int commits = 0;
  while (commits < kCommits && Clock::now() < end) {
    if (sqlite3_exec(db, (commits % 2 ? down : up).c_str(), nullptr, nullptr, nullptr) != SQLITE_OK) _exit(254);
    ++commits;
    // About 500 commits a second, as a busy collector makes them.
    std::this_thread::sleep_for(std::chrono::microseconds(1500));
  }
  sqlite3_close(db);
  _exit(commits / 100);
}

// What one round asks, each answer compared with the two states' answers:
// the statements, then the report outside SQL.
std::vector<std::string> askAll(hub::server::Server& server) {
  std::vector<std::string> out;
  for (const char* sql : kStatements) out.push_back(test_support::rowsText(server.db(), sql));
  out.push_back(directReport(server));
  return out;
}

class Writer : public testing::TestWithParam<const char*> {};

TEST_P(Writer, ViewQueriesReadOneSnapshotEachAndNoneFails) {
  trc_set_output("/dev/null");
  const std::string path = scratchDir() + "/written-hub-" + GetParam() + ".db";
  ASSERT_EQ(makeHubFile(path, GetParam()), "");
  // The two states' answers.
  std::vector<std::string> before, after;
  {
    auto server = openHub(path);
    ASSERT_TRUE(server);
    before = askAll(*server);
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db, flip(1000).c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
    after = askAll(*server);
    ASSERT_EQ(sqlite3_exec(db, flip(-1000).c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(db);
  }
  for (size_t i = 0; i < before.size(); ++i) {
    ASSERT_EQ(before[i].find("error: "), std::string::npos) << before[i];
    ASSERT_NE(before[i], after[i]) << "question " << i << ": the writer's states must answer differently";
  }

  pid_t writer = fork();
  ASSERT_GE(writer, 0);
  if (writer == 0) writeInALoop(path);
  long answered = 0, failed = 0, mixed = 0;
  std::string firstBad;
  int status = 0;
  const auto start = Clock::now();
  // Bounded as the writer is, with room for a slow machine.
  const auto end = start + std::chrono::seconds(kWriterSeconds + 30);
  bool writing = true;
  // A hub opened afresh, as by each run of hubsql and each request of the
  // page, and one kept open, as by the prompt, round and round about.
  std::unique_ptr<hub::server::Server> kept, fresh;
  auto open = [&](std::unique_ptr<hub::server::Server>* into) {
    std::string err;
    hub::server::Options options;
    options.viewsDir = HUB_BIN_DIR;
    *into = hub::server::Server::openHub(path, options, &err);
    if (*into) return;
    ++failed;
    if (firstBad.empty()) firstBad = "opening the hub: " + err;
  };
  for (long round = 0; writing && Clock::now() < end; ++round) {
    if (round % 2 == 0 || !kept) open(round % 2 == 0 ? &fresh : &kept);
    hub::server::Server* server = round % 2 == 0 ? fresh.get() : kept.get();
    std::vector<std::string> got = server ? askAll(*server) : std::vector<std::string>{};
    for (size_t i = 0; i < got.size(); ++i) {
      ++answered;
      if (got[i] == before[i] || got[i] == after[i]) continue;
      bool failure = got[i].find("error: ") != std::string::npos;
      failed += failure;
      mixed += !failure;
      if (firstBad.empty()) firstBad = "question " + std::to_string(i) + ":\n" + got[i];
    }
    writing = waitpid(writer, &status, WNOHANG) == 0;
  }
  if (writing) {
    kill(writer, SIGKILL);
    waitpid(writer, &status, 0);
  }
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  ASSERT_FALSE(writing) << "the writer did not end";
  ASSERT_TRUE(WIFEXITED(status));
  ASSERT_LT(WEXITSTATUS(status), 254) << "the writer failed";
  const int commits = WEXITSTATUS(status) * 100;
  std::printf("%s: %d commits and %ld answers in %.1f s: %ld failed, %ld mixed\n", GetParam(), commits, answered,
              seconds, failed, mixed);
  EXPECT_GE(commits, 100) << "the writer hardly wrote";
  EXPECT_GE(answered, 30) << "the reader hardly read";
  EXPECT_EQ(failed, 0) << firstBad;
  EXPECT_EQ(mixed, 0) << firstBad;
}

// WAL lets the writer commit while a query reads; the rollback journal makes
// each wait for the other, within the busy timeout.
INSTANTIATE_TEST_SUITE_P(JournalModes, Writer, testing::Values("WAL", "DELETE"));

}  // namespace
}  // namespace sweeps
