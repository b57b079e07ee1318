// The JSON API of hubsql --serve through HTTP: routes and statuses, the
// read-only SQL endpoint and its limits, the token, a rewritten hub, and
// requests served side by side.
#include <gtest/gtest.h>
#include <httplib.h>

#include <atomic>
#include <chrono>
#include <nlohmann/json.hpp>
#include <regex>
#include <set>
#include <thread>

#include "hub/server/server.h"
#include "hub/store/hubscript.h"
#include "served.h"

namespace web_test {
namespace {

using nlohmann::json;

class DemoApi : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { served_ = new Served({"--hub", sourcePath("examples/demo-hub.sql")}); }
  static void TearDownTestSuite() {
    EXPECT_EQ(served_->stop(), 0);  // SIGTERM stops it cleanly
    delete served_;
  }
  static int port() { return served_->port(); }
  static Served* served_;
};
Served* DemoApi::served_ = nullptr;

TEST_F(DemoApi, RoutesAnswerWithTheirStatus) {
  struct Case {
    std::string path;
    int status;
    size_t rows;            // for 200 with rows
    std::string errorPart;  // for the others
  } cases[] = {
      {"/api/tables/MPLXWLM", 200, 3, ""},
      {"/api/tables/enqchains", 200, 13, ""},
      {"/api/tables/ENQWAITERS", 200, 10, ""},
      {"/api/report", 200, 7, ""},
      {"/api/detail?enqplex=PLEXMIM&major=SYSDSN&minor=PROD.PAYROLL.MASTER", 200, 4, ""},
      {"/api/detail?enqplex=PLEXMIM&major=SYSDSN&minor=NO.SUCH.NAME", 200, 0, ""},
      {"/api/detail?enqplex=PLEXMIM&major=SYSDSN", 400, 0, "needs enqplex=, major= and minor="},
      // Never cut at a NUL, which would answer for SYSDSN.
      {"/api/detail?enqplex=PLEXMIM&major=SYSDSN%00JUNK&minor=PROD.PAYROLL.MASTER", 400, 0,
       "the value of major= holds a NUL byte"},
      {"/api/tables/MENTRENQ", 400, 0, "/api/report"},
      {"/api/tables/NOSUCH", 404, 0, "no table NOSUCH"},
      {"/api/nothing", 404, 0, "nothing at /api/nothing"},
      {"/index.html", 404, 0, "nothing at"},
      {"/api/../../etc/passwd", 404, 0, "nothing at"},
      {"/%2e%2e/etc/passwd", 404, 0, "nothing at"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    Reply r = get(port(), c.path);
    ASSERT_EQ(r.status, c.status) << r.text;
    if (c.status == 200) {
      EXPECT_EQ(r.body["rows"].size(), c.rows);
      EXPECT_FALSE(r.body["truncated"].get<bool>());
    } else {
      EXPECT_EQ(r.body["status"], c.status);
      EXPECT_NE(r.body["error"].get<std::string>().find(c.errorPart), std::string::npos) << r.text;
    }
  }
}

TEST_F(DemoApi, TablesListTheirColumns) {
  Reply r = get(port(), "/api/tables");
  ASSERT_EQ(r.status, 200);
  std::map<std::string, json> byName;
  for (const json& t : r.body["tables"]) byName[t["name"]] = t;
  ASSERT_EQ(byName.size(), 10u);
  EXPECT_EQ(byName["MPLXCF"]["unit"], "PLEXCFSV");
  EXPECT_EQ(byName["MPLXCF"]["columns"][4],
            (json{{"name", "PRBLMUSERS"},
                  {"type", "integer"},
                  {"meaning", "its connected users in a problem state (a count; the view ranks by it)"}}));
  EXPECT_EQ(byName["ENQCHAINS"]["columns"][9]["name"], "BLOCKER");
  EXPECT_NE(byName["ENQCHAINS"]["columns"][9]["meaning"], "");
  EXPECT_EQ(byName["MENTRENQ"]["indexSets"], (json{{"REPORT"}, {"MAJORNAME", "MINORNAME", "ENQPLEX"}}));
  EXPECT_EQ(byName["ENQCHAINS"]["kind"], "analysis");
}

TEST_F(DemoApi, OverviewHoldsTheSixSummaries) {
  Reply r = get(port(), "/api/overview");
  ASSERT_EQ(r.status, 200);
  ASSERT_EQ(r.body["tables"].size(), 6u);
  for (auto& [name, t] : r.body["tables"].items()) {
    SCOPED_TRACE(name);
    ASSERT_EQ(t["rows"].size(), 3u);  // PLEXA, PLEXB, PLEXC: PLEXD is offline
    EXPECT_EQ(t["columns"][0], "PLXNAME");
    EXPECT_EQ(t["rows"][1][0], "PLEXB");
  }
}

TEST_F(DemoApi, SqlEndpointRunsOneReadOnlySelect) {
  Reply ok = postSql(port(), "SELECT JOBNAME, WAITTIME FROM ENQWAITERS", {{"limit", 2}});
  ASSERT_EQ(ok.status, 200) << ok.text;
  EXPECT_EQ(ok.body["columns"], (json{"JOBNAME", "WAITTIME"}));
  EXPECT_EQ(ok.body["rows"], json::parse(R"([["BILLRPT", 1820], ["PAYRPT2", 905]])"));
  EXPECT_TRUE(ok.body["truncated"].get<bool>());

  Reply posted = post(port(), "/api/sql", R"({"sql": "SELECT count(*) AS n FROM MPLXXCF", "limit": 5})");
  ASSERT_EQ(posted.status, 200) << posted.text;
  EXPECT_EQ(posted.body["rows"], json::parse("[[3]]"));

  struct Refused {
    std::string sql;
    int status;
    std::string errorPart;
  } refused[] = {
      {"DELETE FROM INODESTS", 400, "only SELECT is allowed"},
      {"INSERT INTO INODESTS (NODE) VALUES ('X')", 400, "only SELECT is allowed"},
      {"PRAGMA table_info(INODESTS)", 400, "only SELECT is allowed"},
      {"ATTACH DATABASE '/tmp/x.db' AS x", 400, "only SELECT is allowed"},
      {"CREATE TEMP TABLE t(x)", 400, "only SELECT is allowed"},
      {"SELECT load_extension('libx')", 400, "load_extension"},
      {"SELECT 1; DELETE FROM INODESTS", 400, "one statement at a time"},
      {"SELEC 1", 400, "syntax error"},
      {"", 400, "no statement"},
      {"SELECT * FROM MENTRENQ", 422,
       "MENTRENQ: view ENQMERGE returned 71: the view abandoned the query (71): invalid index predicates"},
      {"WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c) SELECT count(*) FROM c", 504, "time limit"},
  };
  for (const Refused& c : refused) {
    SCOPED_TRACE(c.sql);
    Reply r = postSql(port(), c.sql, {{"timeout_ms", 300}});
    EXPECT_EQ(r.status, c.status) << r.text;
    EXPECT_NE(r.body["error"].get<std::string>().find(c.errorPart), std::string::npos) << r.text;
  }
  // The refused writes changed nothing.
  EXPECT_EQ(get(port(), "/api/tables/MPLXCF").body["rows"].size(), 3u);
}

TEST_F(DemoApi, BadRequestsAreRefusedInJson) {
  struct Case {
    std::string path, body;  // POST when body is given
    int status;
  } cases[] = {
      {"/api/sql?q=SELECT%201", "", 405},  // statements are run for POST only
      {"/api/report?limit=0", "", 400},
      {"/api/report?limit=lots", "", 400},
      {"/api/overview?timeout_ms=-5", "", 400},
      {"/api/sql", R"({"sql": "SELECT 1", "timeout_ms": 0})", 400},
      {"/api/sql", "not json", 400},
      {"/api/sql", R"({"query": "SELECT 1"})", 400},
      {"/api/sql", R"({"sql": "SELECT 1", "limit": "x"})", 400},
      {"/api/report", "{}", 400},                            // POST where only GET is answered
      {"/api/sql", std::string(70 * 1024, ' '), 413},        // the body limit
      {"/api/report?x=" + std::string(9000, 'x'), "", 414},  // the request line limit
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path.substr(0, 60) + " " + c.body.substr(0, 40));
    Reply r = c.body.empty() ? get(port(), c.path) : post(port(), c.path, c.body);
    EXPECT_EQ(r.status, c.status) << r.text.substr(0, 200);
    EXPECT_EQ(r.body["status"], c.status) << r.text.substr(0, 200);
  }
}

TEST_F(DemoApi, WithoutATokenOnlyLoopbackNamesAreAnswered) {
  for (const char* host : {"127.0.0.1:8080", "localhost", "[::1]:8080", "127.9.9.9"}) {
    SCOPED_TRACE(host);
    EXPECT_EQ(get(port(), "/api/report", {{"Host", host}}).status, 200);
  }
  // A name of someone's web site made to point at this machine.
  for (const char* host : {"attacker.example:8080", "attacker.example", "127.0.0.1.attacker.example", "[::2]:80"}) {
    SCOPED_TRACE(host);
    for (const char* path : {"/", "/api/report"}) {
      Reply r = get(port(), path, {{"Host", host}});
      EXPECT_EQ(r.status, 403);
      EXPECT_EQ(r.body["error"], "this server answers only to a loopback host name");
    }
  }
}

TEST_F(DemoApi, PageIsBuiltInWithAFreshNonce) {
  httplib::Client client("127.0.0.1", port());
  auto first = client.Get("/");
  auto second = client.Get("/");
  ASSERT_TRUE(first && second);
  EXPECT_EQ(first->status, 200);
  EXPECT_EQ(first->get_header_value("Content-Type"), "text/html; charset=utf-8");
  const std::string csp = first->get_header_value("Content-Security-Policy");
  std::smatch m;
  ASSERT_TRUE(std::regex_search(csp, m, std::regex("script-src 'nonce-([0-9a-f]{32})'"))) << csp;
  EXPECT_NE(first->body.find("<script nonce=\"" + m[1].str() + "\">"), std::string::npos);
  EXPECT_EQ(first->body.find("HUBPAGE_NONCE"), std::string::npos);
  EXPECT_NE(csp, second->get_header_value("Content-Security-Policy"));
  EXPECT_NE(csp.find("default-src 'none'"), std::string::npos);
  // Nothing from elsewhere: no address outside the page itself.
  EXPECT_FALSE(std::regex_search(first->body, std::regex(R"((src|href)="(https?:)?//)")));
}

TEST_F(DemoApi, GraphHasTheTasksAndTheirWaits) {
  Reply r = get(port(), "/api/graph");
  ASSERT_EQ(r.status, 200) << r.text;
  std::map<std::string, json> task;
  int missing = 0;
  for (const json& n : r.body["nodes"]) {
    if (n["kind"] == "task") task[n["JOBNAME"].get<std::string>() + "@" + n["SYSNAME"].get<std::string>()] = n;
    missing += n["kind"] == "missing";
  }
  EXPECT_EQ(task.size(), 17u);
  EXPECT_EQ(missing, 1);  // CATALOG.SHARED.UCAT: its owner is not visible
  EXPECT_EQ(task["PAYUPDT@SYSE"]["roles"], json({"trueowner"}));
  EXPECT_EQ(task["MIMGR1@SYSC"]["roles"], json({"holder"}));
  EXPECT_EQ(task["BILLJOB1@SYSA"]["roles"], json({"trueowner", "waiter"}));
  EXPECT_EQ(task["PAYRPT2@SYSD"]["roles"], json({"waiter"}));
  EXPECT_EQ(task["PAYRPT2@SYSD"]["WAITTIME"], 905);
  EXPECT_EQ(task["PAYRPT2@SYSD"]["ASID"], 118);
  // The longest chain first, its root in the first row.
  EXPECT_EQ(task["CATBKUP@SYSB"]["row"], 0);
  EXPECT_EQ(task["CATBKUP@SYSB"]["col"], 0);
  EXPECT_EQ(task["BILLRPT@SYSB"]["col"], 2);
  // Waiters with no visible owner: the longest first too.
  EXPECT_LT(task["DEFCL02@SYSE"]["row"], task["LISTC01@SYSC"]["row"]);
  bool billrptWaits = false;
  for (const json& e : r.body["edges"]) {
    EXPECT_EQ(e.value("DEADLOCK", 0), 0);
    if (e["from"] == task["BILLRPT@SYSB"]["id"]) {
      billrptWaits = true;
      EXPECT_EQ(e["to"], task["BILLJOB1@SYSA"]["id"]);
      EXPECT_EQ(e["WAITTIME"], 1820);
      EXPECT_EQ(e["MINORNAME"], "PROD.BILLING.DAILY.G0412V00");
    }
  }
  EXPECT_TRUE(billrptWaits);
  // A band per chain, worst first, named by the resource its root is
  // waited for on; then one per resource whose owner is not visible; the
  // bands tile the rows.
  const json& bands = r.body["bands"];
  ASSERT_GE(bands.size(), 3u);
  EXPECT_EQ(bands[0]["kind"], "chain");
  EXPECT_EQ(bands[0]["MINORNAME"], "CATALOG.PLEXA.UCAT01");
  EXPECT_EQ(bands[0]["resources"], 2);
  EXPECT_EQ(bands[0]["WAITTIME"], 1820);
  int next = 0, missingBands = 0;
  for (const json& b : bands) {
    EXPECT_EQ(b["row"], next);
    next += b["rows"].get<int>();
    missingBands += b["kind"] == "missing";
  }
  EXPECT_EQ(next, r.body["rows"]);
  EXPECT_EQ(missingBands, 1);
}

// bands=N sends the worst N bands only: their nodes and the edges between them.
TEST_F(DemoApi, GraphOfTheFirstBands) {
  const json whole = get(port(), "/api/graph").body;
  Reply r = get(port(), "/api/graph?bands=1");
  ASSERT_EQ(r.status, 200) << r.text;
  EXPECT_EQ(r.body["bandCount"], whole["bands"].size());
  ASSERT_EQ(r.body["bands"].size(), 1u);
  EXPECT_EQ(r.body["bands"][0], whole["bands"][0]);
  EXPECT_EQ(r.body["rows"], whole["bands"][0]["rows"]);
  std::set<int> ids;
  for (const json& n : r.body["nodes"]) {
    EXPECT_LT(n["row"].get<int>(), r.body["rows"].get<int>());
    ids.insert(n["id"].get<int>());
  }
  EXPECT_EQ(ids.size(), 4u);  // CATBKUP, BILLJOB1, BILLRPT, BILLEXT
  size_t edges = 0;
  for (const json& e : whole["edges"]) edges += ids.count(e["from"].get<int>()) && ids.count(e["to"].get<int>());
  EXPECT_EQ(r.body["edges"].size(), edges);
  EXPECT_EQ(get(port(), "/api/graph?bands=0").status, 400);
}

TEST(HubApi, DeadlockEdgesAreMarked) {
  Served served({"--hub", sourcePath("examples/deadlock-hub.sql")});
  Reply r = get(served.port(), "/api/graph");
  ASSERT_EQ(r.status, 200) << r.text;
  std::map<int, std::string> job;
  for (const json& n : r.body["nodes"]) job[n["id"]] = n["JOBNAME"];
  std::set<std::string> red, plain;
  for (const json& e : r.body["edges"])
    if (e["kind"] == "waits") (e["DEADLOCK"] == 1 ? red : plain).insert(job[e["from"]] + "->" + job[e["to"]]);
  EXPECT_EQ(red, (std::set<std::string>{"ACCTUPD->LEDGUPD", "LEDGUPD->ACCTUPD"}));
  EXPECT_EQ(plain, (std::set<std::string>{"ACCTRPT->ACCTUPD"}));
  // The ring's band: named by the resource its start waits for.
  EXPECT_EQ(r.body["bands"][0]["DEADLOCK"], 1);
  EXPECT_EQ(r.body["bands"][0]["MINORNAME"], "PROD.LEDGER.MASTER");
  EXPECT_EQ(
      r.body["deadlocks"],
      json::parse(R"([{"CHAIN": 1, "ENQPLEX": "FINPLEX", "PATH": "ACCTUPD@SYSP <- LEDGUPD@SYSQ <- ACCTUPD@SYSP"}])"));
}

TEST(HubApi, AFailingViewIs422WithTheExplainedMessage) {
  Served served({"--hub", sourcePath("tests/e2e/hubs/enqmerge-name-too-long.sql")});
  for (const char* path : {"/api/report", "/api/graph", "/api/tables/ENQCHAINS"}) {
    SCOPED_TRACE(path);
    Reply r = get(served.port(), path);
    EXPECT_EQ(r.status, 422);
    EXPECT_EQ(r.body["error"],
              "MENTRENQ: view ENQMERGE returned 71: the view abandoned the query (71): Configuration Error: "
              "System 'SYSA    ' ENQPLEX name exceeds 8 characters (\"ABCDEFGHI                       \")");
  }
  // The summaries still answer.
  EXPECT_EQ(get(served.port(), "/api/overview").status, 200);
}

TEST(HubApi, ARewrittenHubIsReadOnTheNextRequest) {
  TempDir dir;
  const std::string hub = dir.write("hub.sql", readFile(sourcePath("examples/demo-hub.sql")));
  Served served({"--hub", hub});
  EXPECT_EQ(get(served.port(), "/api/report").body["rows"].size(), 7u);
  dir.write("hub.sql", readFile(sourcePath("examples/deadlock-hub.sql")));
  EXPECT_EQ(get(served.port(), "/api/report").body["rows"].size(), 2u);
  // A hub that no longer loads is a server fault, and the next good one serves again.
  dir.write("hub.sql", "INSERT INTO NO_SUCH_TABLE VALUES (1);");
  Reply broken = get(served.port(), "/api/report");
  EXPECT_EQ(broken.status, 500);
  EXPECT_NE(broken.body["error"].get<std::string>().find("hub.sql"), std::string::npos) << broken.text;
  EXPECT_EQ(get(served.port(), "/").status, 200);
  dir.write("hub.sql", readFile(sourcePath("examples/demo-hub.sql")));
  EXPECT_EQ(get(served.port(), "/api/report").status, 200);
}

// A collector holding the hub's file locked past the busy timeout: a failure
// to try again (503), not a bad request; answered again once it is done.
TEST(HubApi, AHubLockedByAWriterIs503) {
  TempDir dir;
  const std::string file = dir.path("hub.db");
  sqlite3* writer = nullptr;
  ASSERT_EQ(sqlite3_open(file.c_str(), &writer), SQLITE_OK);
  std::string err;
  ASSERT_TRUE(hub::server::runScript(writer, hub::server::hubSchemaText(), "schema.sql", &err) &&
              hub::server::loadHubScript(writer, readFile(sourcePath("examples/demo-hub.sql")), "demo", 60, &err))
      << err;
  Served served({"--hub", file, "--busy-timeout", "200"});
  const std::string sql = R"({"sql": "SELECT * FROM MPLXCF"})";
  ASSERT_EQ(get(served.port(), "/api/report").status, 200);
  ASSERT_EQ(sqlite3_exec(writer, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
  for (const char* path : {"/api/report", "/api/overview", "/api/sql"}) {
    SCOPED_TRACE(path);
    Reply r = std::string(path) == "/api/sql" ? post(served.port(), path, sql) : get(served.port(), path);
    EXPECT_EQ(r.status, 503) << r.text;
    EXPECT_NE(r.text.find("locked"), std::string::npos) << r.text;
  }
  ASSERT_EQ(sqlite3_exec(writer, "COMMIT", nullptr, nullptr, nullptr), SQLITE_OK);
  sqlite3_close(writer);
  EXPECT_EQ(get(served.port(), "/api/report").status, 200);
  EXPECT_EQ(post(served.port(), "/api/sql", sql).status, 200);
}

// Each request opens its own connection in its own thread: the thread
// sanitizer runs this one too.
TEST(HubApiThreads, ASlowRequestDoesNotHoldUpTheOthers) {
  Served served({"--hub", sourcePath("examples/demo-hub.sql")});
  std::atomic<bool> slowDone{false};
  int slowStatus = 0;
  std::thread slow([&] {
    slowStatus =
        postSql(served.port(), "WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c) SELECT count(*) FROM c",
                {{"timeout_ms", 2500}})
            .status;
    slowDone = true;
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  // Several at once while the slow one runs: all answered before it ends.
  std::vector<std::thread> quick;
  std::atomic<int> answered{0};
  for (const char* path : {"/api/report", "/api/graph", "/api/overview", "/api/report", "/api/graph", "/api/overview"})
    quick.emplace_back([&, path] { answered += get(served.port(), path).status == 200; });
  for (auto& t : quick) t.join();
  EXPECT_EQ(answered, 6);
  EXPECT_FALSE(slowDone);
  slow.join();
  EXPECT_EQ(slowStatus, 504);
  EXPECT_EQ(served.stop(), 0);
}

// ---- the token ---------------------------------------------------------------

TEST(HubToken, GuardsTheApiButNotThePage) {
  const std::string token = "correct-horse-battery-staple";
  TempDir dir;
  const std::string file = dir.write("token", "  " + token + "  \nsecond line ignored\n");
  Served served({"--hub", sourcePath("examples/demo-hub.sql"), "--token-file", file});
  EXPECT_NE(served.startLine().find("need the access token from the file " + file), std::string::npos)
      << served.startLine();
  struct Case {
    std::string authorization;
    int status;
  } cases[] = {
      {"", 401},
      {"Bearer " + token, 200},
      {"Bearer " + token.substr(0, token.size() - 1) + "X", 401},  // same length, last byte differs
      {"Bearer " + token + "X", 401},
      {"Bearer " + token.substr(0, 4), 401},
      {"Basic " + token, 401},
      {token, 401},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.authorization);
    httplib::Headers headers;
    if (!c.authorization.empty()) headers.emplace("Authorization", c.authorization);
    Reply r = get(served.port(), "/api/report", headers);
    EXPECT_EQ(r.status, c.status) << r.text;
    if (c.status == 401) {
      EXPECT_EQ(r.body["error"], "this server needs its access token");
    }
  }
  EXPECT_EQ(get(served.port(), "/").status, 200);
}

TEST(HubToken, OtherAddressesNeedOne) {
  const std::string hub = sourcePath("examples/demo-hub.sql");
  Outcome none = runHubsql({"--hub", hub, "--serve", "0.0.0.0:0"});
  EXPECT_EQ(none.rc, 2);
  EXPECT_NE(none.err.find("0.0.0.0 is reachable from other machines: give an access token with --token-file FILE "
                          "or HUBSQL_TOKEN"),
            std::string::npos)
      << none.err;

  Served served({"--hub", hub, "--serve", "0.0.0.0:0"}, {"HUBSQL_TOKEN=from-the-environment-1"});
  EXPECT_NE(served.startLine().find("at http://0.0.0.0:"), std::string::npos) << served.startLine();
  EXPECT_NE(served.startLine().find("need the access token from HUBSQL_TOKEN"), std::string::npos);
  EXPECT_EQ(get(served.port(), "/api/report").status, 401);
  EXPECT_EQ(get(served.port(), "/api/report", {{"Authorization", "Bearer from-the-environment-1"}}).status, 200);
}

// Each path under the rules of its route: the token where the route asks
// for it, the method it answers, the history it reads, and the API's
// answers (errors too) never cached, the page's and unknown paths' not
// marked so.
TEST(HubRoutes, EachPathKeepsTheRulesOfItsRoute) {
  const std::string token = "route-rules-token-0123";
  Served served({"--hub", sourcePath("examples/demo-hub.sql")}, {"HUBSQL_TOKEN=" + token});
  struct Case {
    const char* method;
    std::string path;
    bool withToken;
    int status;
    std::string error;  // the whole error, for the statuses other than 200
    bool noStore;
  } cases[] = {
      {"GET", "/", false, 200, "", false},
      {"POST", "/", true, 404, "nothing at /", false},  // the page answers GET only
      {"GET", "/index.html", false, 404, "nothing at /index.html", false},
      {"GET", "/metrics", false, 401, "this server needs its access token", false},
      {"POST", "/metrics", true, 404, "nothing at /metrics", false},
      {"GET", "/api/nothing", false, 401, "this server needs its access token", false},
      {"GET", "/api/nothing", true, 404, "nothing at /api/nothing", true},
      {"POST", "/api/nothing", true, 400, "POST is not answered at /api/nothing", true},
      {"POST", "/api/tables/NOSUCH", true, 400, "POST is not answered at /api/tables/NOSUCH", true},
      {"GET", "/api/sql", true, 405, "/api/sql runs statements for POST only: {\"sql\": \"SELECT ...\"}", true},
      {"GET", "/api/tables?limit=lots", true, 200, "", true},  // the list reads no hub: no limits
      {"GET", "/api/tables/MPLXWLM?limit=lots", true, 400, "limit must be a positive whole number", true},
      // Without a history every route of it is missing, whatever the method.
      {"GET", "/api/history/snapshots", true, 404, "this server keeps no history: start it with --history FILE", true},
      {"POST", "/api/history/report", true, 404, "this server keeps no history: start it with --history FILE", true},
      {"GET", "/api/history/nothing", true, 404, "this server keeps no history: start it with --history FILE", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.method) + " " + c.path + (c.withToken ? " with the token" : ""));
    httplib::Headers headers;
    if (c.withToken) headers.emplace("Authorization", "Bearer " + token);
    Reply r = std::string(c.method) == "GET" ? get(served.port(), c.path, headers)
                                             : post(served.port(), c.path, "{}", headers);
    EXPECT_EQ(r.status, c.status) << r.text.substr(0, 200);
    if (c.status != 200) {
      EXPECT_EQ(r.body, (json{{"error", c.error}, {"status", c.status}})) << r.text;
    }
    EXPECT_EQ(r.headers.count("Cache-Control") == 1 && r.headers.find("Cache-Control")->second == "no-store",
              c.noStore);
  }
}

// On a server with a history, its routes answer their own method only and
// check their parameters (every route's, then its own) before they read;
// a path under the history that no route has is missing all the same.
TEST(HubRoutes, TheHistorysRoutesCheckTheirParametersFirst) {
  TempDir dir;
  const std::string history = dir.path("h.db"), hub = sourcePath("examples/demo-hub.sql");
  Outcome recorded = runHubsql({"--record", "--snapshots", "1", "--hub", hub, "--history", history},
                               {"HUBSQL_HISTORY_CLOCK=1800000000"});
  ASSERT_EQ(recorded.rc, 0) << recorded.err;
  Served served({"--hub", hub, "--history", history});
  struct Case {
    const char* method;
    std::string path;
    int status;
    std::string error;
  } cases[] = {
      {"GET", "/api/history/snapshots?hours=2", 200, ""},
      {"POST", "/api/history/snapshots", 400, "POST is not answered at /api/history/snapshots"},
      {"GET", "/api/history/snapshots?hours=721", 400, "hours must be a whole number from 1 to 720"},
      {"GET", "/api/history/series?table=MPLXENQ&column=MAXWAITTM&snapshot=x", 400, "snapshot must be a number"},
      {"GET", "/api/history/series?table=ENQWAITERS&column=WAITTIME", 400,
       "series needs table= (a summary table) and column= (one of its columns)"},
      {"GET", "/api/history/detail?hours=0&enqplex=P", 400, "hours must be a whole number from 1 to 720"},
      {"GET", "/api/history/detail?enqplex=P&major=M", 400, "/api/history/detail needs enqplex=, major= and minor="},
      {"GET", "/api/history/nothing?hours=0", 400, "hours must be a whole number from 1 to 720"},
      {"GET", "/api/history/nothing", 404, "nothing at /api/history/nothing"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.method) + " " + c.path);
    Reply r = std::string(c.method) == "GET" ? get(served.port(), c.path) : post(served.port(), c.path, "{}");
    EXPECT_EQ(r.status, c.status) << r.text.substr(0, 200);
    if (c.status == 200) {
      EXPECT_EQ(r.body["rows"].size(), 1u) << r.text;
    } else {
      EXPECT_EQ(r.body, (json{{"error", c.error}, {"status", c.status}})) << r.text;
    }
  }
  EXPECT_EQ(served.stop(), 0);
}

TEST(HubServe, OneAccessLogLineARequestUnlessQuiet) {
  for (bool quiet : {false, true}) {
    SCOPED_TRACE(quiet ? "--quiet" : "no --quiet");
    Served served({}, {}, quiet);
    EXPECT_EQ(get(served.port(), "/api/report").status, 200);
    EXPECT_EQ(get(served.port(), "/api/no\x1b[31mthing").status, 404);
    EXPECT_EQ(postSql(served.port(), "SELECT 1").status, 200);
    std::string log;
    EXPECT_EQ(served.stop(&log), 0);
    if (quiet) {
      EXPECT_EQ(log.find(" GET "), std::string::npos) << log;
      continue;
    }
    // When (UTC), who, what, the status and the body's bytes; the client's
    // own bytes never reach the terminal raw.
    EXPECT_TRUE(std::regex_search(
        log, std::regex(R"(hubsql: \d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ 127\.0\.0\.1 GET /api/report 200 \d+\n)")))
        << log;
    EXPECT_NE(log.find(" GET /api/no\\x1b[31mthing 404 "), std::string::npos) << log;
    EXPECT_NE(log.find(" POST /api/sql 200 "), std::string::npos) << log;
    EXPECT_EQ(log.find('\x1b'), std::string::npos);
  }
}

TEST(HubServe, StartUpRefusals) {
  TempDir dir;
  const std::string hub = sourcePath("examples/demo-hub.sql");
  const std::string shortToken = dir.write("short", "abc\n");
  struct Case {
    std::vector<std::string> args;
    std::vector<std::string> env;
    int rc;
    std::string errPart;
  } cases[] = {
      {{"--serve", "99999"}, {}, 2, "'99999' is no port"},
      {{"--serve", "host:"}, {}, 2, "'' is no port"},
      {{"--serve", ":8080"}, {}, 2, "no address before the ':'"},
      {{"--serve", "0", "--token-file", dir.path("missing")}, {}, 2, "cannot read the token file"},
      {{"--serve", "0", "--token-file", shortToken}, {}, 2, "shorter than 16 characters"},
      {{"--serve", "0"}, {"HUBSQL_TOKEN=short"}, 2, "the token in HUBSQL_TOKEN is shorter"},
      {{"--token-file", shortToken, "SELECT 1"}, {}, 2, "--token-file requires --serve"},
      {{"--serve", "0", "SELECT 1"}, {}, 2, "excludes"},
      {{"--hub", "-", "--serve", "0"}, {}, 2, "give --hub a file"},
      {{"--hub", dir.path("none.sql"), "--serve", "0"}, {}, 1, "none.sql"},
      {{"--serve", "192.0.2.1:0"}, {"HUBSQL_TOKEN=long-enough-token-here"}, 1, "cannot listen on 192.0.2.1:0"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = c.args;
    if (std::find(args.begin(), args.end(), "--hub") == args.end()) args.insert(args.begin(), {"--hub", hub});
    SCOPED_TRACE(args.back());
    Outcome o = runHubsql(args, c.env);
    EXPECT_EQ(o.rc, c.rc) << o.err;
    EXPECT_NE(o.err.find(c.errPart), std::string::npos) << o.err;
  }
}

}  // namespace
}  // namespace web_test
