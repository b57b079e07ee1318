// A hub file that a writer holds locked: a view query waits up to the busy
// timeout, then fails as one to ask again (QueryReport::busy, SQLITE_BUSY),
// and answers once the writer is done.  A route's file likewise.  The read
// transaction of a view query ends with it.
#include <chrono>
#include <sstream>

#include "hub/store/hubscript.h"
#include "support.h"

namespace platform_test {
namespace {

using Clock = std::chrono::steady_clock;

// kHubScript in a hub file (rollback journal: a writer's lock keeps readers
// out), with `routes` (SQL) after it.
std::string hubFile(const TempDir& dir, const std::string& name, const std::string& routes = "") {
  const std::string path = dir.path(name);
  sqlite3* db = nullptr;
  EXPECT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
  std::string err;
  EXPECT_TRUE(hub::server::runScript(db, hub::server::hubSchemaText(), "schema.sql", &err) &&
              hub::server::loadHubScript(db, kHubScript, "hub.sql", 60, &err) &&
              hub::server::runScript(db, routes, "routes", &err))
      << err;
  sqlite3_close(db);
  return path;
}

// What the view does: reads MSRVCLS AT a node, leaving the status.
std::function<void(uint32_t, HostObject*)> readAtNode(int32_t* status) {
  return [status](uint32_t, HostObject*) {
    HostHandle path = makePath();
    Statement s;
    *status = openStatement(path, "SELECT MSRVCLS.CLSNAME FROM RZ4.MSRVCLS AT (\"PLEXA:GATEWAY\");", &s);
    if (*status == 0) *status = host_fetch_row(&s.cursor, s.output);
    host_close_request(&s.request);
    host_drop(&s.request);
    host_drop(&s.plan);
    host_drop(&path);
  };
}

// A hub file whose node PLEXA:GATEWAY is routed to a file of its own, and
// the options of a server over it: the busy timeout, the log.
Options routedHub(const TempDir& dir, int busyMilliseconds, std::ostream* log, std::string* route, std::string* hub) {
  *route = hubFile(dir, "route.db");
  *hub = hubFile(dir, "hub.db",
                 "CREATE TABLE HUB_ROUTES (PATTERN TEXT, TARGET TEXT);"
                 "INSERT INTO HUB_ROUTES VALUES ('PLEXA:GATEWAY', '" +
                     *route + "');");
  mountLinkedViews();
  Options options;
  options.viewsDir = dir.dir();
  options.busyTimeoutMilliseconds = busyMilliseconds;
  options.routeTargets = {*route};
  options.log = log;
  return options;
}

TEST(HubLocks, AViewQueryOnALockedHubOrRouteFailsAsBusyAfterTheTimeoutAndAnswersAfterwards) {
  TempDir dir;
  std::string route, hub;
  std::ostringstream log;
  const Options options = routedHub(dir, 300, &log, &route, &hub);
  for (const std::string& locked : {hub, route}) {
    SCOPED_TRACE(locked);
    std::string err;
    auto server = Server::openHub(hub, options, &err);
    ASSERT_TRUE(server) << err;
    sqlite3* writer = nullptr;
    ASSERT_EQ(sqlite3_open(locked.c_str(), &writer), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(writer, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
    int32_t status = 0;
    auto start = Clock::now();
    QueryReport r = runInCreate(*server, "MPLXXCF", readAtNode(&status));
    double waited = std::chrono::duration<double>(Clock::now() - start).count();
    EXPECT_NE(status, 0);
    EXPECT_TRUE(r.busy);
    EXPECT_EQ(
        r.error,
        "MPLXXCF: view PLEXXCFV: the database is locked by a writer (for longer than the busy timeout of 300 ms)");
    EXPECT_GE(waited, 0.25) << "the query did not wait for the writer";
    EXPECT_LT(waited, 10);
    // Through SQL the caller sees SQLITE_BUSY, not a plain error.
    linkedView().create = [&](uint32_t id, HostObject* o) {
      readAtNode (&status)(id, o);
      return 0;
    };
    sqlite3_stmt* s = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(server->db(), "SELECT * FROM MPLXXCF", -1, &s, nullptr), SQLITE_OK);
    EXPECT_EQ(sqlite3_step(s), SQLITE_BUSY);
    sqlite3_finalize(s);
    linkedView().create = nullptr;
    // A hub opened meanwhile says why it cannot be read.
    bool busy = false;
    EXPECT_EQ(!Server::openHub(hub, options, &err, &busy), locked == hub);
    EXPECT_EQ(busy, locked == hub) << err;

    ASSERT_EQ(sqlite3_exec(writer, "COMMIT", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(writer);
    r = runInCreate(*server, "MPLXXCF", readAtNode(&status));
    EXPECT_EQ(status, 0);
    EXPECT_FALSE(r.busy);
    EXPECT_FALSE(r.failed()) << r.error;
  }
}

// A statement that failed is never an answer kept for the rest of the user
// statement: once the route's writer is done, the next view query of the
// same statement reads its rows.
TEST(HubLocks, AStatementThatFoundItsRouteLockedIsAskedAgainInTheSameUserStatement) {
  TempDir dir;
  std::string route, hub;
  std::ostringstream log;
  const Options options = routedHub(dir, 100, &log, &route, &hub);
  std::string err;
  auto server = Server::openHub(hub, options, &err);
  ASSERT_TRUE(server) << err;
  server->beginStatement();
  // Once without the lock (an answer is kept when its statement runs again),
  // then while the route's file is locked.
  int32_t status = -1;
  EXPECT_FALSE(runInCreate(*server, "MPLXXCF", readAtNode(&status)).failed());
  EXPECT_EQ(status, 0);
  sqlite3* writer = nullptr;
  ASSERT_EQ(sqlite3_open(route.c_str(), &writer), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(writer, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
  EXPECT_TRUE(runInCreate(*server, "MPLXXCF", readAtNode(&status)).busy);
  EXPECT_NE(status, 0);
  ASSERT_EQ(sqlite3_exec(writer, "COMMIT", nullptr, nullptr, nullptr), SQLITE_OK);
  sqlite3_close(writer);
  QueryReport r = runInCreate(*server, "MPLXXCF", readAtNode(&status));
  server->endStatement();
  EXPECT_EQ(status, 0) << "the failed statement's (empty) answer was kept";
  EXPECT_FALSE(r.failed()) << r.error;
}

int countNodes(sqlite3* db) {
  sqlite3_stmt* s = nullptr;
  sqlite3_prepare_v2(db, "SELECT count(*) FROM INODESTS", -1, &s, nullptr);
  int n = sqlite3_step(s) == SQLITE_ROW ? sqlite3_column_int(s, 0) : -1;
  sqlite3_finalize(s);
  return n;
}

// The snapshot a view query reads ends with it: the connection sees the next
// commit, and a transaction of the user's own is left as it was.
TEST(HubLocks, AViewQueryEndsItsReadTransactionAndLeavesTheUsersAlone) {
  TempDir dir;
  const std::string hub = hubFile(dir, "hub.db");
  mountLinkedViews();
  Options options;
  options.viewsDir = dir.dir();
  std::string err;
  auto server = Server::openHub(hub, options, &err);
  ASSERT_TRUE(server) << err;
  sqlite3* writer = nullptr;
  ASSERT_EQ(sqlite3_open(hub.c_str(), &writer), SQLITE_OK);
  int32_t status = -1;
  linkedView().create = [&](uint32_t id, HostObject* o) {
    readAtNode (&status)(id, o);
    return 0;
  };
  auto viewQuery = [&] {
    status = -1;
    EXPECT_EQ(sqlite3_exec(server->db(), "SELECT * FROM MPLXXCF", nullptr, nullptr, nullptr), SQLITE_OK);
    EXPECT_EQ(status, 0);
  };
  const int before = countNodes(server->db());
  viewQuery();
  EXPECT_TRUE(sqlite3_get_autocommit(server->db()));
  ASSERT_EQ(sqlite3_exec(writer, "INSERT INTO INODESTS (NODE) VALUES ('NEW')", nullptr, nullptr, nullptr), SQLITE_OK);
  EXPECT_EQ(countNodes(server->db()), before + 1);

  ASSERT_EQ(sqlite3_exec(server->db(), "BEGIN", nullptr, nullptr, nullptr), SQLITE_OK);
  viewQuery();
  EXPECT_FALSE(sqlite3_get_autocommit(server->db())) << "the user's transaction was ended";
  ASSERT_EQ(sqlite3_exec(server->db(), "COMMIT", nullptr, nullptr, nullptr), SQLITE_OK);
  linkedView().create = nullptr;
  sqlite3_close(writer);
}

}  // namespace
}  // namespace platform_test
