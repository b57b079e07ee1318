// Hub scripts under a hub's rules: what they may do, what is refused before
// it runs, and the load time limit.
#include <chrono>
#include <filesystem>

#include "support.h"

namespace platform_test {
namespace {

namespace fs = std::filesystem;

// A statement refused at line 3, behind one that is allowed and a comment.
std::string refusedAtLine3(const std::string& statement) {
  return "INSERT INTO INODESTS (NODE) VALUES ('A');\n-- then:\n" + statement + ";\n";
}

TEST(HubScript, AttachingADatabaseIsRefusedAndCreatesNoFile) {
  TempDir dir;
  const std::string attached = dir.path("x.db");
  const std::string file =
      dir.write("attach.sql", "ATTACH '" + attached + "' AS x;\nCREATE TABLE x.t(a);\nINSERT INTO x.t VALUES (1);\n");
  std::string err;
  EXPECT_FALSE(Server::openHub(file, {}, &err));
  EXPECT_EQ(err, file + ":1: a hub script may not attach a database: ATTACH '" + attached + "' AS x");
  EXPECT_FALSE(fs::exists(attached));
}

TEST(HubScript, WhatAHubDoesNotNeedIsRefusedWithLineAndStatement) {
  TempDir dir;
  const std::string copy = dir.path("copy.db");
  const struct {
    std::string statement;
    std::string refusal;  // completes "a hub script may not "
  } cases[] = {
      {"VACUUM INTO '" + copy + "'", "run VACUUM"},
      {"PRAGMA writable_schema = ON", "run PRAGMA writable_schema"},
      {"PRAGMA foreign_keys", "run PRAGMA foreign_keys"},
      {"CREATE TRIGGER t AFTER INSERT ON INODESTS BEGIN DELETE FROM INODESTS; END", "create a trigger"},
      {"CREATE VIEW v AS SELECT NODE FROM INODESTS", "create a view"},
      {"CREATE TEMP TABLE t (a)", "create a table"},
      {"CREATE INDEX i ON INODESTS (THRUNODE)", "create an index"},
      {"DROP TABLE MCFSTRCT", "drop MCFSTRCT"},
      {"ALTER TABLE INODESTS ADD COLUMN X", "alter a table"},
      {"UPDATE INODESTS SET Q9ONLINE = 'Y'", "update rows"},
      {"DELETE FROM INODESTS", "delete rows"},
      {"INSERT INTO INODESTS (NODE) SELECT load_extension('libx')", "load an extension"},
      {"INSERT INTO INODESTS (NODE) SELECT name FROM pragma_table_info('INODESTS')", "run PRAGMA table_info"},
      {"INSERT INTO INODESTS (NODE) SELECT name FROM pragma_function_list", "run PRAGMA function_list"},
      {"SELECT * FROM Pragma_Module_List", "run PRAGMA module_list"},
      {"SELECT count(*) FROM INODESTS", "run a query"},
      {"EXPLAIN INSERT INTO INODESTS (NODE) VALUES ('B')", "run a query"},
      {"REINDEX", "rebuild indexes"},
  };
  for (const auto& c : cases) {
    const std::string file = dir.write("refused.sql", refusedAtLine3(c.statement));
    std::string err;
    EXPECT_FALSE(Server::openHub(file, {}, &err)) << c.statement;
    EXPECT_EQ(err, file + ":3: a hub script may not " + c.refusal + ": " + c.statement);
  }
  EXPECT_FALSE(fs::exists(copy));
}

TEST(HubScript, InsertsTransactionsAndCommentsLoad) {
  TempDir dir;
  // ROLLBACK TO undoes the five rows 10 to 50 but keeps the savepoint open, so the later RELEASE
  // is still valid. The next INSERT finds just node A with Q9ONLINE 'Y' and adds a single 7. The
  // last INSERT returns a row, which the load has to accept, and its BEGIN has no COMMIT.
  auto server = openServer(dir, {}, R"(/* A hub built
   in several ways. */
BEGIN;
INSERT INTO INODESTS (NODE, Q9ONLINE) VALUES ('A', 'Y'), ('B', 'N');  -- two rows at once
SAVEPOINT more;
WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 5)
  INSERT INTO MCFSTRCT (AT_NODE, STRUCTNAME, PRBLMUSERS) SELECT 'A', printf('S%d', i), i * 10 FROM n;
ROLLBACK TO more;
INSERT INTO MCFSTRCT (AT_NODE, PRBLMUSERS) SELECT NODE, 7 FROM INODESTS WHERE Q9ONLINE = 'Y';
RELEASE more;
COMMIT;
BEGIN;
INSERT INTO XCF_GROUP (AT_NODE, MEMBERCT) VALUES ('A', 3) RETURNING MEMBERCT;
)");
  ASSERT_TRUE(server);
  // After the load the user's own SQL runs as on any hub; the transaction
  // left open was committed.
  sqlite3_stmt* s = nullptr;
  ASSERT_EQ(
      sqlite3_prepare_v2(server->db(),
                         "SELECT (SELECT count(*) FROM INODESTS), (SELECT group_concat(PRBLMUSERS) FROM MCFSTRCT),"
                         " (SELECT count(*) FROM XCF_GROUP), (SELECT count(*) FROM sqlite_temp_master)",
                         -1, &s, nullptr),
      SQLITE_OK)
      << sqlite3_errmsg(server->db());
  ASSERT_EQ(sqlite3_step(s), SQLITE_ROW);
  EXPECT_EQ(sqlite3_column_int(s, 0), 2);
  // A plain "7" shows that the rollback took effect; otherwise 10 to 50 would be in the list too.
  EXPECT_STREQ(reinterpret_cast<const char*>(sqlite3_column_text(s, 1)), "7");
  EXPECT_EQ(sqlite3_column_int(s, 2), 1);
  EXPECT_EQ(sqlite3_column_int(s, 3), 0) << "the load's own triggers are gone";
  sqlite3_finalize(s);
  // Autocommit is on only outside a transaction. The row count above can't show this, because a
  // connection also sees its own uncommitted rows.
  EXPECT_TRUE(sqlite3_get_autocommit(server->db()));
}

// Every hub script of the tree loads under the rules.
TEST(HubScript, EveryHubOfTheTreeLoads) {
  int loaded = 0;
  for (const char* folder : {"examples", "tests/e2e/hubs"}) {
    for (const auto& entry : fs::directory_iterator(fs::path(HUB_SOURCE_DIR) / folder)) {
      if (entry.path().extension() != ".sql") continue;
      std::string err;
      EXPECT_TRUE(Server::openHub(entry.path().string(), {}, &err)) << err;
      ++loaded;
    }
  }
  // Without this check the test would pass with no scripts found, for example after a folder's
  // files were moved.
  EXPECT_GT(loaded, 2);
}

// A watchdog thread stops the load (the thread sanitizer runs this one too).
TEST(HubScript, AWatchdogThreadStopsTheLoadAtTheTimeLimitNamingTheLine) {
  TempDir dir;
  const std::string endless =
      "INSERT INTO INODESTS (NODE)\n"
      "  WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c) SELECT count(*) FROM c;\n";
  const struct {
    double limit;
    std::string script;
    std::string error;       // after "<file>:"
    bool interrupt = false;  // the caller asks for the load to stop after 300 ms
  } cases[] = {
      // One statement that never ends.
      {1, "INSERT INTO INODESTS (NODE) VALUES ('A');\n" + endless,
       "2: the hub script reached the load time limit of 1 s in this statement: INSERT INTO INODESTS (NODE) WITH "
       "RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x..."},
      // Statements each shorter than the limit: it is also looked at
      // between them.
      {1e-9, "INSERT INTO INODESTS (NODE) VALUES ('A');\nINSERT INTO INODESTS (NODE) VALUES ('B');\n",
       "1: the hub script reached the load time limit of 1e-09 s in this statement: INSERT INTO INODESTS (NODE) "
       "VALUES ('A')"},
      // One statement whose rows each take long: stopped in the middle.
      {1, kSlowRows,
       "1: the hub script reached the load time limit of 1 s in this statement: INSERT INTO INODESTS (NODE) WITH "
       "RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i..."},
      // Stopped by the caller (hubsql's Ctrl-C).
      {60, kSlowRows,
       "1: the hub script's load was interrupted in this statement: INSERT INTO INODESTS (NODE) WITH RECURSIVE n(i) "
       "AS (SELECT 1 UNION ALL SELECT i...",
       true},
  };
  for (const auto& c : cases) {
    Options o;
    o.loadTimeoutSeconds = c.limit;
    const auto start = std::chrono::steady_clock::now();
    if (c.interrupt)
      o.loadInterrupted = [start] { return std::chrono::steady_clock::now() - start > std::chrono::milliseconds(300); };
    const std::string file = dir.write("slow.sql", c.script);
    std::string err;
    EXPECT_FALSE(Server::openHub(file, o, &err));
    EXPECT_EQ(err, file + ":" + c.error);
    // Well before the half minute the slow statement takes in full.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10)) << c.error;
  }
}

}  // namespace
}  // namespace platform_test
