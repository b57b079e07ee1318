// history_support.cpp - the tests' hubs and runs.
#include "history_support.h"

#include <gtest/gtest.h>

namespace history_test {

// Renders resources as a hub's SQL script, has the recorder snapshot such hubs at chosen times,
// and reads the recorded history back. recordScenario replays a fixed list of hubs through
// snapshotAt, which writes each script to hub.sql and runs the recorder once with its clock
// preset. The history is then read through hubsql by ask, or straight from the SQLite file by the
// sqlite helpers. Runs that share a directory share hub.sql and, by default, h.db, so their order
// matters.
std::string testHub(const std::vector<Resource>& resources) {
  std::string s =
      "INSERT INTO INODESTS (NODE, THRUNODE, AFFINITIES, Q9ONLINE) VALUES ('PLEXT:SYST:PLEXVIEW', 'PLEXT:GATEWAY', "
      "'1000000000000000000000000000000000000000000', 'Y');\n"
      "INSERT INTO MXCFSYS (AT_NODE, SYS_NAME, MON_INTVL, OPR_INTVL, STATUS, MVSVERS, ORIGINNODE, ENQPLEX) VALUES "
      "('PLEXT:GATEWAY', 'SYST', 60, 300, 'ACTIVE', 'SP7.2.5', 'PLEXT:SYST:PLEXVIEW', 'PLEXT');\n";
  for (const Resource& r : resources) {
    // The longest wait goes on every row of the resource, the holder's too: waits of 110 and 30
    // put 110 on all three rows. Without waiters it stays 0.
    int longest = 0;
    for (const Task& w : r.waiters) longest = std::max(longest, w.wait);
    // A task fills either OWNINGAS or WAITINGAS and leaves the other empty; a holder's WAITTIME is
    // written as 0 whatever its `wait` says.
    auto row = [&](const Task& t, bool waits) {
      s += "INSERT INTO MGLBLENQ (AT_NODE, MAJORNAME, MINORNAME, OWNTASKCT, WAITTASKCT, MAXWAITTM, OWNINGAS, "
           "WAITINGAS, SYSNAME, SWAPPED, TYPE, ASID, WAITTIME, REPORT, ORIGINNODE, ENQPFLAG) VALUES ('PLEXT:GATEWAY', "
           "'SYSDSN', '" +
           r.minor + "', 1, " + std::to_string(r.waiters.size()) + ", " + std::to_string(longest) + ", '" +
           (waits ? "" : t.job) + "', '" + (waits ? t.job : "") + "', 'SYST', 0, 0, " + std::to_string(t.asid) + ", " +
           std::to_string(waits ? t.wait : 0) + ", 'YES', 'PLEXT:SYST:PLEXVIEW', 0);\n";
    };
    row(r.holder, false);
    for (const Task& w : r.waiters) row(w, true);
  }
  return s;
}

Outcome snapshotAt(const TempDir& dir, const std::string& hubText, int64_t at, const std::vector<std::string>& extra,
                   const std::vector<std::string>& env, const std::string& history) {
  // The script stays in dir after the run, so after recordScenario hub.sql holds the last step's
  // hub, which tests passing --hub then read.
  dir.write("hub.sql", hubText);
  std::vector<std::string> args = {
      "--record", "--snapshots",      "1", "--every", "60", "--history", history.empty() ? dir.path("h.db") : history,
      "--hub",    dir.path("hub.sql")};
  args.insert(args.end(), extra.begin(), extra.end());
  std::vector<std::string> environment = {"HUBSQL_HISTORY_CLOCK=" + std::to_string(at)};
  environment.insert(environment.end(), env.begin(), env.end());
  return cli_test::run(HUBSQL_PATH, args, "", environment);
}

namespace {

const Resource kA{"DATA.A", {"OWNA", 10}, {{"WAITA", 11, 50}}};
// WAITA's wait grows with the clock: 50 at 60 s becomes 110 at 120 s.
const Resource kAGrown{"DATA.A", {"OWNA", 10}, {{"WAITA", 11, 110}, {"WAITB", 12, 30}}};
const Resource kB{"DATA.B", {"OWNB", 20}, {{"WAITC", 21, 20}}};
// 20 at 120 s plus the 420 s up to 540 s gives 440.
const Resource kBLater{"DATA.B", {"OWNB", 20}, {{"WAITC", 21, 440}}};
// OWNA and WAITA each hold what the other waits for.
const std::vector<Resource> kDeadlock = {{"DATA.A", {"OWNA", 10}, {{"WAITA", 11, 90}}},
                                         {"DATA.B", {"WAITA", 11}, {{"OWNA", 10, 60}}}};

// Seconds after kT0 of each snapshot, and the hub it sees.
struct Step {
  int64_t at;
  std::vector<Resource> hub;
};
// Replayed in list order, not time order, so the last step becomes snapshot 9 although its time
// falls before snapshot 8's. Steps 8 and 9 share one hub, which lets a test check that unchanged
// rows are not stored twice.
const std::vector<Step> kSteps = {
    {0, {}},               // 1: nothing contended
    {60, {kA}},            // 2: DATA.A appears
    {120, {kAGrown, kB}},  // 3: it grows; DATA.B appears
    {180, {kB}},           // 4: DATA.A is gone
    {540, {kBLater}},      // 5: after five intervals without the recorder
    {600, kDeadlock},      // 6: a deadlock forms
    {660, kDeadlock},      // 7
    {720, {kB}},           // 8: it is broken
    {690, {kB}},           // 9: the clock went back 30 s
};

}  // namespace

void recordScenario(const TempDir& dir, const std::string& history) {
  for (const Step& s : kSteps) {
    Outcome o = snapshotAt(dir, testHub(s.hub), kT0 + s.at, {}, {}, history);
    // A failed ASSERT returns from this function only; the calling test goes on.
    ASSERT_EQ(o.rc, 0) << o.err;
    ASSERT_EQ(o.err, "");
  }
}

std::string ask(const TempDir& dir, const std::string& sql) {
  Outcome o = cli_test::hubsql({"--history", dir.path("h.db"), "--format", "csv", "--no-header", sql});
  // EXPECT, because ASSERT cannot be used in a function that returns a value.
  EXPECT_EQ(o.rc, 0) << sql << '\n' << o.err;
  return o.out;
}

}  // namespace history_test

#include <sqlite3.h>

namespace history_test {

Outcome record(const TempDir& dir, const std::vector<std::string>& args, int64_t at,
               const std::vector<std::string>& env) {
  std::vector<std::string> all = {"--record", "--history", dir.path("h.db")};
  all.insert(all.end(), args.begin(), args.end());
  std::vector<std::string> environment = env;
  // An `at` of 0 adds no clock setting.
  if (at) environment.push_back("HUBSQL_HISTORY_CLOCK=" + std::to_string(at));
  return cli_test::run(HUBSQL_PATH, all, "", environment);
}

std::string sqliteExec(const std::string& file, const std::string& sql) {
  sqlite3* db = nullptr;
  std::string out;
  if (sqlite3_open(file.c_str(), &db) == SQLITE_OK) {
    // Waits up to five seconds for a lock held by another connection before failing as busy.
    sqlite3_busy_timeout(db, 5000);
    char* err = nullptr;
    if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &err) != SQLITE_OK) out = err ? err : "failed";
    sqlite3_free(err);
  } else {
    out = sqlite3_errmsg(db);
  }
  // Closed after a failed open too, since SQLite usually hands back a handle even then; the
  // message was copied out first.
  sqlite3_close(db);
  return out;
}

std::string sqliteValue(const std::string& file, const std::string& sql) {
  sqlite3* db = nullptr;
  // Stays "(error)" when the open, the prepare or the first step yields no row; a NULL value gives
  // "" instead.
  std::string out = "(error)";
  // Read-only, so a missing file is an error rather than being created empty.
  if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
    sqlite3_busy_timeout(db, 5000);
    sqlite3_stmt* s = nullptr;
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &s, nullptr) == SQLITE_OK && sqlite3_step(s) == SQLITE_ROW)
      out = sqlite3_column_text(s, 0) ? reinterpret_cast<const char*>(sqlite3_column_text(s, 0)) : "";
    // Must come before the close, which refuses while a statement is still open.
    sqlite3_finalize(s);
  }
  sqlite3_close(db);
  return out;
}

std::vector<std::string> sqliteRows(const std::string& file, const std::string& sql) {
  sqlite3* db = nullptr;
  std::vector<std::string> out;
  if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
    sqlite3_stmt* s = nullptr;
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &s, nullptr) != SQLITE_OK) ADD_FAILURE() << sqlite3_errmsg(db);
    // After a failed prepare `s` is still null, so the loop is skipped and no rows are returned.
    while (s && sqlite3_step(s) == SQLITE_ROW) {
      std::string row;
      for (int i = 0; i < sqlite3_column_count(s); ++i) {
        const unsigned char* t = sqlite3_column_text(s, i);
        row += (i ? "|" : "") + (t ? std::string(reinterpret_cast<const char*>(t)) : std::string("NULL"));
      }
      out.push_back(row);
    }
    sqlite3_finalize(s);
  }
  sqlite3_close(db);
  return out;
}

}  // namespace history_test
