// pg_hub_test.cpp - PostgreSQL hubs on a real server: a generated hub written
// by COPY answers every view as the same hub in an SQLite file; a hub whose
// tables are missing is refused with a message; a password in the connection
// string is refused; a routed statement the server does not finish in the
// statement timeout fails with the server's message, and an unreachable
// PostgreSQL route fails its node's statements.
#include "hub/store/pg_hub.h"

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <unistd.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <thread>

#include "hub/server/server.h"
#include "pg_sink.h"
#include "pg_support.h"
#include "writers.h"

namespace {

using hub::server::Server;

const char* const kQueries[] = {
    "SELECT * FROM MPLXCF",
    "SELECT * FROM MPLXGRS",
    "SELECT * FROM MPLXENQ",
    "SELECT * FROM MPLXDAS",
    "SELECT * FROM MPLXXCF",
    "SELECT * FROM MPLXWLM",
    "SELECT * FROM MENTRENQ WHERE REPORT = 'YES'",
    "SELECT * FROM ENQWAITERS",
    "SELECT * FROM ENQBLOCKERS",
};

hub::server::Options viewOptions(std::ostream* log) {
  hub::server::Options o;
  o.viewsDir = VIEWS_DIR;
  o.messageLimit = 0;
  o.log = log;
  return o;
}

std::string answer(Server& server, const char* sql) {
  std::string out;
  char* msg = nullptr;
  int rc = sqlite3_exec(
      server.db(), sql,
      [](void* o, int n, char** v, char**) {
        auto* s = static_cast<std::string*>(o);
        for (int i = 0; i < n; ++i) *s += std::string(v[i] ? v[i] : "NULL") + (i + 1 < n ? "|" : "\n");
        return 0;
      },
      &out, &msg);
  if (rc != SQLITE_OK) out += std::string("error: ") + (msg ? msg : "") + "\n";
  sqlite3_free(msg);
  return out;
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
  const std::string file =
      (std::filesystem::temp_directory_path() / ("hubgen-pg-" + std::to_string(getpid()) + ".db")).string();
  {
    hub::gen::SqliteHubWriter lite(file);
    hub::gen::PostgresHubWriter pg(db.conninfo());
    std::vector<hub::gen::RowSink*> sinks = {&lite, &pg};
    hub::gen::generate(o, sinks);
    lite.finish();
    pg.finish();
  }
  std::ostringstream liteLog, pgLog;
  std::string err;
  auto lite = Server::openHub(file, viewOptions(&liteLog), &err);
  ASSERT_TRUE(lite) << err;
  auto pg = Server::openHub(db.conninfo(), viewOptions(&pgLog), &err);
  ASSERT_TRUE(pg) << err;
  for (const char* q : kQueries) {
    std::string want = answer(*lite, q);
    EXPECT_GT(want.size(), 0u) << q;
    EXPECT_EQ(answer(*pg, q), want) << q;
  }
  EXPECT_EQ(pgLog.str(), liteLog.str());
  std::filesystem::remove(file);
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

TEST(PgHub, RoutedStatementsFailWithTheServersMessageOnTimeoutAndWhenUnreachable) {
  NEED_CLUSTER();
  hub::pgtest::Database hubDb, agents;
  ASSERT_TRUE(hubDb.ok() && agents.ok());
  std::string err;
  {
    std::ostringstream ignored;
    auto demo = Server::openHub(DEMO_HUB, viewOptions(&ignored), &err);
    ASSERT_TRUE(demo) << err;
    ASSERT_TRUE(hub::server::pg::copyHub(demo->db(), hubDb.conninfo(), &err)) << err;
    ASSERT_TRUE(hub::server::pg::copyHub(demo->db(), agents.conninfo(), &err)) << err;
  }
  hubDb.exec("INSERT INTO hub_routes (pattern, target) VALUES ('PLEXB:*', '" + agents.conninfo() +
             "'), ('PLEXC:*', 'host=/nonexistent port=1 dbname=x')");
  // Another connection holds a lock no read can pass.
  PGconn* locker = PQconnectdb(agents.conninfo().c_str());
  PQclear(PQexec(locker, "BEGIN; LOCK TABLE mcfstrct IN ACCESS EXCLUSIVE MODE"));
  std::ostringstream log;
  hub::server::Options options = viewOptions(&log);
  options.pgTimeouts.statementMilliseconds = 300;
  auto server = Server::openHub(hubDb.conninfo(), options, &err);
  ASSERT_TRUE(server) << err;
  std::string got = answer(*server, "SELECT PLXNAME, STRUCTNAME FROM MPLXCF");
  PQclear(PQexec(locker, "ROLLBACK"));
  PQfinish(locker);
  // PLEXA answers from the hub itself; PLEXB timed out, PLEXC is unreachable.
  EXPECT_EQ(got, "PLEXA|DSNDB0G_LOCK1\n");
  EXPECT_NE(log.str().find("statement timeout"), std::string::npos) << log.str();
  EXPECT_NE(log.str().find("OpenRequest status 640"), std::string::npos) << log.str();
  EXPECT_NE(log.str().find("cannot reach the database host=/nonexistent port=1 dbname=x"), std::string::npos)
      << log.str();
  // The lock gone, the same server reads PLEXB through its route again.
  EXPECT_EQ(answer(*server, "SELECT PLXNAME, STRUCTNAME FROM MPLXCF"), "PLEXA|DSNDB0G_LOCK1\nPLEXB|ISGLOCK\n");
}

}  // namespace
