// history_support.h - hubs that a test rewrites between snapshots, and the
// recorder and the history as a user runs them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "run.h"

namespace history_test {

using cli_test::Outcome;
using cli_test::TempDir;

// A task of the test hub's one system SYST of enqplex PLEXT.
struct Task {
  std::string job;
  int asid;
  int wait = 0;  // a waiter's wait
};
// A contended resource SYSDSN `minor`: its holder and its waiters.
struct Resource {
  std::string minor;
  Task holder;
  std::vector<Task> waiters;
};

// A hub script: sysplex PLEXT with its PlexHub, and `resources`.
std::string testHub(const std::vector<Resource>& resources);

// 2027-01-15T08:00:00Z, where the tests' clocks start.
constexpr int64_t kT0 = 1800000000;

// Records, a minute apart, a hub that a test rewrites between snapshots:
// nothing; DATA.A appears; it grows and DATA.B appears; DATA.A is gone; the
// recorder stops for five intervals; a deadlock forms, stays, is broken;
// and the clock goes back 30 s.  `history` is a file or a conninfo.
void recordScenario(const TempDir& dir, const std::string& history);

// One snapshot of `hubText` (written to hub.sql) into dir's h.db, taken at
// `at` (seconds since 1970) with --every 60; `extra` goes on the command line.
Outcome snapshotAt(const TempDir& dir, const std::string& hubText, int64_t at,
                   const std::vector<std::string>& extra = {}, const std::vector<std::string>& env = {},
                   const std::string& history = "");

// The rows of `sql` on the demo hub with dir's h.db attached, as CSV without
// the header; fails the test when hubsql does.
std::string ask(const TempDir& dir, const std::string& sql);

}  // namespace history_test

namespace history_test {

// hubsql --record --history dir/h.db ARGS, its clock at `at` when given.
Outcome record(const TempDir& dir, const std::vector<std::string>& args, int64_t at = 0,
               const std::vector<std::string>& env = {});

// Runs SQL on an SQLite file directly (not through hubsql); "" or the message.
std::string sqliteExec(const std::string& file, const std::string& sql);
// The first column of the first row of `sql` on `file`, as text.
std::string sqliteValue(const std::string& file, const std::string& sql);
// Every row of `sql` on `file`, fields joined by '|', NULL as "NULL".
std::vector<std::string> sqliteRows(const std::string& file, const std::string& sql);

}  // namespace history_test
