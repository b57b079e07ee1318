// consistency_test.cpp - a view query reads one snapshot of a PostgreSQL hub:
// while another connection writes a contended resource's owner (at one
// PlexHub) and its waiter (at the other PlexHub of the enqplex) in one
// transaction, and takes both away again, every report of the merge view
// shows the resource whole or not at all, never its owner alone.  So do the
// view queries of one user statement together: the report joined with its
// detail rows gives the resource both of its rows or none.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <atomic>
#include <chrono>
#include <set>
#include <string>
#include <thread>

#include "hub/server/server.h"
#include "hub/store/pg_hub.h"
#include "pg_support.h"

namespace {

using hub::server::Server;

constexpr const char* kOwner =
    "INSERT INTO mglblenq (at_node, majorname, minorname, owntaskct, waittaskct, maxwaittm, owningas, waitingas, "
    "sysname, swapped, type, asid, waittime, report, originnode, enqpflag) VALUES ('PLEXB:GATEWAY', 'SYSDSN', "
    "'HALF.WRITTEN', 1, 0, 0, 'WRITER', '', 'SYSC', 0, 0, 40, 0, 'YES', 'PLEXB:SYSC:PLEXVIEW', 128)";
constexpr const char* kWaiter =
    "INSERT INTO mglblenq (at_node, majorname, minorname, owntaskct, waittaskct, maxwaittm, owningas, waitingas, "
    "sysname, swapped, type, asid, waittime, report, originnode, enqpflag) VALUES ('PLEXC:GATEWAY', 'SYSDSN', "
    "'HALF.WRITTEN', 0, 1, 77, '', 'READER', 'SYSE', 0, 1, 41, 77, 'YES', 'PLEXC:SYSE:PLEXVIEW', 0)";
constexpr const char* kRemove = "DELETE FROM mglblenq WHERE minorname = 'HALF.WRITTEN'";

std::string report(Server& server) {
  std::string out;
  char* err = nullptr;
  int rc = sqlite3_exec(
      server.db(),
      "SELECT MAJORNAME, MINORNAME, OWNTASKCT, WAITTASKCT, MAXWAITTM, ENQPLEX FROM MENTRENQ WHERE REPORT = 'YES'",
      [](void* o, int n, char** v, char**) {
        auto* s = static_cast<std::string*>(o);
        for (int i = 0; i < n; ++i) *s += std::string(v[i] ? v[i] : "NULL") + (i + 1 < n ? "|" : "\n");
        return 0;
      },
      &out, &err);
  EXPECT_EQ(rc, SQLITE_OK) << (err ? err : "");
  sqlite3_free(err);
  return out;
}

// The demo hub copied into `db`, opened there; null (and a failure) when
// it cannot be.
std::unique_ptr<Server> demoHubIn(const hub::pgtest::Database& db) {
  hub::server::Options options;
  options.viewsDir = VIEWS_DIR;
  options.messageLimit = 0;
  std::string err;
  auto demo = Server::openHub(DEMO_HUB, options, &err);
  if (!demo || !hub::server::pg::copyHub(demo->db(), db.conninfo(), &err)) {
    ADD_FAILURE() << err;
    return nullptr;
  }
  auto server = Server::openHub(db.conninfo(), options, &err);
  if (!server) ADD_FAILURE() << err;
  return server;
}

TEST(Snapshot, TheMergeViewSeesAResourceWholeOrNotAtAllWhileItIsWritten) {
  if (hub::pgtest::cluster().empty()) GTEST_SKIP() << "no PostgreSQL cluster (HUB_PG_A)";
  hub::pgtest::Database db;
  ASSERT_TRUE(db.ok());
  auto server = demoHubIn(db);
  ASSERT_TRUE(server);

  // The two consistent states, and the half-written one the test must never see.
  const std::string without = report(*server);
  db.exec(kOwner);
  const std::string half = report(*server);
  db.exec(kWaiter);
  const std::string with = report(*server);
  db.exec(kRemove);
  ASSERT_NE(without, with);
  ASSERT_NE(half, with);
  ASSERT_NE(half, without);
  ASSERT_EQ(report(*server), without);

  std::atomic<bool> stop{false};
  std::atomic<int> writes{0};
  std::thread writer([&] {
    PGconn* c = PQconnectdb(db.conninfo().c_str());
    // Each transaction holds the half-written state for a while before it
    // commits: a reader without a snapshot would meet it often.
    const std::string add = std::string("BEGIN; ") + kOwner + "; SELECT pg_sleep(0.002); " + kWaiter + "; COMMIT;";
    const std::string remove = std::string("BEGIN; ") + kRemove + "; COMMIT;";
    while (!stop && PQstatus(c) == CONNECTION_OK) {
      for (const std::string* sql : {&add, &remove}) {
        PGresult* r = PQexec(c, sql->c_str());
        PQclear(r);
        ++writes;
      }
    }
    PQfinish(c);
  });
  std::set<std::string> seen;
  int queries = 0;
  auto until = std::chrono::steady_clock::now() + std::chrono::seconds(4);
  while (queries < 300 && std::chrono::steady_clock::now() < until) {
    std::string r = report(*server);
    ++queries;
    EXPECT_TRUE(r == without || r == with) << "query " << queries << " saw:\n" << r;
    if (r != without && r != with) break;
    seen.insert(r);
  }
  stop = true;
  writer.join();
  EXPECT_GT(writes.load(), 10) << "the writer hardly ran";
  EXPECT_GT(queries, 10);
}

// The resource being written through the report left-joined with its
// detail rows: "rows/owners/waiters", "0/-/-" when the report does not
// list it, "1/-/-" when its detail query finds it gone.
std::string joined(Server& server) {
  std::string out;
  char* err = nullptr;
  int rc = sqlite3_exec(
      server.db(),
      "SELECT COUNT(*) || '/' || IFNULL(SUM(d.OWNINGAS <> ''), '-') || '/' || IFNULL(SUM(d.WAITINGAS <> ''), '-') "
      "FROM MENTRENQ r LEFT JOIN MENTRENQ d ON d.MAJORNAME = r.MAJORNAME AND d.MINORNAME = r.MINORNAME AND "
      "d.ENQPLEX = r.ENQPLEX WHERE r.REPORT = 'YES' AND r.MINORNAME = 'HALF.WRITTEN'",
      [](void* o, int, char** v, char**) {
        *static_cast<std::string*>(o) = v[0] ? v[0] : "NULL";
        return 0;
      },
      &out, &err);
  EXPECT_EQ(rc, SQLITE_OK) << (err ? err : "");
  sqlite3_free(err);
  return out;
}

TEST(Snapshot, TheViewQueriesOfOneStatementSeeAResourceWholeOrNotAtAll) {
  if (hub::pgtest::cluster().empty()) GTEST_SKIP() << "no PostgreSQL cluster (HUB_PG_A)";
  hub::pgtest::Database db;
  ASSERT_TRUE(db.ok());
  auto server = demoHubIn(db);
  ASSERT_TRUE(server);
  ASSERT_EQ(joined(*server), "0/-/-");
  db.exec(std::string(kOwner) + "; " + kWaiter);
  ASSERT_EQ(joined(*server), "2/1/1");
  db.exec(kRemove);

  // The resource comes and goes while the join runs: its report row and its
  // detail query are read at different moments.
  std::atomic<bool> stop{false};
  std::thread writer([&] {
    PGconn* c = PQconnectdb(db.conninfo().c_str());
    const std::string add = std::string("BEGIN; ") + kOwner + "; " + kWaiter + "; COMMIT; SELECT pg_sleep(0.001);";
    const std::string remove = std::string("BEGIN; ") + kRemove + "; COMMIT; SELECT pg_sleep(0.001);";
    while (!stop && PQstatus(c) == CONNECTION_OK)
      for (const std::string* sql : {&add, &remove}) PQclear(PQexec(c, sql->c_str()));
    PQfinish(c);
  });
  std::set<std::string> seen;
  int statements = 0;
  auto until = std::chrono::steady_clock::now() + std::chrono::seconds(4);
  while (statements < 400 && std::chrono::steady_clock::now() < until) {
    const std::string r = joined(*server);
    ++statements;
    EXPECT_TRUE(r == "0/-/-" || r == "2/1/1") << "statement " << statements << " saw " << r;
    if (r != "0/-/-" && r != "2/1/1") break;
    seen.insert(r);
  }
  stop = true;
  writer.join();
  EXPECT_EQ(seen.size(), 2u) << "the statements never met the resource, or never missed it";
}

}  // namespace
