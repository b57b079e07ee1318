// secrets_test.cpp - no password reaches anyone it should not: hubsql and
// hubgen never print one, from any place a connection string comes from and
// however it is formed; a route is never followed to a target the operator
// did not list, and a route's connection never offers the environment's
// password.  The programs run as a user runs them; the "server" a route
// names is a listener on loopback that records what it receives.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "support/files.h"
#include "support/hubs.h"
#include "support/process.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr const char* kSecret = "Sekr1tPW";

using test_support::Outcome;
using test_support::readFile;
using test_support::TempDir;

// Runs `argv` with `env` added to the environment (PGPASSWORD and PGPASSFILE
// taken out first); killed after 30 s.
Outcome run(const std::vector<std::string>& argv, const std::vector<std::string>& env) {
  test_support::RunLimits limits;
  limits.killAfter = std::chrono::seconds(30);
  limits.unset = {"PGPASSWORD", "PGPASSFILE"};
  Outcome r = test_support::run(argv[0], {argv.begin() + 1, argv.end()}, "", env, limits);
  if (r.rc == -1) ADD_FAILURE() << argv[0] << " ran past 30 s";
  return r;
}

void writeLines(const std::string& path, const std::vector<std::string>& lines) {
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  for (const std::string& l : lines) f << l << '\n';
}

TEST(Secrets, NoFormOfConnectionStringShowsItsPassword) {
  TempDir f;
  const std::vector<std::string> forms = {
      "host=localhost user=hub password=Sekr1tPW bogus",
      "postgresql://hub:Sekr1tPW@localhost/demo?bogus=1",
      "postgresql://hub:Sekr1tPW@[::1/demo",
      "password='Sekr1tPW",
      "Password=Sekr1tPW",
      "host=/nonexistent user=hub PASSWORD = 'Sekr1tPW' dbname=x",
      "host=/nonexistent user=hub password=Sekr1tPW",
      "postgresql:///demo?host=/nonexistent&password=Sekr1tPW",
      "postgresql:///demo?host=/nonexistent&pass%77ord=Sekr1tPW",
      "postgres://hub:Sekr1tPW@/demo?host=/nonexistent",
  };
  const std::string log = f.path("sql.log"), trace = f.path("trace.txt"), targets = f.path("targets");
  for (const std::string& form : forms) {
    ASSERT_EQ(test_support::writeRoutedDemoHub(f.path("hub.db"), form), "");
    const std::vector<std::pair<std::string, std::vector<std::string>>> sources = {
        {"--hub", {HUBSQL, "--hub", form, "--sql-log", log, "--trace-file", trace, "SELECT 1"}},
        {"--init-hub", {HUBSQL, "--init-hub", form}},
        {"--init-hub --hub", {HUBSQL, "--init-hub", form, "--hub", DEMO_HUB}},
        {"hubgen --out", {HUBGEN, "--out", form, "--sysplexes", "1", "--enqplexes", "1", "--resources", "1"}},
        {"an unlisted route",
         {HUBSQL, "--hub", f.path("hub.db"), "--sql-log", log, "--trace-file", trace, "SELECT * FROM MPLXCF"}},
        {"a listed route",
         {HUBSQL, "--hub", f.path("hub.db"), "--route-targets", targets, "--sql-log", log, "--trace-file", trace,
          "SELECT * FROM MPLXCF"}},
    };
    writeLines(targets, {form});
    for (const auto& [source, argv] : sources) {
      fs::remove(log);
      fs::remove(trace);
      Outcome r = run(argv, {});
      const std::string said = r.out + r.err + readFile(log) + readFile(trace);
      EXPECT_EQ(said.find(kSecret), std::string::npos) << source << " with " << form << ":\n" << said;
      // Not silence: each says why it could not use the string.
      EXPECT_NE(r.err, "") << source << " with " << form;
      if (source.find("route") == std::string::npos) {
        EXPECT_NE(r.rc, 0) << source << " with " << form;
      }
    }
  }
}

// A listener on loopback that asks every client for its password in clear
// text, and keeps whatever each sends.
class FakeServer {
 public:
  FakeServer() {
    fd_ = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t n = sizeof a;
    if (fd_ < 0 || bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || listen(fd_, 8) != 0 ||
        getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &n) != 0) {
      ADD_FAILURE() << "cannot listen on loopback: " << std::strerror(errno);
      return;
    }
    port_ = ntohs(a.sin_port);
    thread_ = std::thread([this] { serve(); });
  }
  ~FakeServer() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    if (fd_ >= 0) close(fd_);
  }
  int port() const { return port_; }
  int connections() const { return connections_; }
  std::string received() {
    std::lock_guard<std::mutex> lock(mutex_);
    return received_;
  }

 private:
  // Reads what the client sends within `ms`; false at its end.
  bool readSome(int c, std::string* into, int ms) {
    pollfd p{c, POLLIN, 0};
    if (poll(&p, 1, ms) <= 0) return false;
    char buf[4096];
    ssize_t n = recv(c, buf, sizeof buf, 0);
    if (n <= 0) return false;
    into->append(buf, static_cast<size_t>(n));
    std::lock_guard<std::mutex> lock(mutex_);
    received_.append(buf, static_cast<size_t>(n));
    return true;
  }

  void talk(int c) {
    std::string got;
    auto until = Clock::now() + std::chrono::seconds(5);
    size_t at = 0;
    while (Clock::now() < until && readSome(c, &got, 2000)) {
      // Packets of the start: length (4 bytes, itself included), then a code.
      while (got.size() - at >= 8) {
        uint32_t len = 0, code = 0;
        std::memcpy(&len, got.data() + at, 4);
        std::memcpy(&code, got.data() + at + 4, 4);
        len = ntohl(len);
        code = ntohl(code);
        if (len < 8 || got.size() - at < len) break;
        at += len;
        if (code == 80877103 || code == 80877104) {  // TLS or GSS encryption asked: no
          (void)!send(c, "N", 1, MSG_NOSIGNAL);
        } else if (code == 196608) {  // the start-up packet: ask for the password in clear
          const unsigned char ask[] = {'R', 0, 0, 0, 8, 0, 0, 0, 3};
          (void)!send(c, ask, sizeof ask, MSG_NOSIGNAL);
        }
      }
    }
  }

  void serve() {
    while (!stop_) {
      pollfd p{fd_, POLLIN, 0};
      if (poll(&p, 1, 100) <= 0) continue;
      int c = accept(fd_, nullptr, nullptr);
      if (c < 0) continue;
      ++connections_;
      talk(c);
      close(c);
    }
  }

  int fd_ = -1;
  int port_ = 0;
  std::atomic<bool> stop_{false};
  std::atomic<int> connections_{0};
  std::mutex mutex_;
  std::string received_;
  std::thread thread_;
};

TEST(RouteTrust, TheEnvironmentsPasswordGoesToTheHubOnlyAndNoRouteReachesAnUnlistedTarget) {
  TempDir f;
  // Every host's password in the operator's password file, and one for
  // another host.
  writeLines(f.path("pgpass"), {"127.0.0.2:*:*:*:Oth3rH0st", std::string("*:*:*:*:") + kSecret});
  fs::permissions(f.path("pgpass"), fs::perms::owner_read | fs::perms::owner_write);
  const std::vector<std::string> env = {std::string("PGPASSWORD=") + kSecret, "PGPASSFILE=" + f.path("pgpass")};
  {
    // The hub's own connection does offer it: the listener would see a leak.
    FakeServer server;
    const std::string hub = "host=127.0.0.1 port=" + std::to_string(server.port()) + " user=hub dbname=demo";
    Outcome r = run({HUBSQL, "--hub", hub, "--connect-timeout", "3", "SELECT 1"}, env);
    EXPECT_EQ(r.rc, 1) << r.err;
    EXPECT_NE(server.received().find(kSecret), std::string::npos);
  }
  FakeServer server;
  const std::string target = "host=127.0.0.1 port=" + std::to_string(server.port()) + " user=hub dbname=demo";
  ASSERT_EQ(test_support::writeRoutedDemoHub(f.path("hub.db"), target), "");
  const std::vector<std::string> query = {
      HUBSQL, "--hub", f.path("hub.db"), "--connect-timeout", "3", "SELECT PLXNAME FROM MPLXCF"};
  struct Case {
    const char* what;
    std::vector<std::string> targets;  // the operator's file; none without
    bool connects;
    const char* reason;  // in the "could not be asked" line
  };
  const Case cases[] = {
      {"no route targets", {}, false, "is not one of the operator's route targets"},
      {"other targets",
       {"127.0.0.2", target + " sslmode=require", "host=127.0.0.1 port=1"},
       false,
       "is not one of the operator's route targets"},
      {"its host listed", {"127.0.0.1"}, true, "no password supplied"},
      {"itself listed", {"# the operator's", target}, true, "no password supplied"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> argv = query;
    if (!c.targets.empty() || std::string(c.what) != "no route targets") {
      writeLines(f.path("targets"), c.targets);
      argv.insert(argv.begin() + 1, {"--route-targets", f.path("targets")});
    }
    const int before = server.connections();
    Outcome r = run(argv, env);
    // PLEXB left out, as a node not reached is, and said so.
    EXPECT_EQ(r.rc, 0) << c.what << ": " << r.err;
    EXPECT_EQ(r.out.find("PLEXB"), std::string::npos) << c.what << ": " << r.out;
    EXPECT_NE(r.out.find("PLEXA"), std::string::npos) << c.what << ": " << r.out;
    EXPECT_NE(r.err.find("hubsql: 1 node could not be asked: PLEXB:GATEWAY ("), std::string::npos)
        << c.what << ": " << r.err;
    EXPECT_NE(r.err.find(c.reason), std::string::npos) << c.what << ": " << r.err;
    EXPECT_EQ(server.connections() > before, c.connects) << c.what;
    EXPECT_EQ(server.received().find(kSecret), std::string::npos) << c.what;
  }
  // An entry for the route's own host is offered, and only it.
  writeLines(f.path("targets"), {"127.0.0.1"});
  writeLines(f.path("pgpass"),
             {"127.0.0.2:*:*:*:Oth3rH0st", "127.0.0.1:" + std::to_string(server.port()) + ":demo:hub:0wnH0st",
              std::string("*:*:*:*:") + kSecret});
  Outcome own = run(
      {query[0], "--route-targets", f.path("targets"), "--hub", f.path("hub.db"), "SELECT PLXNAME FROM MPLXCF"}, env);
  EXPECT_NE(server.received().find("0wnH0st"), std::string::npos) << own.err;
  EXPECT_EQ(server.received().find("Oth3rH0st"), std::string::npos);
  // A password the operator gives for a listed target is the one offered.
  writeLines(f.path("targets"), {target + " password=Op3rat0r"});
  Outcome r = run(
      {query[0], "--route-targets", f.path("targets"), "--hub", f.path("hub.db"), "SELECT PLXNAME FROM MPLXCF"}, env);
  EXPECT_NE(server.received().find("Op3rat0r"), std::string::npos) << r.err;
  EXPECT_EQ(server.received().find(kSecret), std::string::npos);
  EXPECT_EQ((r.out + r.err).find("Op3rat0r"), std::string::npos) << r.err;
}

}  // namespace
