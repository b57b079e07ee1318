// Connections in threads: each thread opens its own connection, loads the
// hubviews extension into it and queries every view table over and over.
// Every answer must be the one a single connection gives alone.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <atomic>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/files.h"
#include "support/sql_rows.h"
#include "support/view_queries.h"

namespace {

using test_support::readFile;
using test_support::rowsText;
const std::vector<std::string>& kQueries = test_support::viewQueries();

// A connection holding the demo hub with the extension loaded; null and a
// test failure when any step fails.
sqlite3* openDemo() {
  static const std::string schema = readFile(HUB_SCHEMA_PATH);
  static const std::string demo = readFile(DEMO_HUB_PATH);
  sqlite3* db = nullptr;
  if (sqlite3_open(":memory:", &db) != SQLITE_OK) return nullptr;
  char* err = nullptr;
  bool ok = sqlite3_exec(db, schema.c_str(), nullptr, nullptr, &err) == SQLITE_OK &&
            sqlite3_exec(db, demo.c_str(), nullptr, nullptr, &err) == SQLITE_OK &&
            sqlite3_enable_load_extension(db, 1) == SQLITE_OK &&
            sqlite3_load_extension(db, HUBVIEWS_PATH, "sqlite3_hubviews_init", &err) == SQLITE_OK;
  if (!ok) {
    ADD_FAILURE() << (err ? err : sqlite3_errmsg(db));
    sqlite3_free(err);
    sqlite3_close(db);
    return nullptr;
  }
  return db;
}

TEST(Threads, EightConnectionsInEightThreadsAnswerAsOneAlone) {
  constexpr int kThreads = 8, kQueriesPerThread = 1000;
  std::vector<std::string> expected;
  {
    sqlite3* db = openDemo();
    ASSERT_NE(db, nullptr);
    for (const std::string& q : kQueries) {
      expected.push_back(rowsText(db, q));
      ASSERT_EQ(expected.back().find("error:"), std::string::npos) << q << ": " << expected.back();
      ASSERT_FALSE(expected.back().empty()) << q;
    }
    sqlite3_close(db);
  }

  std::atomic<int> wrong{0}, done{0};
  std::vector<std::string> firstWrong(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&, t] {
      sqlite3* db = openDemo();
      if (!db) return;
      for (int i = 0; i < kQueriesPerThread; ++i) {
        // Each thread starts at another table, so that different views run
        // side by side as well as the same one.
        size_t k = static_cast<size_t>(t + i) % kQueries.size();
        std::string got = rowsText(db, kQueries[k]);
        if (got != expected[k] && wrong++ == 0) firstWrong[static_cast<size_t>(t)] = kQueries[k] + "\n" + got;
        ++done;
      }
      sqlite3_close(db);
    });
  for (std::thread& th : threads) th.join();
  EXPECT_EQ(done.load(), kThreads * kQueriesPerThread);
  EXPECT_EQ(wrong.load(), 0);
  for (const std::string& w : firstWrong)
    if (!w.empty()) ADD_FAILURE() << "first wrong answer: " << w;
}

// The first queries of a process, in eight threads at once: every routine
// of every view meets its first call (where it takes its trace setting) in
// several threads together.  ctest runs this test in a process of its own;
// the answers of one connection alone are taken after the threads.
TEST(Threads, FirstQueriesOfAProcessInEightThreadsAtOnce) {
  constexpr int kThreads = 8;
  std::atomic<int> ready{0};
  std::vector<std::vector<std::string>> got(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&, t] {
      sqlite3* db = openDemo();
      ++ready;
      while (ready.load() < kThreads) std::this_thread::yield();
      for (size_t k = 0; k < kQueries.size(); ++k)
        got[static_cast<size_t>(t)].push_back(db ? rowsText(db, kQueries[k]) : "");
      if (db) sqlite3_close(db);
    });
  for (std::thread& th : threads) th.join();

  sqlite3* db = openDemo();
  ASSERT_NE(db, nullptr);
  for (size_t k = 0; k < kQueries.size(); ++k) {
    const std::string alone = rowsText(db, kQueries[k]);
    ASSERT_EQ(alone.find("error:"), std::string::npos) << kQueries[k] << ": " << alone;
    for (int t = 0; t < kThreads; ++t)
      EXPECT_EQ(got[static_cast<size_t>(t)][k], alone) << "thread " << t << ": " << kQueries[k];
  }
  sqlite3_close(db);
}

}  // namespace
