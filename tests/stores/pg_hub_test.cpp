// pg_hub_test.cpp - PostgreSQL hubs on a real server: a generated hub written
// by COPY answers every view as the same hub in an SQLite file; a hub whose
// tables are missing is refused with a message; a password in the connection
// string is refused; a routed statement the server does not finish in the
// statement timeout fails with the server's message, and an unreachable
// PostgreSQL route fails its node's statements.
#include "hub/store/pg_hub.h"

#include <dirent.h>
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "hub/server/server.h"
#include "pg_sink.h"
#include "pg_support.h"
#include "support/files.h"
#include "support/sql_rows.h"
#include "support/view_queries.h"
#include "writers.h"

namespace {

using hub::server::Server;

hub::server::Options viewOptions(std::ostream* log) {
  hub::server::Options o;
  o.viewsDir = VIEWS_DIR;
  o.messageLimit = 0;
  o.log = log;
  return o;
}

std::string answer(Server& server, const std::string& sql) { return test_support::rowsText(server.db(), sql); }

// The demo hub copied into each database of `conninfos`.
void copyDemoHub(const std::vector<std::string>& conninfos) {
  std::ostringstream ignored;
  std::string err;
  auto demo = Server::openHub(DEMO_HUB, viewOptions(&ignored), &err);
  ASSERT_TRUE(demo) << err;
  for (const std::string& conninfo : conninfos)
    ASSERT_TRUE(hub::server::pg::copyHub(demo->db(), conninfo, &err)) << err;
}

#define NEED_CLUSTER() \
  if (hub::pgtest::cluster().empty()) GTEST_SKIP() << "no PostgreSQL cluster (HUB_PG_A)"

TEST(PgHub, AGeneratedHubAnswersAsTheSameHubInAnSqliteFile) {
  NEED_CLUSTER();
  hub::pgtest::Database db;
  ASSERT_TRUE(db.ok());
  hub::gen::Options o;
  o.sysplexes = 6;
  o.enqplexes = 3;
  o.systems = 3;
  o.resources = 40;
  o.offlinePlexhubs = 1;
  const test_support::TempDir dir;
  const std::string file = dir.path("hub.db");
  {
    hub::gen::SqliteHubWriter lite(file);
    hub::gen::PostgresHubWriter pg(db.conninfo());
    std::vector<hub::gen::RowSink*> sinks = {&lite, &pg};
    hub::gen::generate(o, sinks);
    lite.finish();
    pg.finish();
  }
  std::ostringstream liteLog;
  std::string err;
  auto lite = Server::openHub(file, viewOptions(&liteLog), &err);
  ASSERT_TRUE(lite) << err;
  const std::vector<std::string>& queries = test_support::viewQueries();
  std::vector<std::string> want;
  for (const std::string& q : queries) {
    want.push_back(answer(*lite, q));
    EXPECT_GT(want.back().size(), 0u) << q;
  }
  // With a bound on each session's prepared statements so small that the
  // merge view's texts are given up and prepared again, also asking ahead
  // (the texts then prepared in the pipeline of the runs asked ahead, their
  // bound values declared), then with the usual one (the sessions of the
  // pool go on from the first servers').
  const int usual = hub::server::PgTimeouts{}.preparedLimit;
  const char* given = std::getenv("HUB_ASK_AHEAD");
  const std::string outside = given ? given : "";
  for (const auto& [limit, ahead] : {std::pair{2, "0"}, std::pair{2, "1"}, std::pair{usual, "0"}}) {
    const std::string what = std::to_string(limit) + " prepared, HUB_ASK_AHEAD=" + ahead;
    std::ostringstream pgLog;
    hub::server::Options options = viewOptions(&pgLog);
    options.pgTimeouts.preparedLimit = limit;
    setenv("HUB_ASK_AHEAD", ahead, 1);  // read as the server opens
    auto pg = Server::openHub(db.conninfo(), options, &err);
    if (given)
      setenv("HUB_ASK_AHEAD", outside.c_str(), 1);
    else
      unsetenv("HUB_ASK_AHEAD");
    ASSERT_TRUE(pg) << err;
    for (size_t i = 0; i < want.size(); ++i)
      EXPECT_EQ(answer(*pg, queries[i]), want[i]) << queries[i] << " (" << what << ")";
    EXPECT_EQ(pgLog.str(), liteLog.str()) << what;
  }
}

TEST(PgHub, ADatabaseWithoutTheSchemaOrWithAPasswordIsRefused) {
  NEED_CLUSTER();
  hub::pgtest::Database db;
  ASSERT_TRUE(db.ok());
  std::string err;
  EXPECT_FALSE(Server::openHub(db.conninfo(), viewOptions(nullptr), &err));
  EXPECT_EQ(err, db.conninfo() + ": no such table: inodests (hubsql --init-hub makes the schema)");
  ASSERT_TRUE(hub::server::pg::initHub(db.conninfo(), false, &err)) << err;
  db.exec("ALTER TABLE mcfstrct DROP COLUMN hub_order");
  EXPECT_FALSE(Server::openHub(db.conninfo(), viewOptions(nullptr), &err));
  EXPECT_EQ(err, db.conninfo() + ": table mcfstrct has no hub_order column: the order of its rows is not known");
  EXPECT_FALSE(Server::openHub(db.conninfo() + " password=secret", viewOptions(nullptr), &err));
  EXPECT_EQ(err.find("secret"), std::string::npos) << err;
  EXPECT_NE(err.find("PGPASSWORD or ~/.pgpass"), std::string::npos) << err;
}

// The sessions of the test's database but its own: "pid|state|query".
std::vector<std::string> otherSessions(const hub::pgtest::Database& db) {
  return db.rows(
      "SELECT pid, state, query FROM pg_stat_activity WHERE datname = current_database() AND pid <> "
      "pg_backend_pid() ORDER BY pid");
}

// Opening costs one message after the connection: the schema's check and
// the routes in the transaction they read in, begun and ended there.  The
// view queries then go on with that connection.
TEST(PgHub, OpeningReadsTheCheckAndTheRoutesInOneMessageOnTheConnectionTheViewsUse) {
  NEED_CLUSTER();
  hub::pgtest::Database db;
  ASSERT_TRUE(db.ok());
  ASSERT_NO_FATAL_FAILURE(copyDemoHub({db.conninfo()}));
  std::string err;
  auto server = Server::openHub(db.conninfo(), viewOptions(nullptr), &err);
  ASSERT_TRUE(server) << err;
  const std::vector<std::string> opened = otherSessions(db);
  ASSERT_EQ(opened.size(), 1u);
  const std::string& last = opened[0];
  const std::string pid = last.substr(0, last.find('|'));
  EXPECT_NE(last.find("|idle|BEGIN ISOLATION LEVEL REPEATABLE READ READ ONLY; SELECT "), std::string::npos) << last;
  EXPECT_NE(last.find("pg_attribute"), std::string::npos) << last;
  EXPECT_NE(last.find("FROM hub_routes"), std::string::npos) << last;
  EXPECT_EQ(last.substr(last.size() - 6), "COMMIT") << last;
  EXPECT_EQ(answer(*server, "SELECT PLXNAME, STRUCTNAME FROM MPLXCF"),
            "PLEXA|DSNDB0G_LOCK1\nPLEXB|ISGLOCK\nPLEXC|IXCSTR01\n");
  const std::vector<std::string> after = otherSessions(db);
  ASSERT_EQ(after.size(), 1u);
  EXPECT_EQ(after[0].rfind(pid + "|", 0), 0u) << after[0] << " (opened on " << pid << ")";
  // A server that is not there fails the opening as it fails a view query.
  const std::string nowhere = "host=/nonexistent port=1 dbname=x";
  EXPECT_FALSE(Server::openHub(nowhere, viewOptions(nullptr), &err));
  EXPECT_EQ(err.rfind(nowhere + ": cannot reach the database " + nowhere + ": connection to server on socket", 0), 0u)
      << err;
}

// Routes the hub cannot take refuse it with the routes' own message, and
// leave no session in a transaction.
TEST(PgHub, RoutesThatCannotBeReadRefuseTheHub) {
  NEED_CLUSTER();
  struct Case {
    std::string change;
    std::string error;  // after the conninfo
  };
  const std::string rule = ": every route needs a text pattern and target";
  const Case cases[] = {
      {"ALTER TABLE hub_routes ALTER pattern DROP NOT NULL; "
       "INSERT INTO hub_routes (pattern, target) VALUES ('A:*', 'x'), (NULL, 'x')",
       ": route 2 has a pattern that is NULL" + rule},
      {"ALTER TABLE hub_routes ALTER target TYPE integer USING 0; INSERT INTO hub_routes VALUES ('A:*', 7)",
       ": route 1 has a target that is not text" + rule},
      {"DROP TABLE hub_routes", ": ERROR:  relation \"hub_routes\" does not exist"},
  };
  for (const Case& c : cases) {
    hub::pgtest::Database db;
    ASSERT_TRUE(db.ok());
    std::string err;
    ASSERT_TRUE(hub::server::pg::initHub(db.conninfo(), false, &err)) << err;
    db.exec(c.change);
    EXPECT_FALSE(Server::openHub(db.conninfo(), viewOptions(nullptr), &err)) << c.change;
    EXPECT_EQ(err.rfind(db.conninfo() + c.error, 0), 0u) << c.change << ": " << err;
    for (const std::string& s : otherSessions(db))
      EXPECT_NE(s.find("|idle|"), std::string::npos) << c.change << ": " << s;
  }
}

// A column is checked by the type it has as the catalogs tell it: a domain
// as its base type, a char(n) with its width, an array or a type of a user's
// own by what it is.
TEST(PgHub, AColumnOfAnotherTypeIsRefusedNamingItsType) {
  NEED_CLUSTER();
  struct Case {
    std::string change;  // on mcfstrct, whose cfsystem is char(8) and prblmusers integer
    std::string error;   // after the conninfo; empty: the hub opens
  };
  const std::string wrong = ": column mcfstrct.";
  const Case cases[] = {
      {"ALTER COLUMN cfsystem TYPE char(9)", wrong + "cfsystem is character(9), not character(8) as the views read it"},
      {"ALTER COLUMN cfsystem TYPE varchar(8)",
       wrong + "cfsystem is character varying, not character(8) as the views read it"},
      {"ALTER COLUMN prblmusers TYPE bigint", wrong + "prblmusers is bigint, not integer as the views read it"},
      {"ALTER COLUMN prblmusers TYPE int[] USING NULL",
       wrong + "prblmusers is ARRAY, not integer as the views read it"},
      {"ALTER COLUMN prblmusers TYPE hub_kind USING NULL",
       wrong + "prblmusers is USER-DEFINED, not integer as the views read it"},
      {"ALTER COLUMN cfsystem TYPE hub_name8", ""},
      {"ALTER COLUMN prblmusers TYPE hub_count", ""},
      {"DROP COLUMN totalusers", wrong.substr(0, 2) + "no such column: mcfstrct.totalusers"},
  };
  for (const Case& c : cases) {
    hub::pgtest::Database db;
    ASSERT_TRUE(db.ok());
    std::string err;
    ASSERT_TRUE(hub::server::pg::initHub(db.conninfo(), false, &err)) << err;
    db.exec(
        "CREATE TYPE hub_kind AS ENUM ('a'); CREATE DOMAIN hub_name8 AS char(8) COLLATE \"C\"; "
        "CREATE DOMAIN hub_count AS integer; ALTER TABLE mcfstrct " +
        c.change);
    err.clear();
    const bool opened = static_cast<bool>(Server::openHub(db.conninfo(), viewOptions(nullptr), &err));
    EXPECT_EQ(opened, c.error.empty()) << c.change << ": " << err;
    if (!c.error.empty()) {
      EXPECT_EQ(err, db.conninfo() + c.error) << c.change;
    }
  }
}

// Rows written into a PostgreSQL hub by the collectors' own SQL meet the
// bounds of hub/schema.sql: a char(n) holds n bytes (not n characters), an
// integer column the one range the views read it in, and no text a NUL.
TEST(PgHub, TheSchemaBoundsTextByBytesAndIntegersByTheViewsRange) {
  NEED_CLUSTER();
  hub::pgtest::Database db;
  ASSERT_TRUE(db.ok());
  std::string err;
  ASSERT_TRUE(hub::server::pg::initHub(db.conninfo(), false, &err)) << err;
  const struct {
    std::string insert;
    bool loads;
  } cases[] = {
      {"INSERT INTO mcfstrct (at_node, cfsystem) VALUES ('N', '\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9')", true},
      {"INSERT INTO mcfstrct (at_node, cfsystem) VALUES ('N', 'ABCDEFGH')", true},
      {"INSERT INTO mcfstrct (at_node, cfsystem) VALUES ('N', '\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9')", false},
      {"INSERT INTO mcfstrct (at_node, cfsystem) VALUES ('N', E'A\\x00B')", false},
      {"INSERT INTO mglblenq (at_node, swapped, type, asid, enqpflag) VALUES ('N', -128, 127, 65535, 255)", true},
      {"INSERT INTO mglblenq (at_node, swapped) VALUES ('N', 200)", false},
      {"INSERT INTO enq_tasks (at_node, type) VALUES ('N', 255)", false},
      {"INSERT INTO mglblenq (at_node, asid) VALUES ('N', -1)", false},
      {"INSERT INTO enq_tasks (at_node, enqpflag) VALUES ('N', -129)", false},
      {"INSERT INTO msrvcls (at_node, pergimp) VALUES ('N', 40000)", false},
  };
  for (const auto& c : cases) {
    PGresult* r = PQexec(db.conn(), c.insert.c_str());
    EXPECT_EQ(PQresultStatus(r) == PGRES_COMMAND_OK, c.loads) << c.insert << ": " << PQerrorMessage(db.conn());
    PQclear(r);
  }
}

TEST(PgHub, RoutedStatementsFailWithTheServersMessageOnTimeoutAndWhenUnreachable) {
  NEED_CLUSTER();
  hub::pgtest::Database hubDb, agents;
  ASSERT_TRUE(hubDb.ok() && agents.ok());
  std::string err;
  ASSERT_NO_FATAL_FAILURE(copyDemoHub({hubDb.conninfo(), agents.conninfo()}));
  hubDb.exec("INSERT INTO hub_routes (pattern, target) VALUES ('PLEXB:*', '" + agents.conninfo() +
             "'), ('PLEXC:*', 'host=/nonexistent port=1 dbname=x')");
  // Another connection holds a lock no read can pass.
  PGconn* locker = PQconnectdb(agents.conninfo().c_str());
  PQclear(PQexec(locker, "BEGIN; LOCK TABLE mcfstrct IN ACCESS EXCLUSIVE MODE"));
  std::ostringstream log;
  hub::server::Options options = viewOptions(&log);
  options.pgTimeouts.statementMilliseconds = 300;
  options.routeTargets = {agents.conninfo(), "/nonexistent"};
  auto server = Server::openHub(hubDb.conninfo(), options, &err);
  ASSERT_TRUE(server) << err;
  std::string notAsked;
  server->onQueryEnd = [&](const hub::server::QueryReport& r) { notAsked = hub::server::notAskedText(r.notAsked); };
  std::string got = answer(*server, "SELECT PLXNAME, STRUCTNAME FROM MPLXCF");
  PQclear(PQexec(locker, "ROLLBACK"));
  PQfinish(locker);
  // PLEXA answers from the hub itself; PLEXB timed out, PLEXC is unreachable.
  EXPECT_EQ(got, "PLEXA|DSNDB0G_LOCK1\n");
  EXPECT_NE(log.str().find("statement timeout"), std::string::npos) << log.str();
  EXPECT_NE(log.str().find("OpenRequest status 640"), std::string::npos) << log.str();
  EXPECT_NE(log.str().find("cannot reach the database host=/nonexistent port=1 dbname=x"), std::string::npos)
      << log.str();
  // Neither is "no data": the server says which nodes it could not ask.
  EXPECT_EQ(notAsked.rfind("2 nodes could not be asked: ", 0), 0u) << notAsked;
  EXPECT_NE(notAsked.find("PLEXB:GATEWAY (lost the database " + agents.conninfo()), std::string::npos) << notAsked;
  EXPECT_NE(notAsked.find("statement timeout"), std::string::npos) << notAsked;
  EXPECT_NE(notAsked.find("PLEXC:GATEWAY (cannot reach the database host=/nonexistent"), std::string::npos) << notAsked;
  // The lock gone, the same server reads PLEXB through its route again.
  EXPECT_EQ(answer(*server, "SELECT PLXNAME, STRUCTNAME FROM MPLXCF"), "PLEXA|DSNDB0G_LOCK1\nPLEXB|ISGLOCK\n");
  EXPECT_NE(notAsked.find("PLEXC:GATEWAY"), std::string::npos) << notAsked;
  EXPECT_EQ(notAsked.find("PLEXB"), std::string::npos) << notAsked;
}

TEST(PgHub, TheHubsOwnDatabaseTimingOutFailsTheQuery) {
  NEED_CLUSTER();
  hub::pgtest::Database hubDb;
  ASSERT_TRUE(hubDb.ok());
  std::string err;
  ASSERT_NO_FATAL_FAILURE(copyDemoHub({hubDb.conninfo()}));
  std::ostringstream log;
  hub::server::Options options = viewOptions(&log);
  options.pgTimeouts.statementMilliseconds = 300;
  auto server = Server::openHub(hubDb.conninfo(), options, &err);
  ASSERT_TRUE(server) << err;
  PGconn* locker = PQconnectdb(hubDb.conninfo().c_str());
  PQclear(PQexec(locker, "BEGIN; LOCK TABLE mcfstrct IN ACCESS EXCLUSIVE MODE"));
  std::string got = answer(*server, "SELECT PLXNAME, STRUCTNAME FROM MPLXCF");
  PQclear(PQexec(locker, "ROLLBACK"));
  PQfinish(locker);
  // Not PLEXA alone, or no rows: the query fails, and says why.
  EXPECT_EQ(got.rfind("error: ", 0), 0u) << got;
  EXPECT_NE(got.find("the hub's database failed: lost the database " + hubDb.conninfo()), std::string::npos) << got;
  EXPECT_NE(got.find("statement timeout"), std::string::npos) << got;
  EXPECT_EQ(answer(*server, "SELECT PLXNAME, STRUCTNAME FROM MPLXCF"),
            "PLEXA|DSNDB0G_LOCK1\nPLEXB|ISGLOCK\nPLEXC|IXCSTR01\n");
}

TEST(PgHub, TheHubsConnectionEndedByTheServerFailsTheQueryOnlyWhenItWasInUse) {
  NEED_CLUSTER();
  hub::pgtest::Database hubDb;
  ASSERT_TRUE(hubDb.ok());
  std::string err;
  ASSERT_NO_FATAL_FAILURE(copyDemoHub({hubDb.conninfo()}));
  std::ostringstream log;
  auto server = Server::openHub(hubDb.conninfo(), viewOptions(&log), &err);
  ASSERT_TRUE(server) << err;
  const std::string rows = "PLEXA|DSNDB0G_LOCK1\nPLEXB|ISGLOCK\nPLEXC|IXCSTR01\n";
  const char* const query = "SELECT PLXNAME, STRUCTNAME FROM MPLXCF";
  ASSERT_EQ(answer(*server, query), rows);
  const std::string others =
      "SELECT count(pg_terminate_backend(pid)) FROM pg_stat_activity WHERE datname = current_database() AND pid <> "
      "pg_backend_pid()";
  // Between queries: the next one connects again and answers.
  EXPECT_EQ(hubDb.rows(others), std::vector<std::string>{"1"});
  EXPECT_EQ(answer(*server, query), rows);
  // In the middle of one (its statement waiting for a lock): it fails, and says why.
  hubDb.exec("BEGIN");
  hubDb.exec("LOCK TABLE mcfstrct IN ACCESS EXCLUSIVE MODE");
  std::thread killer([&] {
    for (int i = 0; i < 200; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      if (hubDb.rows("SELECT count(*) FROM pg_stat_activity WHERE datname = current_database() AND wait_event_type "
                     "= 'Lock'") != std::vector<std::string>{"0"})
        break;
    }
    hubDb.rows(others);
  });
  std::string got = answer(*server, query);
  killer.join();
  hubDb.exec("ROLLBACK");
  EXPECT_EQ(got.rfind("error: ", 0), 0u) << got;
  EXPECT_NE(got.find("the hub's database failed: lost the database " + hubDb.conninfo()), std::string::npos) << got;
  EXPECT_EQ(answer(*server, query), rows);
}

// The processes of the cluster whose data folder is `data`: its
// postmaster (postmaster.pid's first line) and the postmaster's children.
std::vector<pid_t> clusterProcesses(const std::string& data) {
  std::vector<pid_t> pids;
  std::ifstream pidFile(data + "/postmaster.pid");
  pid_t postmaster = 0;
  if (!(pidFile >> postmaster) || postmaster <= 0) return pids;
  pids.push_back(postmaster);
  DIR* proc = opendir("/proc");
  while (dirent* e = proc ? readdir(proc) : nullptr) {
    pid_t pid = std::atoi(e->d_name);
    if (pid <= 0) continue;
    std::ifstream stat(std::string("/proc/") + e->d_name + "/stat");
    std::string line;
    std::getline(stat, line);
    // pid (comm) state ppid ...: the name may hold blanks, not ')'.
    size_t close = line.rfind(')');
    if (close == std::string::npos) continue;
    std::istringstream rest(line.substr(close + 1));
    std::string state;
    pid_t parent = 0;
    if (rest >> state >> parent && parent == postmaster) pids.push_back(pid);
  }
  if (proc) closedir(proc);
  return pids;
}

// Stops every process of a cluster while it lives; they go on afterwards,
// whatever the test did.
class Frozen {
 public:
  explicit Frozen(std::vector<pid_t> pids) : pids_(std::move(pids)) {
    for (pid_t p : pids_) kill(p, SIGSTOP);
  }
  ~Frozen() {
    for (pid_t p : pids_) kill(p, SIGCONT);
  }
  Frozen(const Frozen&) = delete;
  Frozen& operator=(const Frozen&) = delete;

 private:
  std::vector<pid_t> pids_;
};

TEST(PgHub, AFrozenServerHoldsAQueryNoLongerThanItsTimeout) {
  const char* data = std::getenv("HUB_PG_FROZEN_DATA");
  if (hub::pgtest::cluster("HUB_PG_FROZEN").empty() || !data)
    GTEST_SKIP() << "no cluster of its own to freeze (HUB_PG_FROZEN, HUB_PG_FROZEN_DATA)";
  hub::pgtest::Database hubDb("HUB_PG_FROZEN");
  ASSERT_TRUE(hubDb.ok());
  std::string err;
  ASSERT_NO_FATAL_FAILURE(copyDemoHub({hubDb.conninfo()}));
  std::ostringstream log;
  hub::server::Options options = viewOptions(&log);
  options.pgTimeouts = {.connectSeconds = 2, .statementMilliseconds = 1000};
  auto server = Server::openHub(hubDb.conninfo(), options, &err);
  ASSERT_TRUE(server) << err;
  const std::string rows = answer(*server, "SELECT PLXNAME, STRUCTNAME FROM MPLXCF");
  ASSERT_EQ(rows, "PLEXA|DSNDB0G_LOCK1\nPLEXB|ISGLOCK\nPLEXC|IXCSTR01\n");
  // The query's COMMIT, sent without waiting, answered before the freeze (on
  // a loaded machine it may not be yet): the next query then waits on its
  // own statement, not on that answer.
  auto committed = [&] {
    for (const std::string& s : otherSessions(hubDb))
      if (s.find("|idle|COMMIT") != std::string::npos) return true;
    return false;
  };
  for (int i = 0; i < 100 && !committed(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  std::vector<pid_t> pids = clusterProcesses(data);
  ASSERT_GE(pids.size(), 2u) << "no server processes found under " << data;
  using Clock = std::chrono::steady_clock;
  auto seconds = [](Clock::duration d) { return std::chrono::duration<double>(d).count(); };
  {
    Frozen frozen(pids);
    // On the open connection: the statement's deadline and the cancel's.
    auto start = Clock::now();
    std::string got = answer(*server, "SELECT PLXNAME, STRUCTNAME FROM MPLXCF");
    double held = seconds(Clock::now() - start);
    EXPECT_NE(got.find("error: "), std::string::npos) << got;
    EXPECT_NE(got.find("the hub's database failed: lost the database"), std::string::npos) << got;
    EXPECT_NE(got.find("did not answer in time"), std::string::npos) << got;
    EXPECT_LT(held, 15) << "a frozen server held the query " << held << " s";
    std::cout << "a frozen server held a query " << held << " s (statement timeout 1 s)\n";
    // A new connection: the connect timeout.
    start = Clock::now();
    EXPECT_FALSE(Server::openHub(hubDb.conninfo(), options, &err));
    double connecting = seconds(Clock::now() - start);
    EXPECT_NE(err.find("timeout"), std::string::npos) << err;
    EXPECT_LT(connecting, 15) << "a frozen server held the connection " << connecting << " s";
    std::cout << "a frozen server held a connection " << connecting << " s (connect timeout 2 s)\n";
  }
  // Thawed, the same server answers again on a new connection.
  EXPECT_EQ(answer(*server, "SELECT PLXNAME, STRUCTNAME FROM MPLXCF"), rows);
}

}  // namespace
