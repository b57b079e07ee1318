// soak_test.cpp - 100,000 view queries in one process keep memory flat.
//
// The statements run through SQLite on the demo hub's connection, as a
// client of hubsql or of the extension sends them: every view query of the
// tests (the summary tables, the MENTRENQ report and its detail rows, the
// analysis tables), and a MENTRENQ query without index predicates, which
// fails.  The resident set after query 10,000 (when
// SQLite's caches and the allocator have settled) and after the last one
// are printed; the test fails when the end is more than 256 kB above the
// first figure, or when any statement's answer changes.  HUB_SOAK_QUERIES
// sets another number of queries.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>

#include "hub/trc.h"
#include "support/view_queries.h"
#include "sweep_support.h"

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define SOAK_UNDER_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define SOAK_UNDER_SANITIZER 1
#endif
#endif

namespace sweeps {
namespace {

constexpr long kSettledAfter = 10000;
constexpr long kAllowedGrowth = 256 * 1024;

long residentBytes() {
  std::ifstream statm("/proc/self/statm");
  long size = 0, resident = 0;
  statm >> size >> resident;
  return resident * sysconf(_SC_PAGESIZE);
}

// Rows of one statement, or -1 when it failed.
long runStatement(sqlite3* db, const char* sql) {
  sqlite3_stmt* stmt = nullptr;
  if (sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr) != SQLITE_OK) return -2;
  long rows = 0;
  int rc;
  while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) ++rows;
  sqlite3_finalize(stmt);
  return rc == SQLITE_DONE ? rows : -1;
}

TEST(Soak, HundredThousandQueriesKeepMemoryFlat) {
  // Every view query, then one without index predicates: the view abandons it.
  std::vector<std::string> statements = test_support::viewQueries();
  statements.push_back("SELECT * FROM MENTRENQ");
  const size_t kStatements = statements.size();
  const char* env = std::getenv("HUB_SOAK_QUERIES");
  const long total = env ? std::atol(env) : 100000;
  ASSERT_GT(total, kSettledAfter);

  trc_set_output("/dev/null");
  auto server = openHub(DEMO_HUB);
  ASSERT_TRUE(server);
  std::vector<long> first(kStatements);
  for (size_t i = 0; i < kStatements; ++i) first[i] = runStatement(server->db(), statements[i].c_str());
  EXPECT_EQ(first[kStatements - 1], -1) << "the query without index predicates succeeded";
  for (size_t i = 0; i + 1 < kStatements; ++i) EXPECT_GT(first[i], 0) << statements[i];

  long settled = 0;
  long changed = 0;
  for (long q = kStatements; q < total; ++q) {
    size_t i = static_cast<size_t>(q) % kStatements;
    long rows = runStatement(server->db(), statements[i].c_str());
    if (rows != first[i] && changed++ < 5)
      ADD_FAILURE() << "query " << q + 1 << ", " << statements[i] << ": " << rows << " rows, first " << first[i];
    if (q + 1 == kSettledAfter) settled = residentBytes();
  }
  long end = residentBytes();
  std::cout << "soak: " << total << " queries; resident set " << settled / 1024 << " kB after query " << kSettledAfter
            << ", " << end / 1024 << " kB after query " << total << " (" << (end - settled) / 1024 << " kB more)\n";
  EXPECT_EQ(changed, 0);
#ifdef SOAK_UNDER_SANITIZER
  std::cout << "soak: under a sanitizer the resident set is the sanitizer's; not judged\n";
#else
  EXPECT_LE(end - settled, kAllowedGrowth)
      << "memory grew by " << (end - settled) / 1024 << " kB between query " << kSettledAfter << " and query " << total;
#endif
}

}  // namespace
}  // namespace sweeps
