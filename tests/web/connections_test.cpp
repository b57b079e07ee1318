// hubsql --serve against clients that misbehave: slow and idle
// connections, malformed heads, a second server on the same address, and a
// stop while requests are open.  Everything stays on loopback, bounded in
// count and time.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "served.h"

namespace web_test {
namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

std::string demoHub() { return sourcePath("examples/demo-hub.sql"); }

double secondsSince(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

// Many connections that send their head a byte at a time, or nothing: a new
// client is still answered at once, and the slow ones are cut at the head's
// time bound however they keep sending.
TEST(SlowClients, DoNotKeepNewClientsOut) {
  constexpr int kSlow = 500;
  Served served({"--hub", demoHub()});
  std::vector<std::unique_ptr<RawConnection>> slow;
  for (int i = 0; i < kSlow; ++i) {
    slow.push_back(std::make_unique<RawConnection>(served.port()));
    ASSERT_TRUE(slow.back()->ok()) << "connection " << i;
  }
  const std::string head = "GET /api/report HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Slow: ";
  const auto opened = Clock::now();
  // A byte each on every connection, twice, while a new client asks.
  for (size_t at = 0; at < 2; ++at)
    for (auto& c : slow) c->send(head.substr(at, 1));
  auto start = Clock::now();
  Reply fresh = get(served.port(), "/api/report");
  const double freshSeconds = secondsSince(start);
  EXPECT_EQ(fresh.status, 200) << fresh.text;
  EXPECT_LT(freshSeconds, 3.0) << "a new client waited behind " << kSlow << " slow ones";
  std::cout << "a new client answered in " << freshSeconds << " s beside " << kSlow << " slow connections\n";

  // One of them keeps sending a byte every 200 ms: the bound is on the whole
  // head, not on each byte, so it is cut all the same.
  RawConnection& trickle = *slow.front();
  std::string answer;
  for (size_t at = 2; at < head.size() + 60 && answer.empty() && secondsSince(opened) < 15; ++at) {
    trickle.send(at < head.size() ? head.substr(at, 1) : "x");
    answer = trickle.receive(milliseconds(200));
  }
  EXPECT_EQ(rawStatus(answer), 408) << answer;
  EXPECT_NE(answer.find("the request did not arrive within 5 s"), std::string::npos) << answer;
  EXPECT_LT(secondsSince(opened), 9.0);
  // The idle ones are closed by then too.
  EXPECT_EQ(rawStatus(slow.back()->receive(milliseconds(3000))), 408);
  EXPECT_EQ(get(served.port(), "/api/report").status, 200);
}

// Requests are answered once they are whole, and heads the server refuses
// at once: no worker waits on a body that will not come.
TEST(Requests, AreAnsweredOnceWhole) {
  Served served({"--hub", demoHub()});
  struct Case {
    const char* what;
    std::string head;
    int status;
  } cases[] = {
      {"two Host headers", "GET /api/report HTTP/1.1\r\nHost: 127.0.0.1\r\nHost: evil.example\r\n\r\n", 400},
      {"a host with more after its port", "GET /api/report HTTP/1.1\r\nHost: 127.0.0.1:1@evil.example\r\n\r\n", 400},
      {"a port that is no number", "GET /api/report HTTP/1.1\r\nHost: 127.0.0.1:x\r\n\r\n", 400},
      {"no Host", "GET /api/report HTTP/1.0\r\n\r\n", 400},
      {"a body longer than the limit",
       "POST /api/sql HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\nContent-Length: "
       "99999999\r\n\r\n",
       413},
      {"a length that is no number",
       "POST /api/sql HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\nContent-Length: -1\r\n\r\n{}",
       413},
      {"a well-formed one", "GET /api/report HTTP/1.1\r\nHost: localhost:1\r\n\r\n", 200},
      {"a chunked body",
       "POST /api/sql HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\n"
       "Transfer-Encoding: chunked\r\n\r\n7\r\n{\"sql\":\r\nc\r\n \"SELECT 1\"}\r\n0\r\n\r\n",
       200},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RawConnection conn(served.port());
    ASSERT_TRUE(conn.send(c.head));
    const auto start = Clock::now();
    const std::string answer = conn.receive(milliseconds(4000));
    EXPECT_EQ(rawStatus(answer), c.status) << answer.substr(0, 300);
    EXPECT_LT(secondsSince(start), 2.0);
  }
  // A body that comes after its head is waited for.
  RawConnection late(served.port());
  late.send(
      "POST /api/sql HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\nContent-Length: 19\r\n\r\n");
  std::this_thread::sleep_for(milliseconds(300));
  late.send(R"({"sql": "SELECT 1"})");
  EXPECT_EQ(rawStatus(late.receive(milliseconds(4000))), 200);
}

// Clients that ask for long answers and read nothing hold a few workers
// at most: the page is answered meanwhile.
TEST(SlowReaders, LeaveWorkersToOthers) {
  Served served({"--hub", demoHub()});
  const std::string body =
      R"({"sql": "WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c WHERE x < 10000) )"
      R"(SELECT x, randomblob(10000) FROM c"})";
  const std::string request =
      "POST /api/sql HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\n"
      "Content-Length: " +
      std::to_string(body.size()) + "\r\n\r\n" + body;
  std::vector<std::unique_ptr<RawConnection>> readers;
  for (int i = 0; i < 20; ++i) {
    readers.push_back(std::make_unique<RawConnection>(served.port()));
    readers.back()->send(request);
  }
  std::this_thread::sleep_for(milliseconds(500));  // the answers fill what the sockets hold
  const auto start = Clock::now();
  Reply r = get(served.port(), "/api/report");
  EXPECT_EQ(r.status, 200);
  EXPECT_LT(secondsSince(start), 3.0);
  // The ones beyond the few were told to come again.
  int refused = 0;
  for (auto& c : readers) refused += rawStatus(c->receive(milliseconds(50))) == 503;
  EXPECT_GE(refused, 10);
}

TEST(SecondServer, OnTheSameAddressFails) {
  Served first({"--hub", demoHub()});
  const std::string address = "127.0.0.1:" + std::to_string(first.port());
  Outcome second = runHubsql({"--hub", demoHub(), "--serve", address});
  EXPECT_EQ(second.rc, 1);
  EXPECT_NE(second.err.find("cannot listen on " + address + ": address already in use"), std::string::npos)
      << second.err;
  EXPECT_EQ(get(first.port(), "/api/report").status, 200);  // the first one still serves alone
}

// SIGTERM ends the server within its bound while a statement runs, a
// client reads nothing of its answer and others are half-way through their
// heads.
TEST(Stop, EndsWithinABoundWhateverIsOpen) {
  Served served({"--hub", demoHub()});
  std::vector<std::unique_ptr<RawConnection>> open;
  for (int i = 0; i < 20; ++i) {
    open.push_back(std::make_unique<RawConnection>(served.port()));
    open.back()->send("GET /api/report HTTP/1.1\r\nHo");
  }
  std::thread running([&] {
    postSql(served.port(), "WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c) SELECT count(*) FROM c");
  });
  std::this_thread::sleep_for(milliseconds(300));
  const auto start = Clock::now();
  EXPECT_EQ(served.stop(), 0);
  EXPECT_LT(secondsSince(start), 7.0);
  running.join();
}

// A server whose standard error nobody reads: its access log lines fill the
// pipe, the workers block writing them and requests go unanswered; SIGTERM
// still ends it within its bound.
TEST(Stop, EndsWhileItsLogIsNotRead) {
  int fds[2];
  ASSERT_EQ(pipe2(fds, O_CLOEXEC), 0);
  fcntl(fds[0], F_SETPIPE_SZ, 4096);  // a few dozen lines fill it
  test_support::Launch launch;
  launch.err = fds[1];
  const pid_t pid = test_support::spawn(HUBSQL_PATH, {"--serve", "0", "--hub", demoHub()}, launch);
  close(fds[1]);
  ASSERT_GT(pid, 0);
  std::string startLine;
  for (char c; read(fds[0], &c, 1) == 1 && c != '\n';) startLine += c;
  std::smatch m;
  ASSERT_TRUE(std::regex_search(startLine, m, std::regex(R"(at http://[^ ]*:(\d+)/)"))) << startLine;
  httplib::Client client("127.0.0.1", std::stoi(m[1]));
  client.set_read_timeout(2);
  bool stalled = false;
  for (int i = 0; i < 400 && !stalled; ++i) stalled = !client.Get("/api/tables");
  EXPECT_TRUE(stalled) << "the log never filled its pipe";
  kill(pid, SIGTERM);
  EXPECT_EQ(test_support::exitStatusWithin(pid, milliseconds(15000)), 0);
  close(fds[0]);
}

}  // namespace
}  // namespace web_test
