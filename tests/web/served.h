// served.h - hubsql as the tests run it: to its end, or as a server in the
// background on a free port.
#pragma once

#include <httplib.h>
#include <sys/types.h>

#include <chrono>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "support/files.h"
#include "support/process.h"

namespace web_test {

using test_support::Outcome;
using test_support::readFile;
using test_support::sourcePath;
using test_support::TempDir;

// Runs hubsql with `args` to its end; `env` adds NAME=VALUE entries.
Outcome runHubsql(const std::vector<std::string>& args, const std::vector<std::string>& env = {});

// hubsql --quiet --serve 0 `args...` (without --serve 0 when `args` give
// --serve; without --quiet unless `quiet`), started and waited for until it
// says where it listens; stopped with SIGTERM.
class Served {
 public:
  explicit Served(const std::vector<std::string>& args, const std::vector<std::string>& env = {}, bool quiet = true);
  ~Served();
  Served(const Served&) = delete;
  Served& operator=(const Served&) = delete;
  int port() const { return port_; }
  pid_t pid() const { return pid_; }
  const std::string& startLine() const { return startLine_; }
  // Sends SIGTERM and returns the exit status; with `log`, what the server
  // wrote on standard error after its start line.
  int stop(std::string* log = nullptr);

 private:
  pid_t pid_ = -1;
  int errFd_ = -1;
  int port_ = 0;
  std::string startLine_;
};

// An answer of the server: its status (0 when none came) and its body.
struct Reply {
  int status = 0;
  nlohmann::json body;  // discarded when the body is no JSON
  std::string text;
  httplib::Headers headers;
};
Reply get(int port, const std::string& path, const httplib::Headers& headers = {});
Reply post(int port, const std::string& path, const std::string& body, const httplib::Headers& headers = {},
           const std::string& contentType = "application/json");
// POST /api/sql {"sql": sql, ...more}.
Reply postSql(int port, const std::string& sql, const nlohmann::json& more = nlohmann::json::object(),
              const httplib::Headers& headers = {});

// A connection of the test's own on loopback, for requests no client library
// would send.
class RawConnection {
 public:
  explicit RawConnection(int port);
  ~RawConnection();
  RawConnection(const RawConnection&) = delete;
  RawConnection& operator=(const RawConnection&) = delete;
  bool ok() const { return fd_ >= 0; }
  bool send(const std::string& bytes);
  // What the server sends until it closes, or until `wait` has passed.
  std::string receive(std::chrono::milliseconds wait);

 private:
  int fd_ = -1;
};
// The status on the first line of a raw answer, or 0.
int rawStatus(const std::string& answer);

// The resident size of a process now, and at most ever (VmRSS, VmHWM), in kB.
long residentKb(pid_t pid, const char* field = "VmRSS");

}  // namespace web_test
