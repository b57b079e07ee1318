// The host side of the view protocol: objects and identifiers, the output
// descriptor area, storage, reachability, faults, leaks and the SQL log.
#include <algorithm>
#include <cstring>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>
#include <vector>

#include "hub/store/hubdb.h"
#include "support.h"

namespace platform_test {
namespace {

const char* kClassStatement =
    "SELECT    MSRVCLS.CLSNAME , MSRVCLS.PERIODNUM , MSRVCLS.PERHINDX , MSRVCLS.PERGLTYP  "
    "FROM      RZ4.MSRVCLS    AT (\"PLEXA:GATEWAY\") ;";

// Texts made here differ only in the node, which is what the test of statement reuse depends on.
std::string atStatement(const std::string& node) {
  return "SELECT MSRVCLS.CLSNAME FROM RZ4.MSRVCLS AT (\"" + node + "\");";
}

TEST(OutputArea, DeliversEachTypeAtItsWidthWithNullIndicators) {
  TempDir dir;
  auto server = openServer(dir);
  std::vector<std::vector<unsigned char>> fetched;
  std::vector<std::vector<int16_t>> nulls;
  int16_t count = 0, lengths[4] = {};
  std::vector<int32_t> statuses;
  runInCreate(*server, "MPLXXCF", [&](uint32_t, HostObject*) {
    HostHandle path = makePath();
    Statement s;
    // An ASSERT inside the lambda leaves only the lambda, not the test, so the results are
    // gathered in variables outside and checked after the query.
    ASSERT_EQ(openStatement(path, kClassStatement, &s), 0);
    count = sqlda_column_count(s.output);
    for (int i = 0; i < 4; ++i) lengths[i] = sqlda_length(s.output, i);
    int32_t st;
    // The status is kept because it tells how the loop ended: only HOST_END_OF_DATA means that all
    // rows were read.
    while ((st = host_fetch_row(&s.cursor, s.output)) == 0) {
      std::vector<unsigned char> row;
      std::vector<int16_t> ind;
      for (int i = 0; i < 4; ++i) {
        auto* p = static_cast<const unsigned char*>(sqlda_data(s.output, i));
        // The four columns are joined without gaps, so a row is 8 + 2 + 4 + 1 = 15 bytes.
        row.insert(row.end(), p, p + sqlda_length(s.output, i));
        ind.push_back(static_cast<int16_t>(sqlda_is_null(s.output, i)));
      }
      fetched.push_back(row);
      nulls.push_back(ind);
    }
    statuses.push_back(st);
    // A finished cursor stays finished: it must not start the rows over.
    statuses.push_back(host_fetch_row(&s.cursor, s.output));
    host_close_request(&s.request);
    host_drop(&s.request);
    host_drop(&s.plan);
    host_drop(&path);
  });
  EXPECT_EQ(count, 4);
  EXPECT_EQ(lengths[0], 8);
  EXPECT_EQ(lengths[1], 2);
  EXPECT_EQ(lengths[2], 4);
  EXPECT_EQ(lengths[3], 1);
  ASSERT_EQ(fetched.size(), 2u);  // only the rows AT PLEXA:GATEWAY, in insertion order
  // BATCH is filled with blanks to 8 bytes. The numbers follow with their low byte first: 1 in two
  // bytes, 140 in four, and a single byte 0xFE.
  const unsigned char first[] = {'B', 'A', 'T', 'C', 'H', ' ', ' ', ' ', 1, 0, 140, 0, 0, 0, 0xFE};
  EXPECT_EQ(fetched[0], std::vector<unsigned char>(first, first + sizeof first));
  // A null CLSNAME is delivered as 8 blanks, and only its indicator tells it from a blank name.
  // The bytes F9 FF FF FF are -7.
  const unsigned char second[] = {' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', 2, 0, 0xF9, 0xFF, 0xFF, 0xFF, 3};
  EXPECT_EQ(fetched[1], std::vector<unsigned char>(second, second + sizeof second));
  EXPECT_EQ(nulls[0], (std::vector<int16_t>{0, 0, 0, 0}));
  EXPECT_EQ(nulls[1], (std::vector<int16_t>{1, 0, 0, 0}));
  EXPECT_EQ(statuses, (std::vector<int32_t>{HOST_END_OF_DATA, HOST_END_OF_DATA}));
}

// Statements that differ only in their AT node share one prepared SQLite
// statement, reset between uses: the connection never holds more prepared
// statements than the cache keeps idle plus those in use, however many a
// query sends, and every use answers its own node.
TEST(Objects, StatementsAreReusedAcrossNodesAndQueriesAndTheirNumberIsBounded) {
  TempDir dir;
  auto server = openServer(dir);
  auto prepared = [&](const std::function<void(sqlite3_stmt*)>& each) {
    int n = 0;
    for (sqlite3_stmt* s = sqlite3_next_stmt(server->db(), nullptr); s; s = sqlite3_next_stmt(server->db(), s)) {
      ++n;
      if (each) each(s);
    }
    return n;
  };
  auto run = [&](const std::function<void(const HostHandle&)>& body) {
    runInCreate(*server, "MPLXXCF", [&](uint32_t, HostObject*) {
      HostHandle path = makePath();
      body(path);
      host_drop(&path);
    });
  };
  auto once = [](const HostHandle& path, const std::string& text, int* rows) {
    Statement s;
    ASSERT_EQ(openStatement(path, text.c_str(), &s), 0) << text;
    while (host_fetch_row(&s.cursor, s.output) == 0) ++*rows;
    host_close_request(&s.request);
    host_drop(&s.request);
    host_drop(&s.plan);
  };
  std::vector<int> rowsPerStatement;
  int mostAlive = 0;
  for (int query = 0; query < 3; ++query)
    run([&](const HostHandle& path) {
      for (int i = 0; i < 100; ++i) {
        int rows = 0;
        once(path, atStatement(i % 2 ? "PLEXA:GATEWAY" : "HUB01:HUB"), &rows);
        rowsPerStatement.push_back(rows);
        mostAlive = std::max(mostAlive, prepared(nullptr));
      }
    });
  ASSERT_EQ(rowsPerStatement.size(), 300u);
  for (size_t i = 0; i < rowsPerStatement.size(); ++i) EXPECT_EQ(rowsPerStatement[i], i % 2 ? 2 : 0) << i;
  EXPECT_EQ(mostAlive, 1);
  int runs = 0;
  prepared([&](sqlite3_stmt* s) { runs = sqlite3_stmt_status(s, SQLITE_STMTSTATUS_RUN, 0); });
  // Each query runs it twice per node: from the third time on, the same
  // statement at the same node is answered from the rows its second run kept.
  EXPECT_EQ(runs, 12) << "one prepared statement answers every node";
  // A distinct text for each statement: the connection keeps a bounded number.
  run([&](const HostHandle& path) {
    for (int i = 0; i < 200; ++i) {
      int rows = 0;
      once(path, "SELECT MSRVCLS.CLSNAME FROM RZ4.MSRVCLS WHERE MSRVCLS.PERHINDX = " + std::to_string(i) + ";", &rows);
    }
  });
  EXPECT_LE(prepared(nullptr), 64);
}

TEST(Objects, IdentifiersAreUniqueNonZeroAndDroppedHandlesGoStale) {
  TempDir dir;
  auto server = openServer(dir);
  std::set<uint16_t> ids;
  int32_t staleDrop = -1, staleFetch = -1, directDrop = -1, wrongLow = -1, otherHigh = -1;
  QueryReport r = runInCreate(*server, "MPLXXCF", [&](uint32_t id, HostObject* req) {
    ids.insert(req->id);
    HostHandle path = makePath();
    ids.insert(path.obj->id);
    Statement s;
    ASSERT_EQ(openStatement(path, kClassStatement, &s), 0);
    for (HostHandle* h : {&s.plan, &s.request, &s.cursor}) ids.insert(h->obj->id);
    // Only the low 16 bits of the handle's identifier name the object.
    HostHandle high = s.cursor;
    // Only the upper 16 bits change, so the fetch still succeeds; flipping the lowest bit in the
    // copy below names another object and is refused.
    high.id ^= 0xABCD0000u;
    otherHigh = host_fetch_row(&high, s.output);
    HostHandle low = s.cursor;
    low.id ^= 1;
    wrongLow = host_fetch_row(&low, s.output);
    // Dropping the request drops its cursor too, so the cursor's handle is stale without having
    // been dropped itself.
    ASSERT_EQ(host_drop(&s.request), 0);
    staleFetch = host_fetch_row(&s.cursor, s.output);
    ASSERT_EQ(host_drop(&s.plan), 0);
    // host_drop notices the stale identifier and reports a mismatch. The direct call after it gets
    // past that check and meets the server's own answer, HOST_RELEASED. It reads the dropped
    // object, so its memory has to stay readable while the query runs.
    staleDrop = host_drop(&s.plan);
    // Called past the caller's check, the server itself refuses the dropped object.
    directDrop = HOST_SQL(s.plan.obj, HOST_SQL_DROP, HostPlainFn)(s.plan.id, s.plan.obj);
    host_drop(&path);
    (void)id;
  });
  // The five are the request object, the path, the plan, the request and the cursor.
  EXPECT_EQ(ids.size(), 5u);
  EXPECT_EQ(ids.count(0), 0u);
  EXPECT_EQ(otherHigh, 0);
  EXPECT_EQ(wrongLow, HOST_ID_MISMATCH);
  EXPECT_EQ(staleFetch, HOST_ID_MISMATCH);
  EXPECT_EQ(staleDrop, HOST_ID_MISMATCH);
  EXPECT_EQ(directDrop, HOST_RELEASED);
  EXPECT_EQ(r.leakedPlans + r.leakedRequests + r.leakedCursors, 0);
}

// A dropped object's place goes to the objects made after it: a handle kept
// from before is still refused as released (not as a mismatch), while the
// objects that took its place answer as their own.
TEST(Objects, AStaleHandleStaysReleasedWhenLaterObjectsAreMade) {
  TempDir dir;
  auto server = openServer(dir);
  std::vector<int32_t> stale;
  std::vector<int> rows;
  runInCreate(*server, "MPLXXCF", [&](uint32_t, HostObject*) {
    HostHandle path = makePath();
    Statement first;
    ASSERT_EQ(openStatement(path, kClassStatement, &first), 0);
    host_close_request(&first.request);
    ASSERT_EQ(host_drop(&first.request), 0);
    ASSERT_EQ(host_drop(&first.plan), 0);
    for (int round = 0; round < 3; ++round) {
      Statement next;
      ASSERT_EQ(openStatement(path, kClassStatement, &next), 0);
      int n = 0;
      while (host_fetch_row(&next.cursor, next.output) == 0) ++n;
      rows.push_back(n);
      // Past the caller's check, as a view holding the old handles would reach the server.
      stale.push_back(HOST_SQL(first.plan.obj, HOST_SQL_DROP, HostPlainFn)(first.plan.id, first.plan.obj));
      stale.push_back(HOST_SQL(first.request.obj, HOST_SQL_DROP, HostPlainFn)(first.request.id, first.request.obj));
      stale.push_back(
          HOST_SQL(first.cursor.obj, HOST_SQL_FETCH_ROW, HostAreaFn)(first.cursor.id, first.cursor.obj, next.output));
      host_close_request(&next.request);
      host_drop(&next.request);
      host_drop(&next.plan);
    }
    host_drop(&path);
  });
  EXPECT_EQ(rows, (std::vector<int>{2, 2, 2}));
  EXPECT_EQ(stale, std::vector<int32_t>(9, HOST_RELEASED));
}

// A view that leaks plans must meet a refusal once the 16-bit identifiers of
// its query are all taken, not a server that searches for a free one forever;
// a dropped object gives its identifier back.
TEST(Objects, IdentifiersRunOutWithAStatusAndComeBackWhenDropped) {
  TempDir dir;
  std::ostringstream log;
  Options o;
  o.log = &log;
  auto server = openServer(dir, o);
  int32_t refused = -1, again = -1;
  size_t made = 0;
  uint16_t reused = 0, freed = 0;
  runInCreate(*server, "MPLXXCF", [&](uint32_t, HostObject*) {
    HostHandle path = makePath();
    std::vector<HostHandle> plans;
    for (;;) {
      HostHandle plan{};
      int32_t st = host_create_plan(&path, "SELECT INODESTS.NODE FROM Q9SRV.INODESTS;", &plan);
      if (st != 0) {
        refused = st;
        break;
      }
      plans.push_back(plan);
      // More plans than there are identifiers means the refusal never came; the loop then ends and
      // the checks below fail, where it would otherwise run on.
      if (plans.size() > 70000) break;
    }
    made = plans.size();
    // The identifier is noted before the drop. All others are still taken, so the next plan can
    // get only this one.
    freed = plans[100].obj->id;
    host_drop(&plans[100]);
    HostHandle plan{};
    again = host_create_plan(&path, "SELECT INODESTS.NODE FROM Q9SRV.INODESTS;", &plan);
    if (again == 0) reused = plan.obj->id;
  });
  // Request object, storage handle and path hold three of the 65535.
  EXPECT_EQ(made, 65532u);
  EXPECT_EQ(refused, HOST_NO_STORAGE);
  EXPECT_EQ(again, 0);
  EXPECT_EQ(reused, freed);
  EXPECT_NE(log.str().find("identifiers"), std::string::npos);
}

TEST(Objects, ObjectsLeftAliveAreCountedAfterTerminate) {
  TempDir dir;
  auto server = openServer(dir);
  QueryReport r = runInCreate(*server, "MPLXXCF", [&](uint32_t, HostObject*) {
    HostHandle path = makePath();
    Statement kept, closed;
    ASSERT_EQ(openStatement(path, kClassStatement, &kept), 0);
    ASSERT_EQ(openStatement(path, kClassStatement, &closed), 0);
    host_drop(&closed.request);  // its cursor goes with it; its plan stays
  });
  // Both plans were left, but only the first statement's request and cursor, since dropping the
  // second request took its cursor along.
  EXPECT_EQ(r.leakedPlans, 2);
  EXPECT_EQ(r.leakedRequests, 1);
  EXPECT_EQ(r.leakedCursors, 1);
  EXPECT_EQ(r.leakedPaths, 1);
  // Leaks are reported in their own counts and do not make the query a failed one.
  EXPECT_FALSE(r.failed()) << r.error;
}

// A drop that an injected fault refused is the host's doing, not a leak of
// the view; the calls of every service are counted, refused ones included.
TEST(Objects, DropsRefusedByAFaultAreNoLeakAndEveryCallIsCounted) {
  TempDir dir;
  Options o;
  std::ostringstream log;
  o.log = &log;
  std::string err;
  // A fault reads service, #call and =status: the first DropRequest, the second DropPlan and, with
  // no number given, the first DropPath return 699.
  for (const char* f : {"DropRequest#1=699", "DropPlan#2=699", "DropPath=699"})
    o.faults.push_back(*hub::server::parseFault(f, &err));
  auto server = openServer(dir, o);
  QueryReport r = runInCreate(*server, "MPLXXCF", [&](uint32_t, HostObject*) {
    HostHandle path = makePath();
    Statement first, second;
    ASSERT_EQ(openStatement(path, kClassStatement, &first), 0);
    ASSERT_EQ(openStatement(path, kClassStatement, &second), 0);
    // The refused drop leaves the request and its cursor alive to the end of the query, yet
    // neither may count as leaked.
    EXPECT_EQ(host_drop(&first.request), 699);
    EXPECT_EQ(host_drop(&second.request), 0);
    EXPECT_EQ(host_drop(&first.plan), 0);
    EXPECT_EQ(host_drop(&second.plan), 699);
    EXPECT_EQ(host_drop(&path), 699);
  });
  EXPECT_EQ(r.leakedPlans + r.leakedRequests + r.leakedCursors + r.leakedPaths, 0);
  using hub::server::Service;
  auto calls = [&](Service s) { return r.serviceCalls[static_cast<size_t>(s)]; };
  EXPECT_EQ(calls(Service::CreatePath), 1);
  EXPECT_EQ(calls(Service::CreateAccessPlan), 2);
  // Both drops count, the refused one and the one that worked.
  EXPECT_EQ(calls(Service::DropRequest), 2);
  EXPECT_EQ(calls(Service::DropPlan), 2);
  EXPECT_EQ(calls(Service::DropPath), 1);
  EXPECT_EQ(calls(Service::FetchRow), 0);
}

TEST(Objects, ParameterListCarriesWorkAreaStorageAndPredicates) {
  TempDir dir;
  auto server = openServer(dir);
  std::vector<std::string> seen;
  int32_t endStatus = 0;
  void* workArea = nullptr;
  char area[16];
  runInCreate(*server, "MENTRENQ",
              [&](uint32_t id, HostObject* req) {
                HostParmList* list = nullptr;
                ASSERT_EQ(host_get_parm_list(id, req, &list), 0);
                ASSERT_NE(list, nullptr);
                EXPECT_EQ(list->workArea, nullptr);
                host_set_work_area(id, req, area);
                // The list is fetched again after the work area was set, the way a later call of a
                // view finds its area.
                host_get_parm_list(id, req, &list);
                workArea = list->workArea;
                void* block = nullptr;
                EXPECT_EQ(host_view_storage(list->storage, 64, &block), 0);
                EXPECT_NE(block, nullptr);
                HostPredicate p;
                // Each call gives the next predicate in the order the query stated them, until
                // HOST_NO_PREDICATE ends the list. The texts are copied into strings at once.
                while ((endStatus = host_get_parm(id, req, &p)) == 0)
                  seen.push_back(std::to_string(*p.op) + " " + p.column + " " + p.value);
              },
              {{HOST_OP_EQ, "MAJORNAME", "SYSDSN"}, {HOST_OP_LIKE, "MINORNAME", "PROD%"}});
  EXPECT_EQ(workArea, area);
  EXPECT_EQ(seen, (std::vector<std::string>{"1 MAJORNAME SYSDSN", "10 MINORNAME PROD%"}));
  EXPECT_EQ(endStatus, HOST_NO_PREDICATE);
}

TEST(Storage, BudgetIsSharedByBothServicesAndRefusalLeavesTheBlockNull) {
  TempDir dir;
  Options o;
  o.storageLimit = 1000;
  auto server = openServer(dir, o);
  int32_t st[3] = {-1, -1, -1};
  void* refused = nullptr;
  runInCreate(*server, "MPLXXCF", [&](uint32_t id, HostObject* req) {
    HostParmList* list = nullptr;
    host_get_parm_list(id, req, &list);
    void* a = nullptr;
    // Of 1000 bytes, 600 are taken here. Another 401 would make 1001 and are refused, while 400
    // fit exactly, which also shows that the refused request used up nothing.
    st[0] = host_sample_storage(list->storage, 600, &a);
    st[1] = host_view_storage(list->storage, 401, &refused);
    st[2] = host_view_storage(list->storage, 400, &a);
  });
  EXPECT_EQ(st[0], 0);
  EXPECT_EQ(st[1], HOST_NO_STORAGE);
  EXPECT_EQ(refused, nullptr);
  EXPECT_EQ(st[2], 0);
}

TEST(Sql, OpenRequestNeedsAnOnlineNodeOrThroughNode) {
  struct Case {
    const char* node;
    int32_t status;
  } cases[] = {
      {"PLEXA:GATEWAY", 0},                      // an online THRUNODE
      {"HUB01:HUB", 0},                          // an online NODE
      {"PLEXA:GATEWAY   ", 0},                   // trailing blanks do not count
      {"PLEXB:GATEWAY", HOST_NODE_UNREACHABLE},  // offline
      {"NOWHERE", HOST_NODE_UNREACHABLE},
  };
  TempDir dir;
  std::ostringstream log;
  Options o;
  o.log = &log;
  auto server = openServer(dir, o);
  for (const Case& c : cases) {
    // No expected status is -1, so a body that never ran cannot pass as a result.
    int32_t st = -1;
    runInCreate(*server, "MPLXXCF", [&](uint32_t, HostObject*) {
      HostHandle path = makePath();
      Statement s;
      st = openStatement(path, atStatement(c.node).c_str(), &s);
    });
    EXPECT_EQ(st, c.status) << c.node;
  }
  EXPECT_NE(log.str().find("OpenRequest status 640 (HOST_NODE_UNREACHABLE"), std::string::npos) << log.str();
}

// The online names are kept from one query to the next while the hub is
// unchanged: each way the hub can change between two queries makes the next
// one read them again.
TEST(Sql, OnlineNodesAreReadAgainOnceTheHubChanges) {
  const std::string bOnline = "UPDATE INODESTS SET Q9ONLINE = 'Y' WHERE NODE = 'PLEXB:SYSC:PLEXVIEW'";
  // The server's connection reads only, unless its user says otherwise.
  const std::string writable = "PRAGMA query_only = OFF; ";
  struct Case {
    const char* how;
    bool file;  // a hub file, changed by another connection; else the script's hub, by the server's
    std::string change;
  } cases[] = {
      {"by the server's own connection", false, writable + bOnline},
      {"in a temporary table hiding the hub's", false,
       writable + "CREATE TEMP TABLE INODESTS AS SELECT * FROM main.INODESTS; " + bOnline},
      {"by another connection to the hub file", true, bOnline},
  };
  for (const Case& c : cases) {
    TempDir dir;
    std::unique_ptr<Server> server;
    if (c.file) {
      const std::string file = dir.path("hub.db");
      ASSERT_EQ(writeHubFileWithoutChecks(file, kHubScript), "");
      mountLinkedViews();
      linkedView() = {};
      Options o;
      o.viewsDir = dir.dir();
      std::string err;
      server = Server::openHub(file, o, &err);
      ASSERT_TRUE(server) << err;
    } else {
      server = openServer(dir);
    }
    // As a view does: a statement has begun reading the hub (a table that
    // no temporary one hides) when a statement AT PLEXB's through-node opens.
    auto openAtB = [&] {
      int32_t st = -1;
      runInCreate(*server, "MPLXXCF", [&](uint32_t, HostObject*) {
        HostHandle path = makePath();
        Statement first, at;
        ASSERT_EQ(openStatement(path, "SELECT MSRVCLS.CLSNAME FROM RZ4.MSRVCLS;", &first), 0);
        ASSERT_EQ(host_fetch_row(&first.cursor, first.output), 0);
        st = openStatement(path, atStatement("PLEXB:GATEWAY").c_str(), &at);
      });
      return st;
    };
    EXPECT_EQ(openAtB(), HOST_NODE_UNREACHABLE) << c.how;
    EXPECT_EQ(openAtB(), HOST_NODE_UNREACHABLE) << c.how;
    sqlite3* writer = server->db();
    if (c.file) {
      ASSERT_EQ(sqlite3_open(dir.path("hub.db").c_str(), &writer), SQLITE_OK);
    }
    EXPECT_EQ(sqlite3_exec(writer, c.change.c_str(), nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(writer);
    if (c.file) sqlite3_close(writer);
    EXPECT_EQ(openAtB(), 0) << c.how;
  }
}

TEST(Sql, PlanErrorsAndTheSqlLog) {
  TempDir dir;
  Options o;
  std::ostringstream log;
  o.log = &log;
  o.sqlLogPath = dir.path("sql.log");
  auto server = openServer(dir, o);
  std::vector<int32_t> st;
  HostHandle pathCopy{};
  runInCreate(*server, "MPLXXCF", [&](uint32_t, HostObject*) {
    HostHandle path = makePath();
    HostHandle plan{};
    // The first text ends before its table name and is a syntax error; the next two name an
    // unknown table and an unknown column and share one status. Only the last one makes a plan.
    for (const char* text : {"SELECT MSRVCLS.CLSNAME FROM", "SELECT MSRVCLS.CLSNAME FROM RZ4.NOSUCH;",
                             "SELECT MSRVCLS.NOSUCH FROM RZ4.MSRVCLS;", "SELECT INODESTS.NODE FROM Q9SRV.INODESTS;"})
      st.push_back(host_create_plan(&path, text, &plan));
    pathCopy = path;
  });
  EXPECT_EQ(st, (std::vector<int32_t>{HOST_SQL_SYNTAX, HOST_SQL_UNKNOWN, HOST_SQL_UNKNOWN, 0}));
  // The log is read while the server is still open, so its entries must have reached the file by
  // then.
  std::ifstream in(dir.path("sql.log"));
  std::string line;
  std::getline(in, line);
  // Failed plans are logged as well, with their status, and under the name of the view and not of
  // the table queried.
  EXPECT_EQ(line, R"({"view": "PLEXXCFV", "text": "SELECT MSRVCLS.CLSNAME FROM", "status": 630})");
  // The entries for the unknown table and the unknown column are passed over; the third read from
  // here gets the fourth entry.
  std::getline(in, line);
  std::getline(in, line);
  std::getline(in, line);
  EXPECT_EQ(line, R"({"view": "PLEXXCFV", "text": "SELECT INODESTS.NODE FROM Q9SRV.INODESTS;", "status": 0})");
  EXPECT_NE(log.str().find("CreateAccessPlan status 630"), std::string::npos);
}

TEST(Sql, RequestOptionsAreRecordedWhenTheRequestOpens) {
  TempDir dir;
  auto server = openServer(dir);
  int32_t st = -1;
  int fetched = 0;
  QueryReport r = runInCreate(*server, "MPLXXCF", [&](uint32_t, HostObject*) {
    HostHandle path = makePath();
    Statement s;
    // PERIODNUM = 1 leaves one of the node's two rows. SYSTEM.PARMA names no column: it is taken
    // out as the request option "REQ_TYPE=GENQ,4" and filters nothing.
    st = openStatement(path,
                       "SELECT MSRVCLS.CLSNAME FROM RZ4.MSRVCLS AT (\"PLEXA:GATEWAY\") "
                       "WHERE MSRVCLS.PERIODNUM = 1 AND SYSTEM.PARMA(\"REQ_TYPE\", \"GENQ\", 4) ;",
                       &s);
    while (st == 0 && host_fetch_row(&s.cursor, s.output) == 0) ++fetched;
  });
  EXPECT_EQ(st, 0);
  EXPECT_EQ(fetched, 1);  // the option is otherwise true
  EXPECT_EQ(r.requestOptions, std::vector<std::string>{"REQ_TYPE=GENQ,4"});
}

TEST(Sql, OnlyServerSrvr01GivesAPath) {
  TempDir dir;
  std::ostringstream log;
  Options o;
  o.log = &log;
  auto server = openServer(dir, o);
  int32_t good = -1, bad = -1;
  runInCreate(*server, "MPLXXCF", [&](uint32_t, HostObject*) {
    HostHandle p{};
    // The refused name is tried first, so the second call also shows that a refusal does not spoil
    // the handle or the server for later use.
    bad = dsq_create_path("SRVR02", dsq_path_context(), &p);
    good = dsq_create_path("SRVR01", dsq_path_context(), &p);
    host_drop(&p);
  });
  EXPECT_EQ(good, 0);
  EXPECT_EQ(bad, HOST_NO_SERVER);
}

// Handles land in the views' work areas, whose bytes the views dump: every
// byte the server writes is defined, the padding of 64-bit builds included.
TEST(Sql, HandlesAreWrittenWithEveryByteDefined) {
  TempDir dir;
  auto server = openServer(dir, Options{});
  // Every byte starts as 0xAA, so one the server does not write stays recognisable.
  std::vector<unsigned char> path(sizeof(HostHandle), 0xAA), plan(sizeof(HostHandle), 0xAA);
  HostHandle p, pl;
  runInCreate(*server, "MPLXXCF", [&](uint32_t, HostObject*) {
    ASSERT_EQ(dsq_create_path("SRVR01", dsq_path_context(), reinterpret_cast<HostHandle*>(path.data())), 0);
    // The handle is copied out of the raw bytes, because the calls that follow need a real
    // HostHandle.
    std::memcpy(&p, path.data(), sizeof p);
    ASSERT_EQ(
        host_create_plan(&p, "SELECT INODESTS.NODE FROM Q9SRV.INODESTS;", reinterpret_cast<HostHandle*>(plan.data())),
        0);
    std::memcpy(&pl, plan.data(), sizeof pl);
    host_drop(&pl);
    host_drop(&p);
  });
  // With 8-byte pointers the padding is bytes 4 to 7, between the identifier and the object
  // pointer. With 4-byte pointers there is none, and the loop checks nothing.
  for (const auto* bytes : {&path, &plan})
    for (size_t i = sizeof(uint32_t); i < offsetof(HostHandle, obj); i++) EXPECT_EQ((*bytes)[i], 0) << i;
}

// A server is registered with the request library only while one of its
// queries runs: afterwards (and after it is closed) a caller would reach a
// server that no longer runs anything, or freed memory.
TEST(Sql, ServerIsRegisteredOnlyWhileItsQueryRuns) {
  {
    TempDir dir;
    auto server = openServer(dir);
    void* inQuery = nullptr;
    runInCreate(*server, "MPLXXCF", [&](uint32_t, HostObject*) { inQuery = dsq_path_context(); });
    EXPECT_EQ(inQuery, server.get());
    // The server still exists here, so it is the end of the query that removed the registration,
    // not the server's destruction.
    EXPECT_EQ(dsq_registered_server(), nullptr);
  }
  EXPECT_EQ(dsq_registered_server(), nullptr);
  HostHandle p{};
  EXPECT_EQ(dsq_create_path("SRVR01", dsq_path_context(), &p), HOST_NO_SERVER);
}

// A query run from inside another server's query (two connections used on
// one thread) reaches its own server, and the outer query gets its
// registration back.
TEST(Sql, NestedQueryOfAnotherServerReachesItsOwnServer) {
  TempDir dir, dir2;
  auto outer = openServer(dir);
  auto inner = openServer(dir2);
  void *before = nullptr, *during = nullptr, *after = nullptr;
  runInCreate(*outer, "MPLXXCF", [&](uint32_t, HostObject*) {
    before = dsq_path_context();
    // The inner query starts and ends while the outer one is still in its view call, so its end
    // has to restore the outer registration and not merely clear it.
    runInCreate(*inner, "MPLXXCF", [&](uint32_t, HostObject*) { during = dsq_path_context(); });
    after = dsq_path_context();
  });
  EXPECT_EQ(before, outer.get());
  EXPECT_EQ(during, inner.get());
  EXPECT_EQ(after, outer.get());
}

// --fault: the nth call of a service within each query fails without its work.
TEST(Faults, NthCallOfAServiceFailsInEveryQuery) {
  TempDir dir;
  Options o;
  std::ostringstream log;
  o.log = &log;
  std::string err;
  // The second FetchRow of a query returns 77; the fault below names no number and so hits the
  // first GetParmList.
  o.faults.push_back(*hub::server::parseFault("FetchRow#2=77", &err));
  o.faults.push_back(*hub::server::parseFault("GetParmList=5", &err));
  auto server = openServer(dir, o);
  // The second query must give the same result, so calls are counted from 1 again in each query.
  for (int query = 0; query < 2; ++query) {
    std::vector<int32_t> fetches;
    int32_t listStatus = -1;
    HostParmList* list = nullptr;
    runInCreate(*server, "MPLXXCF", [&](uint32_t id, HostObject* req) {
      listStatus = host_get_parm_list(id, req, &list);
      HostHandle path = makePath();
      Statement s;
      ASSERT_EQ(openStatement(path, kClassStatement, &s), 0);
      for (int i = 0; i < 4; ++i) fetches.push_back(host_fetch_row(&s.cursor, s.output));
      host_drop(&s.request);
      host_drop(&s.plan);
    });
    EXPECT_EQ(listStatus, 5);
    // The service did no work, so the pointer still has its starting value.
    EXPECT_EQ(list, nullptr);
    // The table has two rows for this node. The third fetch still delivers the second of them, so
    // the faulted one did not move the cursor.
    EXPECT_EQ(fetches, (std::vector<int32_t>{0, 77, 0, HOST_END_OF_DATA})) << "query " << query;
  }
  EXPECT_NE(log.str().find("FetchRow status 77"), std::string::npos);
}

// A fault skips the service's work whatever status it gives, 0 included:
// that is how a view meets a missing list or block behind a status of 0.
TEST(Faults, StatusZeroStillSkipsTheWork) {
  TempDir dir;
  Options o;
  std::ostringstream log;
  o.log = &log;
  std::string err;
  // Only the second GetParmList is faulted, because the test needs a real list from the first one
  // to reach the storage and the work area.
  for (const char* f : {"GetParmList#2=0", "GetSampleStorage=0", "SetWorkArea=0", "EmitRow=0"})
    o.faults.push_back(*hub::server::parseFault(f, &err));
  auto server = openServer(dir, o);
  int32_t status[3] = {-1, -1, -1};
  HostParmList* first = nullptr;
  // The pointer is only a mark to compare with later and is never followed; if the service wrote
  // to it, even a null, the mark would be gone.
  HostParmList* second = reinterpret_cast<HostParmList*>(&status);
  void* block = &status;
  int marker = 0;
  void* workArea = &marker;
  QueryReport r = runInCreate(*server, "MPLXXCF", [&](uint32_t id, HostObject* req) {
    host_get_parm_list(id, req, &first);
    status[0] = host_get_parm_list(id, req, &second);
    status[1] = host_sample_storage(first->storage, 64, &block);
    status[2] = host_set_work_area(id, req, &marker);
    // This is read through the list from the first call. It has to be null, since SetWorkArea
    // reported 0 without storing the marker.
    workArea = first->workArea;
    std::vector<unsigned char> row(88, ' ');
    host_emit_row(id, req, row.data());
  });
  EXPECT_EQ(status[0], 0);
  EXPECT_EQ(second, reinterpret_cast<HostParmList*>(&status));  // not written
  EXPECT_EQ(status[1], 0);
  EXPECT_EQ(block, &status);
  EXPECT_EQ(status[2], 0);
  EXPECT_EQ(workArea, nullptr);
  EXPECT_TRUE(r.rows.empty());
}

TEST(Faults, FaultTexts) {
  struct Case {
    const char* text;
    bool ok;
    hub::server::Service service;
    int nth;
    int32_t status;
  } cases[] = {
      {"dsq_create_path", true, hub::server::Service::CreatePath, 1, HOST_FAULT_INJECTED},
      {"EmitRow#3=0x40", true, hub::server::Service::EmitRow, 3, 64},
      {"CloseRequest=-1", true, hub::server::Service::CloseRequest, 1, -1},
      {"Fetchrow=1", false, {}, 0, 0},
      {"FetchRow#0=1", false, {}, 0, 0},
      {"FetchRow=x", false, {}, 0, 0},
  };
  // Without a number the first call is meant, and without a status HOST_FAULT_INJECTED. A status
  // may be hexadecimal, 0x40 being 64, or negative. Service names are case-sensitive, and call
  // number 0 is refused since counting starts at 1.
  for (const Case& c : cases) {
    std::string err;
    auto f = hub::server::parseFault(c.text, &err);
    ASSERT_EQ(f.has_value(), c.ok) << c.text;
    if (!c.ok) {
      EXPECT_FALSE(err.empty());
      // A refused text gives no fault, so the fields below must not be read for it.
      continue;
    }
    EXPECT_EQ(f->service, c.service) << c.text;
    EXPECT_EQ(f->nth, c.nth) << c.text;
    EXPECT_EQ(f->status, c.status) << c.text;
  }
}

TEST(Queries, TerminateRunsAfterAFailedCreateAndTheCallLimitStopsAView) {
  TempDir dir;
  Options o;
  o.callLimit = 5;
  auto server = openServer(dir, o);
  std::vector<std::string> calls;
  auto& v = linkedView();
  v.create = [&](uint32_t, HostObject*) {
    calls.push_back("create");
    // Any status but 0 from create makes the query fail. Process is then skipped, but terminate
    // still runs, so a view can give back what it took before failing.
    return 64;
  };
  v.terminate = [&](uint32_t, HostObject*) {
    calls.push_back("terminate");
    return 0;
  };
  QueryReport r = server->runQuery(*hub::server::findTable("MPLXXCF"), {});
  EXPECT_EQ(calls, (std::vector<std::string>{"create", "terminate"}));
  EXPECT_EQ(r.error, "MPLXXCF: view PLEXXCFV returned 64");

  v.create = nullptr;
  // The view returns 0 without ever signalling its end, so the server would go on calling it. The
  // limit stops it after 5 calls and marks the query as failed.
  v.process = [&](uint32_t, HostObject*) { return 0; };
  r = server->runQuery(*hub::server::findTable("MPLXXCF"), {});
  EXPECT_TRUE(r.callLimitHit);
  EXPECT_EQ(r.processCalls, 5);
  EXPECT_TRUE(r.failed());
}

TEST(HubLoading, ScriptErrorsNameFileAndLine) {
  TempDir dir;
  std::string file =
      dir.write("bad.sql", "INSERT INTO INODESTS (NODE) VALUES ('A');\n\n  INSERT INTO NOSUCH VALUES (1);\n");
  std::string err;
  EXPECT_FALSE(Server::openHub(file, {}, &err));
  EXPECT_EQ(err, file + ":3: no such table: NOSUCH");
}

// A NUL byte (a damaged or binary file) must not end the script quietly,
// dropping every statement behind it.
TEST(HubLoading, ScriptWithANulByteIsRefusedAtItsLine) {
  TempDir dir;
  std::string file = dir.write("nul.sql", std::string("INSERT INTO INODESTS (NODE) VALUES ('A');\n\0\n", 44) +
                                              "INSERT INTO NOSUCH VALUES (1);\n");
  std::string err;
  EXPECT_FALSE(Server::openHub(file, {}, &err));
  EXPECT_EQ(err, file + ":2: NUL byte in the hub script");
}

// SQLite's own reading of every column a statement can name, in the order
// readDeclaredColumns gives them.
std::vector<hub::server::DeclaredColumn> columnsAsSqliteReadsThem(sqlite3* db) {
  std::vector<hub::server::DeclaredColumn> out;
  sqlite3_stmt* s = nullptr;
  EXPECT_EQ(sqlite3_prepare_v2(db,
                               "SELECT m.schema, m.name, p.name, p.type FROM ("
                               "SELECT 'temp' AS schema, name FROM temp.sqlite_schema WHERE type IN ('table', 'view') "
                               "UNION ALL SELECT 'main', name FROM main.sqlite_schema "
                               "WHERE type IN ('table', 'view') AND name NOT LIKE 'sqlite_%') AS m, "
                               "pragma_table_info(m.name, m.schema) AS p",
                               -1, &s, nullptr),
            SQLITE_OK);
  auto text = [&](int i) { return std::string(reinterpret_cast<const char*>(sqlite3_column_text(s, i))); };
  while (sqlite3_step(s) == SQLITE_ROW) out.push_back({text(1), text(2), text(3), text(0) == "main"});
  sqlite3_finalize(s);
  return out;
}

// The opening check reads hub/schema.sql as text, and takes the columns of
// a table the schema made word for word from that reading: both must be
// exactly the tables, columns and declared types SQLite makes of the file,
// whatever was done to it after the schema; only an untouched hub skips
// the check.
TEST(HubLoading, TheSchemaAsTextIsTheSchemaAsSqliteReadsIt) {
  struct Case {
    const char* after;  // run after the schema
    bool asMade;
  } cases[] = {
      {"", true},
      {"CREATE TABLE EXTRA (A INTEGER, B CHAR(3)); CREATE VIEW V AS SELECT NODE FROM INODESTS", true},
      {"ALTER TABLE MCFSTRCT ADD COLUMN EXTRA INTEGER", false},
      {"ALTER TABLE MCFSTRCT DROP COLUMN TOTALUSERS", false},
      {"DROP TABLE INODESTS; CREATE TABLE INODESTS (NODE TEXT)", false},
      {"CREATE TEMP TABLE MCFSTRCT (AT_NODE CHAR(32))", false},
  };
  for (const Case& c : cases) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(":memory:", &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db, hub::server::hubSchemaText(), nullptr, nullptr, nullptr), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db, c.after, nullptr, nullptr, nullptr), SQLITE_OK) << c.after;
    const std::vector<hub::server::DeclaredColumn> sqlite = columnsAsSqliteReadsThem(db);
    std::vector<hub::server::DeclaredColumn> read;
    std::string err;
    bool asMade = !c.asMade;
    ASSERT_TRUE(hub::server::readDeclaredColumns(db, &read, &err, &asMade)) << err;
    EXPECT_EQ(asMade, c.asMade) << c.after;
    if (!*c.after) {
      const auto& text = hub::server::wantedHubColumns();
      ASSERT_EQ(text.size(), sqlite.size());
      for (size_t i = 0; i < text.size(); ++i)
        EXPECT_EQ(text[i].table + "." + text[i].column + " " + text[i].type,
                  sqlite[i].table + "." + sqlite[i].column + " " + sqlite[i].type);
    }
    ASSERT_EQ(read.size(), sqlite.size()) << c.after;
    ASSERT_FALSE(read.empty());
    for (size_t i = 0; i < read.size(); ++i)
      EXPECT_EQ(read[i].table + "." + read[i].column + " " + read[i].type + (read[i].mainTable ? "" : " temp"),
                sqlite[i].table + "." + sqlite[i].column + " " + sqlite[i].type + (sqlite[i].mainTable ? "" : " temp"))
          << c.after << " " << i;
    sqlite3_close(db);
  }
}

TEST(HubLoading, DatabaseFileLackingAColumnIsRefusedAndAGoodOneIsReadOnly) {
  TempDir dir;
  std::string bad = dir.path("bad.db"), good = dir.path("good.db");
  for (const std::string& f : {bad, good}) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(f.c_str(), &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db, hub::server::hubSchemaText(), nullptr, nullptr, nullptr), SQLITE_OK);
    // The result need not be checked: if the column stayed, the hub would open and the first
    // expectation below would fail.
    if (f == bad) sqlite3_exec(db, "ALTER TABLE MCFSTRCT DROP COLUMN TOTALUSERS", nullptr, nullptr, nullptr);
    sqlite3_close(db);
  }
  std::string err;
  EXPECT_FALSE(Server::openHub(bad, {}, &err));
  // The message names the file and the missing column, so the user can tell what the database
  // lacks.
  EXPECT_EQ(err, bad + ": no such column: TOTALUSERS");
  auto s = Server::openHub(good, {}, &err);
  ASSERT_TRUE(s) << err;
  // The table exists in this file, so the insert can fail only because the server opened the
  // database for reading.
  EXPECT_NE(sqlite3_exec(s->db(), "INSERT INTO INODESTS (NODE) VALUES ('X')", nullptr, nullptr, nullptr), SQLITE_OK);
}

// A hub file is read from its own pages only where that gives SQLite's
// answer: what the file's pages alone do not show (a schema change still in
// the WAL log), and whatever SQLite itself refuses (a table's or a
// trigger's row mended by hand), is refused as SQLite reads it; what holds
// more than the schema opens with its tables read by SQLite.
TEST(HubLoading, AHubFileIsRefusedAsSqliteRefusesItsSchema) {
  const struct Case {
    const char* name;
    const char* after;  // run on a file made by the schema
    bool keepOpen;      // the connection that ran it stays open (its WAL log unchecked in)
    const char* says;   // the refusal, after "FILE: "; "" when the hub opens
  } cases[] = {
      {"made", "", false, ""},
      {"own-index", "CREATE INDEX MINE ON MCFSTRCT (CFSYSTEM)", false, ""},
      {"own-table", "CREATE TABLE MINE (A INTEGER); CREATE VIEW V AS SELECT NODE FROM INODESTS", false, ""},
      {"wal", "PRAGMA journal_mode = WAL; PRAGMA wal_autocheckpoint = 0; ALTER TABLE MCFSTRCT DROP COLUMN TOTALUSERS",
       true, "no such column: TOTALUSERS"},
      {"root-page", "PRAGMA writable_schema = ON; UPDATE sqlite_schema SET rootpage = 100000 WHERE name = 'MXCFSYS'",
       false, "malformed database schema (MXCFSYS)"},
      {"trigger",
       "CREATE TRIGGER T AFTER INSERT ON INODESTS BEGIN SELECT 1; END; PRAGMA writable_schema = ON; "
       "UPDATE sqlite_schema SET sql = 'CREATE TRIGGER T AFTER' WHERE name = 'T'",
       false, "malformed database schema (T)"},
  };
  TempDir dir;
  for (const Case& c : cases) {
    const std::string file = dir.path(std::string(c.name) + ".db");
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db, hub::server::hubSchemaText(), nullptr, nullptr, nullptr), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db, c.after, nullptr, nullptr, nullptr), SQLITE_OK) << c.name;
    if (!c.keepOpen) sqlite3_close(db);
    std::string err;
    auto s = Server::openHub(file, {}, &err);
    if (*c.says) {
      EXPECT_FALSE(s) << c.name;
      EXPECT_EQ(err.rfind(file + ": ", 0), 0u) << c.name << ": " << err;
      EXPECT_NE(err.find(c.says), std::string::npos) << c.name << ": " << err;
    } else {
      ASSERT_TRUE(s) << c.name << ": " << err;
      // The schema SQLite reads is the one the views are given.
      EXPECT_EQ(sqlite3_exec(s->db(), "SELECT PRBLMUSERS FROM MCFSTRCT", nullptr, nullptr, nullptr), SQLITE_OK);
      EXPECT_NE(s->schema().table("MCFSTRCT"), nullptr) << c.name;
    }
    s.reset();
    if (c.keepOpen) sqlite3_close(db);
  }
}

// A column the views read but cannot be given (no width to deliver it at)
// is refused with the hub, not met by the first view query that names it.
TEST(HubLoading, DatabaseFileWithAColumnOfAnotherTypeIsRefused) {
  TempDir dir;
  std::string file = dir.path("text.db");
  std::string schema = hub::server::hubSchemaText();
  const std::string from = "PRBLMUSERS INTEGER";
  // If the schema no longer held this text, find would give npos and replace would throw, so the
  // test stops here with a clear failure.
  ASSERT_NE(schema.find(from), std::string::npos);
  // Only the declared type changes; table and column names stay complete, so a check of names
  // alone would accept this file.
  schema.replace(schema.find(from), from.size(), "PRBLMUSERS TEXT");
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(db, schema.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
  sqlite3_close(db);
  std::string err;
  EXPECT_FALSE(Server::openHub(file, {}, &err));
  EXPECT_EQ(err, file + ": column MCFSTRCT.PRBLMUSERS is declared TEXT, not INTEGER as the views read it");
}

}  // namespace
}  // namespace platform_test
