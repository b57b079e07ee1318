// served.h - hubsql as the tests run it: to its end, or as a server in the
// background on a free port.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace web_test {

struct Outcome {
  int rc = -1;  // exit status, or 128 + signal
  std::string err;
};

// Runs hubsql with `args` to its end; `env` adds NAME=VALUE entries.
Outcome runHubsql(const std::vector<std::string>& args, const std::vector<std::string>& env = {});

// hubsql --quiet --serve 0 `args...` (without --serve 0 when `args` give
// --serve), started and waited for until it says
// where it listens; stopped with SIGTERM.
class Served {
 public:
  explicit Served(const std::vector<std::string>& args, const std::vector<std::string>& env = {});
  ~Served();
  Served(const Served&) = delete;
  Served& operator=(const Served&) = delete;
  int port() const { return port_; }
  const std::string& startLine() const { return startLine_; }
  // Sends SIGTERM and returns the exit status.
  int stop();

 private:
  pid_t pid_ = -1;
  int errFd_ = -1;
  int port_ = 0;
  std::string startLine_;
};

std::string sourcePath(const std::string& relative);  // in the source tree

// A folder of its own for one test, removed with what is in it.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  std::string write(const std::string& name, const std::string& text) const;
  std::string path(const std::string& name) const { return dir_ + "/" + name; }

 private:
  std::string dir_;
};

std::string readFile(const std::string& path);

}  // namespace web_test
