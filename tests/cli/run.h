// run.h - the programs as a user runs them: arguments, standard input,
// environment; their exit status and what they wrote.
#pragma once

#include <string>
#include <vector>

namespace cli_test {

struct Outcome {
  int rc = -1;  // exit status, or 128 + signal
  std::string out, err;
};

// Runs `program` with `args`; `input` is its standard input (never a
// terminal), `env` adds NAME=VALUE entries to the environment.
Outcome run(const std::string& program, const std::vector<std::string>& args, const std::string& input = "",
            const std::vector<std::string>& env = {});

// hubsql of the build, on the demo hub unless the arguments name a hub.
Outcome hubsql(const std::vector<std::string>& args, const std::string& input = "",
               const std::vector<std::string>& env = {});

// A folder of its own for one test, removed with everything in it.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  std::string path(const std::string& name) const { return dir_ + "/" + name; }
  std::string write(const std::string& name, const std::string& text) const;
  std::string read(const std::string& name) const;
  const std::string& dir() const { return dir_; }

 private:
  std::string dir_;
};

std::string readFile(const std::string& path);

// The demo hub of the source tree.
std::string demoHub();

}  // namespace cli_test
