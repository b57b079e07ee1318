// serve_routes_test.cpp - hubsql --serve and routes: the operator's route
// targets hold for the page's server too, and every answer that ran views
// lists the nodes that could not be asked ("notAsked"), so that a missing
// PlexHub never reads as one with nothing to show; neither the server's log
// nor its answers ever show a connection string's password.
#include <gtest/gtest.h>
#include <httplib.h>
#include <sqlite3.h>

#include <cstdio>
#include <nlohmann/json.hpp>
#include <string>

#include "hub/server/server.h"
#include "served.h"
#include "support/hubs.h"

namespace {

using nlohmann::json;
using web_test::Served;
using web_test::TempDir;

json get(int port, const std::string& path, int* status) {
  httplib::Client client("127.0.0.1", port);
  client.set_read_timeout(30);
  auto res = client.Get(path.c_str());
  *status = res ? res->status : 0;
  return res ? json::parse(res->body, nullptr, false) : json();
}

TEST(ServeRoutes, NoPasswordInTheLogOrTheAnswers) {
  TempDir dir;
  const std::string targets = dir.path("targets");
  for (const std::string form :
       {"host=localhost user=hub password=Sekr1tPW bogus", "postgresql://hub:Sekr1tPW@localhost/demo?bogus=1",
        "postgresql://hub:Sekr1tPW@[::1/demo", "password='Sekr1tPW", "Password=Sekr1tPW"}) {
    SCOPED_TRACE(form);
    std::remove(dir.path("hub.db").c_str());
    ASSERT_EQ(test_support::writeRoutedDemoHub(dir.path("hub.db"), form), "");
    dir.write("targets", form + "\n");
    // The string as the hub: refused at the start.
    web_test::Outcome refused = web_test::runHubsql({"--serve", "0", "--hub", form});
    EXPECT_NE(refused.rc, 0);
    EXPECT_NE(refused.err.find("********"), std::string::npos) << refused.err;
    EXPECT_EQ(refused.err.find("Sekr1tPW"), std::string::npos) << refused.err;
    // As a route's target, listed and not.
    for (bool listed : {true, false}) {
      std::vector<std::string> args = {"--hub", dir.path("hub.db")};
      if (listed) args.insert(args.end(), {"--route-targets", dir.path("targets")});
      Served served(args);
      EXPECT_EQ(served.startLine().find("Sekr1tPW"), std::string::npos) << served.startLine();
      int status = 0;
      json answer = get(served.port(), "/api/tables/MPLXCF", &status);
      EXPECT_EQ(status, 200) << answer.dump();
      EXPECT_EQ(answer.dump().find("Sekr1tPW"), std::string::npos) << answer.dump();
      EXPECT_NE(answer.dump().find("********"), std::string::npos) << answer.dump();
      EXPECT_EQ(served.stop(), 0);
    }
  }
}

TEST(ServeRoutes, AnswersThatRanViewsListTheNodesNotAsked) {
  TempDir dir;
  const std::string target = dir.path("plexb.db");
  {
    // PLEXB's rows are in the route's file only.
    ASSERT_EQ(test_support::writeRoutedDemoHub(target, "unused"), "");
    ASSERT_EQ(test_support::writeRoutedDemoHub(dir.path("hub.db"), target), "");
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(dir.path("hub.db").c_str(), &db), SQLITE_OK);
    sqlite3_exec(db, "DELETE FROM MCFSTRCT WHERE AT_NODE LIKE 'PLEXB:%'", nullptr, nullptr, nullptr);
    sqlite3_close(db);
  }
  const std::string targets = dir.write("targets", target + "\n");
  struct Case {
    std::vector<std::string> args;
    bool plexb;  // PLEXB's row answered
  } cases[] = {
      {{"--hub", dir.path("hub.db")}, false},
      {{"--hub", dir.path("hub.db"), "--route-targets", targets}, true},
  };
  for (const Case& c : cases) {
    Served served(c.args);
    SCOPED_TRACE(c.plexb ? "listed" : "not listed");
    int status = 0;
    json rows = get(served.port(), "/api/tables/MPLXCF", &status);
    ASSERT_EQ(status, 200) << rows.dump();
    EXPECT_EQ(rows["rows"].dump().find("PLEXB") != std::string::npos, c.plexb) << rows.dump();
    EXPECT_NE(rows["rows"].dump().find("PLEXA"), std::string::npos) << rows.dump();
    // The merge view abandons a query whose nodes it cannot all ask: the
    // failure says which too.
    json graph = get(served.port(), "/api/graph", &status);
    EXPECT_EQ(status, c.plexb ? 200 : 422) << graph.dump();
    for (const json& answer : {rows, graph}) {
      ASSERT_TRUE(answer.contains("notAsked")) << answer.dump();
      if (c.plexb) {
        EXPECT_EQ(answer["notAsked"], json::array());
      } else {
        ASSERT_EQ(answer["notAsked"].size(), 1u) << answer["notAsked"].dump();
        EXPECT_EQ(answer["notAsked"][0]["node"], "PLEXB:GATEWAY");
        EXPECT_NE(answer["notAsked"][0]["reason"].get<std::string>().find("not one of the operator's route targets"),
                  std::string::npos);
      }
    }
    // A statement that runs no view has nothing to say of nodes.
    json plain = get(served.port(), "/api/sql?q=SELECT%201", &status);
    EXPECT_FALSE(plain.contains("notAsked")) << plain.dump();
    EXPECT_EQ(served.stop(), 0);
  }
}

}  // namespace
