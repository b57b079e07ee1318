// What a request may make the server do: the length of a value, the bytes
// of an answer (long ones sent as they are produced), who may run a
// statement at all, the server's size after large answers, and a hub
// script loaded once per change.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <regex>
#include <thread>

#include "served.h"

namespace web_test {
namespace {

using nlohmann::json;

std::string demoHub() { return sourcePath("examples/demo-hub.sql"); }

class Limits : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { served_ = new Served({"--hub", demoHub()}); }
  static void TearDownTestSuite() {
    delete served_;
    served_ = nullptr;
  }
  static int port() { return served_->port(); }
  static long peakKb() { return residentKb(served_->pid(), "VmHWM"); }
  static Served* served_;
};
Served* Limits::served_ = nullptr;

// A value beyond the length limit fails where it is made, before any of it
// is held: 300 MB asked for, a few MB used.
TEST_F(Limits, ALongValueIs413) {
  for (const char* sql : {"SELECT zeroblob(300000000)", "SELECT length(randomblob(2000000))",
                          "SELECT instr(replace(hex(zeroblob(400000)), '0', 'ab'), 'x')"}) {
    SCOPED_TRACE(sql);
    Reply r = postSql(port(), sql);
    EXPECT_EQ(r.status, 413) << r.text.substr(0, 200);
    EXPECT_EQ(r.body["error"], "a value is longer than 1048576 bytes, the most a statement may make here");
  }
#if !defined(HUB_SANITIZED)
  EXPECT_LT(peakKb(), 128 * 1024);
#endif
}

// 10,000 rows of 20 kB: sent as they are read, cut at the answer limit
// with the reason at the end, the server's size flat meanwhile.
TEST_F(Limits, ALongAnswerIsStreamedAndCut) {
  Reply r = postSql(port(),
                    "WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c WHERE x < 10000) "
                    "SELECT x, randomblob(10000) AS b FROM c");
  ASSERT_EQ(r.status, 200) << r.text.substr(0, 200);
  EXPECT_EQ(r.headers.find("Content-Length"), r.headers.end());  // chunked: not held to be measured
  ASSERT_TRUE(r.body.is_object()) << "the cut answer is still one JSON document";
  EXPECT_TRUE(r.body["truncated"].get<bool>());
  EXPECT_EQ(r.body["status"], 413);
  EXPECT_EQ(r.body["error"], "the answer is longer than 33554432 bytes, the most this server sends");
  EXPECT_LE(r.text.size(), 33554432u + 100);
  const json& rows = r.body["rows"];
  ASSERT_GT(rows.size(), 1000u);
  EXPECT_EQ(rows.back()[0], rows.size());  // every row whole, in order
  EXPECT_EQ(rows.back()[1].get<std::string>().size(), 20000u);
#if !defined(HUB_SANITIZED)
  EXPECT_LT(peakKb(), 128 * 1024);
#endif

  // Under the limit, a long answer comes whole, its row limit kept.
  Reply whole = postSql(port(),
                        "WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c WHERE x < 5000) "
                        "SELECT x, randomblob(200) FROM c",
                        {{"limit", 4000}});
  ASSERT_EQ(whole.status, 200);
  EXPECT_EQ(whole.body["rows"].size(), 4000u);
  EXPECT_TRUE(whole.body["truncated"].get<bool>());
  EXPECT_FALSE(whole.body.contains("error"));
}

// A statement whose every step is slow is stopped at its time limit, after
// its answer began as well as before.
TEST_F(Limits, TheTimeLimitHolds) {
  // Some milliseconds a row: far from the row limit at the time limit.
  std::string slow = "0";
  for (int i = 0; i < 10; ++i) slow += " + instr(hex(zeroblob(500000 + x % 2)), 'x" + std::to_string(i) + "')";
  struct Case {
    int timeout, pad;  // pad: bytes of each row, to have the answer begun by then or not
    int status;
  } cases[] = {{300, 0, 504}, {1500, 20000, 200}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.timeout);
    const auto start = std::chrono::steady_clock::now();
    Reply r = postSql(port(),
                      "WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c) "
                      "SELECT x, " +
                          slow + ", hex(zeroblob(" + std::to_string(c.pad) + ")) FROM c",
                      {{"timeout_ms", c.timeout}});
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_LT(seconds, c.timeout / 1000.0 + 3.0);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.body["error"], "the statement ran past its time limit") << r.text.substr(0, 200);
    EXPECT_EQ(r.body["status"], 504);
  }
  EXPECT_EQ(get(port(), "/api/graph?timeout_ms=0").status, 400);
}

// The routes that run views keep the same limit, the overview's six
// queries together: on a hub of 200,000 online PlexHubs each view query
// takes a few tenths of a second, several times the limit asked.
TEST(ViewRoutes, KeepTheTimeLimit) {
  TempDir dir;
  const std::string hub =
      dir.write("many.sql", readFile(demoHub()) +
                                "\nINSERT INTO INODESTS (NODE, THRUNODE, AFFINITIES, Q9ONLINE)\n"
                                "  WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c WHERE x < 200000)\n"
                                "  SELECT printf('P%06d:SYS:PLEXVIEW', x), 'G:GATEWAY', "
                                "'1000000000000000000000000000000000000000000', 'Y' FROM c;\n");
  Served served({"--hub", hub});
  for (const char* path : {"/api/tables/MPLXCF?timeout_ms=50", "/api/overview?timeout_ms=50"}) {
    SCOPED_TRACE(path);
    const auto start = std::chrono::steady_clock::now();
    Reply r = get(served.port(), path);
    EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(), 3.0);
    const json& mplxcf = r.body.contains("tables") ? r.body["tables"]["MPLXCF"] : r.body;
    EXPECT_EQ(mplxcf["status"], 504) << r.text.substr(0, 300);
  }
}

// A statement runs for a JSON POST from this server's own page or from a
// program, never for another site's page (which can send text/plain
// without asking, and whose origin the browser names).
TEST_F(Limits, StatementsComeAsJsonFromThisOrigin) {
  const std::string self = "http://127.0.0.1:" + std::to_string(port());
  const std::string body = R"({"sql": "SELECT 1"})";
  struct Case {
    const char* what;
    std::string contentType;
    httplib::Headers headers;
    int status;
  } cases[] = {
      {"a program", "application/json", {}, 200},
      {"this page", "application/json; charset=utf-8", {{"Origin", self}, {"Sec-Fetch-Site", "same-origin"}}, 200},
      {"typed by hand", "application/json", {{"Sec-Fetch-Site", "none"}}, 200},
      {"a form's text", "text/plain", {}, 415},
      {"no type", "", {}, 415},
      {"another site", "application/json", {{"Origin", "http://evil.example"}}, 403},
      {"another port here", "application/json", {{"Origin", "http://127.0.0.1:1"}}, 403},
      {"a sandboxed page", "application/json", {{"Origin", "null"}}, 403},
      {"cross-site", "application/json", {{"Sec-Fetch-Site", "cross-site"}}, 403},
      {"same site, other origin", "application/json", {{"Sec-Fetch-Site", "same-site"}}, 403},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Reply r = post(port(), "/api/sql", body, c.headers, c.contentType);
    EXPECT_EQ(r.status, c.status) << r.text;
    if (c.status != 200) {
      EXPECT_EQ(r.body["status"], c.status);
    }
  }
  // The read endpoints keep answering GET from anywhere they did.
  EXPECT_EQ(get(port(), "/api/report", {{"Sec-Fetch-Site", "cross-site"}}).status, 200);
}

// A hub script is loaded once per change of its file: a value it draws at
// random stays the same from request to request until the file changes.
TEST(ScriptHub, IsLoadedOncePerChange) {
  TempDir dir;
  const std::string probe =
      "\nINSERT INTO INODESTS (NODE, Q9ONLINE, AFFINITIES) VALUES ('PROBE', 'N', hex(randomblob(16)));\n";
  const std::string hub = dir.write("hub.sql", readFile(demoHub()) + probe);
  Served served({"--hub", hub});
  auto drawn = [&] {
    Reply r = postSql(served.port(), "SELECT AFFINITIES FROM INODESTS WHERE NODE = 'PROBE'");
    return r.status == 200 && r.body["rows"].size() == 1 ? r.body["rows"][0][0].get<std::string>() : r.text;
  };
  const std::string first = drawn();
  ASSERT_EQ(first.size(), 32u) << first;
  for (int i = 0; i < 5; ++i) EXPECT_EQ(drawn(), first);
  EXPECT_EQ(get(served.port(), "/api/report").body["rows"].size(), 7u);
  dir.write("hub.sql", readFile(demoHub()) + probe + "\n");
  const std::string second = drawn();
  EXPECT_EQ(second.size(), 32u);
  EXPECT_NE(second, first);
}

#if !defined(HUB_SANITIZED)
// The server's size after graph requests on a large hub: bounded, not one
// malloc arena per worker thread.
TEST(ServerSize, StaysBoundedAfterGraphRequests) {
  constexpr long kBoundKb = 64 * 1024;
  TempDir dir;
  const std::string hub = dir.path("big.db");
  // 2,000 resources of an owner and three waiters each, near the merge
  // view's limit of 10,000 records.
  ASSERT_EQ(std::system((std::string(HUBGEN_PATH) + " --sysplexes 16 --resources 1000 --waiters 3 --out " + hub +
                         " >/dev/null 2>&1")
                            .c_str()),
            0);
  Served served({"--hub", hub});
  ASSERT_EQ(get(served.port(), "/api/report").body["rows"].size(), 2000u);
  std::vector<std::thread> clients;
  std::atomic<int> answered{0};
  for (int c = 0; c < 4; ++c)
    clients.emplace_back([&] {
      for (int i = 0; i < 5; ++i) answered += get(served.port(), "/api/graph").status == 200;
    });
  for (auto& t : clients) t.join();
  EXPECT_EQ(answered, 20);
  const long kb = residentKb(served.pid());
  std::cout << "resident after 20 graph requests: " << kb << " kB (peak " << residentKb(served.pid(), "VmHWM")
            << " kB)\n";
  EXPECT_LT(kb, kBoundKb);
}
#endif

}  // namespace
}  // namespace web_test
