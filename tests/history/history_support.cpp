// history_support.cpp - the tests' hubs and runs.
#include "history_support.h"

#include <gtest/gtest.h>

namespace history_test {

std::string testHub(const std::vector<Resource>& resources) {
  std::string s =
      "INSERT INTO INODESTS (NODE, THRUNODE, AFFINITIES, Q9ONLINE) VALUES ('PLEXT:SYST:PLEXVIEW', 'PLEXT:GATEWAY', "
      "'1000000000000000000000000000000000000000000', 'Y');\n"
      "INSERT INTO MXCFSYS (AT_NODE, SYS_NAME, MON_INTVL, OPR_INTVL, STATUS, MVSVERS, ORIGINNODE, ENQPLEX) VALUES "
      "('PLEXT:GATEWAY', 'SYST', 60, 300, 'ACTIVE', 'SP7.2.5', 'PLEXT:SYST:PLEXVIEW', 'PLEXT');\n";
  for (const Resource& r : resources) {
    int longest = 0;
    for (const Task& w : r.waiters) longest = std::max(longest, w.wait);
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
                   const std::vector<std::string>& env) {
  dir.write("hub.sql", hubText);
  std::vector<std::string> args = {"--record",  "--snapshots",    "1",     "--every",          "60",
                                   "--history", dir.path("h.db"), "--hub", dir.path("hub.sql")};
  args.insert(args.end(), extra.begin(), extra.end());
  std::vector<std::string> environment = {"HUBSQL_HISTORY_CLOCK=" + std::to_string(at)};
  environment.insert(environment.end(), env.begin(), env.end());
  return cli_test::run(HUBSQL_PATH, args, "", environment);
}

std::string ask(const TempDir& dir, const std::string& sql) {
  Outcome o = cli_test::hubsql({"--history", dir.path("h.db"), "--format", "csv", "--no-header", sql});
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
  if (at) environment.push_back("HUBSQL_HISTORY_CLOCK=" + std::to_string(at));
  return cli_test::run(HUBSQL_PATH, all, "", environment);
}

std::string sqliteExec(const std::string& file, const std::string& sql) {
  sqlite3* db = nullptr;
  std::string out;
  if (sqlite3_open(file.c_str(), &db) == SQLITE_OK) {
    sqlite3_busy_timeout(db, 5000);
    char* err = nullptr;
    if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &err) != SQLITE_OK) out = err ? err : "failed";
    sqlite3_free(err);
  } else {
    out = sqlite3_errmsg(db);
  }
  sqlite3_close(db);
  return out;
}

std::string sqliteValue(const std::string& file, const std::string& sql) {
  sqlite3* db = nullptr;
  std::string out = "(error)";
  if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
    sqlite3_busy_timeout(db, 5000);
    sqlite3_stmt* s = nullptr;
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &s, nullptr) == SQLITE_OK && sqlite3_step(s) == SQLITE_ROW)
      out = sqlite3_column_text(s, 0) ? reinterpret_cast<const char*>(sqlite3_column_text(s, 0)) : "";
    sqlite3_finalize(s);
  }
  sqlite3_close(db);
  return out;
}

}  // namespace history_test
