// routes_test.cpp - routes of an SQLite hub to SQLite files: the statements
// AT the routed nodes read the route's file and give the views the same
// answers as one hub holding everything; a route that cannot be followed
// fails its nodes' statements, and only theirs; a route is never followed
// for a node it does not match.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "hub/server/server.h"
#include "support/files.h"
#include "support/sql_rows.h"
#include "support/view_queries.h"

namespace {

using hub::server::routeMatches;
using hub::server::Server;

TEST(Routes, PatternsMatchWholeNamesWithStarForAnyCharacters) {
  const struct {
    const char* pattern;
    const char* node;
    bool matches;
  } cases[] = {
      {"PLEXB:GATEWAY", "PLEXB:GATEWAY", true},
      {"PLEXB:GATEWAY  ", "PLEXB:GATEWAY", true},  // trailing blanks on either side do not count
      {"PLEXB:GATEWAY", "PLEXB:GATEWAY   ", true},
      {"PLEXB:GATEWAY", "PLEXB:GATEWAYS", false},  // a whole name, not a prefix
      {"PLEXB", "PLEXB:GATEWAY", false},
      {"plexb:gateway", "PLEXB:GATEWAY", false},  // case matters, as in node names
      {"PLEXB:*", "PLEXB:GATEWAY", true},
      {"PLEXB:*", "PLEXB:", true},
      {"PLEXB:*", "PLEXBB:GATEWAY", false},
      {"*:AGENT", "SYSD:AGENT", true},
      {"*:AGENT", "SYSD:AGENTS", false},
      {"S*D*:A*T", "SYSD:AGENT", true},
      {"S*D*:A*T", "SYSE:AGENT", false},
      {"*", "ANY:THING", true},
      {"**", "", true},
      {"", "", true},
      {"", "X", false},
      {"A?B", "AXB", false},  // only * is special
      {"A?B", "A?B", true},
  };
  for (const auto& c : cases) EXPECT_EQ(routeMatches(c.pattern, c.node), c.matches) << c.pattern << " ~ " << c.node;
}

using test_support::readFile;
using test_support::TempDir;

// A hub file holding the demo hub, then `sql`.
void writeHub(const std::string& path, const std::string& sql) {
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
  char* err = nullptr;
  std::string all = std::string(hub::server::hubSchemaText()) + readFile(DEMO_HUB) + sql;
  EXPECT_EQ(sqlite3_exec(db, all.c_str(), nullptr, nullptr, &err), SQLITE_OK) << (err ? err : "");
  sqlite3_free(err);
  sqlite3_close(db);
}

// Each agent table's rows of the nodes matching (or not matching) the LIKE
// pattern `like` removed.
std::string keepOnly(const std::string& like, bool matching) {
  std::string out;
  for (const char* t :
       {"MCFSTRCT", "VGRS_TABLE", "MGLBLENQ", "MDASD_SYS", "XCF_GROUP", "MSRVCLS", "MXCFSYS", "ENQ_RESRC", "ENQ_TASKS"})
    out += std::string("DELETE FROM ") + t + " WHERE " + (matching ? "NOT " : "") + "(rtrim(AT_NODE) LIKE '" + like +
           "');\n";
  return out;
}

// Every query's answer on `hub`, routes allowed to `targets`; the server's
// log in `log` and the "could not be asked" lines in `notAsked`.
std::string answers(const std::string& hub, std::string* log, std::vector<std::string> targets = {},
                    std::string* notAsked = nullptr) {
  hub::server::Options options;
  options.viewsDir = VIEWS_DIR;
  options.messageLimit = 0;
  options.routeTargets = std::move(targets);
  std::ostringstream serverLog;
  options.log = &serverLog;
  std::string err;
  auto server = Server::openHub(hub, options, &err);
  EXPECT_TRUE(server) << err;
  if (!server) return "";
  server->onQueryEnd = [&](const hub::server::QueryReport& r) {
    if (notAsked && !r.notAsked.empty()) *notAsked += hub::server::notAskedText(r.notAsked) + "\n";
  };
  std::string out;
  for (const std::string& q : test_support::viewQueries()) {
    out += "-- " + q + "\n";
    out += test_support::rowsText(server->db(), q);
  }
  if (log) *log = serverLog.str();
  return out;
}

TEST(Routes, AHubSplitAcrossFilesAnswersAsOneHub) {
  TempDir f;
  // PLEXB's and the systems' rows (nodes *:AGENT) in their own files.
  writeHub(f.path("b.db"), keepOnly("PLEXB:%", true));
  writeHub(f.path("agents.db"), keepOnly("%:AGENT", true));
  writeHub(f.path("hub.db"), keepOnly("PLEXB:%", false) + keepOnly("%:AGENT", false) +
                                 "CREATE TABLE HUB_ROUTES (PATTERN TEXT, TARGET TEXT);\n"
                                 "INSERT INTO HUB_ROUTES VALUES ('PLEXB:*', '" +
                                 f.path("b.db") + "'), ('*:AGENT', '" + f.path("agents.db") + "');");
  std::string log;
  std::string whole = answers(DEMO_HUB, nullptr);
  // A listed file however it is spelt.
  const std::string b = f.path("b.db");
  const std::string spelt = b.substr(0, b.rfind('/')) + "/../" + b.substr(b.rfind('/', b.rfind('/') - 1) + 1);
  std::string notAsked;
  EXPECT_EQ(answers(f.path("hub.db"), &log, {spelt, f.path("agents.db")}, &notAsked), whole);
  EXPECT_EQ(log, "");
  EXPECT_EQ(notAsked, "");
  // Without its routes the hub has lost those nodes' rows: the routes did the work.
  writeHub(f.path("alone.db"), keepOnly("PLEXB:%", false) + keepOnly("%:AGENT", false));
  EXPECT_NE(answers(f.path("alone.db"), nullptr), whole);
}

TEST(Routes, AnUnreachableRouteFailsOnlyItsNodesStatements) {
  TempDir f;
  const std::string missing = f.path("no-such.db");
  writeHub(f.path("hub.db"),
           "CREATE TABLE HUB_ROUTES (PATTERN TEXT, TARGET TEXT);\n"
           "INSERT INTO HUB_ROUTES VALUES ('PLEXB:*', '" +
               missing + "');");
  std::string log, notAsked;
  std::string got = answers(f.path("hub.db"), &log, {missing}, &notAsked);
  // PLEXB's PlexHub is left out by the summary views, as an unreachable node is.
  EXPECT_NE(got.find("PLEXA|PLEXA:SYSA:PLEXVIEW|DSNDB0G_LOCK1"), std::string::npos) << got;
  EXPECT_EQ(got.find("PLEXB|"), std::string::npos) << got;
  EXPECT_NE(log.find("OpenRequest status 640"), std::string::npos) << log;
  EXPECT_NE(log.find("route PLEXB:* for node 'PLEXB:GATEWAY': " + missing), std::string::npos) << log;
  EXPECT_EQ(log.find("PLEXA:GATEWAY"), std::string::npos) << "a PLEXA statement failed:\n" << log;
  // ...and the server says so, for each query that wanted it.
  EXPECT_NE(notAsked.find("1 node could not be asked: PLEXB:GATEWAY (" + missing), std::string::npos) << notAsked;
  EXPECT_EQ(notAsked.find("PLEXA"), std::string::npos) << notAsked;
}

TEST(Routes, ARouteToATargetTheOperatorDidNotListIsNeverFollowed) {
  TempDir f;
  writeHub(f.path("b.db"), keepOnly("PLEXB:%", true));
  writeHub(f.path("hub.db"), keepOnly("PLEXB:%", false) +
                                 "CREATE TABLE HUB_ROUTES (PATTERN TEXT, TARGET TEXT);\n"
                                 "INSERT INTO HUB_ROUTES VALUES ('PLEXB:*', '" +
                                 f.path("b.db") + "');");
  for (const std::vector<std::string>& targets :
       {std::vector<std::string>{}, {f.path("other.db"), "b.db", "host=localhost"}}) {
    std::string log, notAsked;
    std::string got = answers(f.path("hub.db"), &log, targets, &notAsked);
    EXPECT_EQ(got.find("PLEXB|"), std::string::npos) << got;
    EXPECT_NE(got.find("PLEXA|"), std::string::npos) << got;
    const std::string refusal =
        "the target " + f.path("b.db") + " is not one of the operator's route targets (--route-targets FILE)";
    EXPECT_NE(log.find("route PLEXB:* for node 'PLEXB:GATEWAY': " + refusal), std::string::npos) << log;
    EXPECT_NE(notAsked.find("PLEXB:GATEWAY (" + refusal + ")"), std::string::npos) << notAsked;
  }
}

TEST(Routes, ARouteThatIsNotTextRefusesTheHub) {
  TempDir f;
  const struct {
    const char* row;
    const char* message;
  } cases[] = {
      {"(NULL, 'x.db')", "route 1 has a pattern that is NULL"},
      {"(7, 'x.db')", "route 1 has a pattern that is not text"},
      {"('A', 'x.db'), ('PLEXB:*', NULL)", "route 2 has a target that is NULL"},
      {"('PLEXB:*', X'782E6462')", "route 1 has a target that is not text"},
  };
  for (const auto& c : cases) {
    std::filesystem::remove(f.path("hub.db"));
    writeHub(f.path("hub.db"),
             std::string("CREATE TABLE HUB_ROUTES (PATTERN, TARGET);\nINSERT INTO HUB_ROUTES VALUES ") + c.row + ";");
    hub::server::Options options;
    options.viewsDir = VIEWS_DIR;
    std::string err;
    EXPECT_FALSE(Server::openHub(f.path("hub.db"), options, &err)) << c.row;
    EXPECT_EQ(err, f.path("hub.db") + ": " + c.message + ": every route needs a text pattern and target") << c.row;
  }
}

TEST(Routes, AFifoIsNeitherAHubNorARouteTarget) {
  TempDir f;
  ASSERT_EQ(mkfifo(f.path("fifo").c_str(), 0600), 0);
  ASSERT_EQ(mkfifo(f.path("fifo.sql").c_str(), 0600), 0);
  hub::server::Options options;
  options.viewsDir = VIEWS_DIR;
  for (const char* name : {"fifo", "fifo.sql"}) {
    std::string err;
    EXPECT_FALSE(Server::openHub(f.path(name), options, &err));
    EXPECT_EQ(err, f.path(name) + ": not a regular file");
  }
  // Nothing writes the FIFO: opening it would block for ever.
  writeHub(f.path("hub.db"),
           "CREATE TABLE HUB_ROUTES (PATTERN TEXT, TARGET TEXT);\n"
           "INSERT INTO HUB_ROUTES VALUES ('PLEXB:*', '" +
               f.path("fifo") + "');");
  std::string log, notAsked;
  std::string got = answers(f.path("hub.db"), &log, {f.path("fifo")}, &notAsked);
  EXPECT_NE(got.find("PLEXA|"), std::string::npos) << got;
  EXPECT_NE(notAsked.find("PLEXB:GATEWAY (" + f.path("fifo") + ": not a regular file)"), std::string::npos) << notAsked;
}

TEST(Routes, ARouteIsNeverFollowedForANodeItDoesNotMatch) {
  TempDir f;
  // Routes that match no node of the demo hub, to a file that does not exist.
  writeHub(f.path("hub.db"),
           "CREATE TABLE HUB_ROUTES (PATTERN TEXT, TARGET TEXT);\n"
           "INSERT INTO HUB_ROUTES VALUES ('PLEXB', '/nonexistent/x.db'), ('PLEXB:GATEWAY:*', "
           "'/nonexistent/x.db'), ('*:AGENTS', 'host=/nonexistent port=1 dbname=x');");
  std::string log;
  EXPECT_EQ(answers(f.path("hub.db"), &log), answers(DEMO_HUB, nullptr));
  EXPECT_EQ(log, "");
}

}  // namespace
