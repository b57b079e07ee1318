// run.cpp - running a program with files for its standard streams.
#include "run.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace cli_test {

std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

TempDir::TempDir() {
  // mkdtemp replaces the six X's inside the string itself, so afterwards pattern holds the real
  // folder name. If it fails, dir_ stays empty, and the destructor takes that to mean there is
  // nothing to remove.
  std::string pattern = (std::filesystem::temp_directory_path() / "hubcli-XXXXXX").string();
  dir_ = mkdtemp(pattern.data()) ? pattern : std::string();
}

TempDir::~TempDir() {
  std::error_code ec;
  if (!dir_.empty()) std::filesystem::remove_all(dir_, ec);
}

std::string TempDir::write(const std::string& name, const std::string& text) const {
  // The unnamed stream is closed at the end of this statement, so the text is on disk before the
  // path is handed to a caller that may start a program on it.
  std::ofstream(path(name), std::ios::binary) << text;
  return path(name);
}

std::string TempDir::read(const std::string& name) const { return readFile(path(name)); }

Outcome run(const std::string& program, const std::vector<std::string>& args, const std::string& input,
            const std::vector<std::string>& env) {
  TempDir io;
  // Files stand in for pipes here, so the program can write any amount to both streams without the
  // parent having to drain them while it waits.
  const std::string in = io.write("in", input), out = io.path("out"), err = io.path("err");
  pid_t pid = fork();
  if (pid == 0) {
    int fdIn = open(in.c_str(), O_RDONLY);
    int fdOut = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    int fdErr = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(fdIn, 0);
    dup2(fdOut, 1);
    dup2(fdErr, 2);
    for (const std::string& e : env) putenv(const_cast<char*>(e.c_str()));
    std::vector<char*> argv = {const_cast<char*>(program.c_str())};
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(program.c_str(), argv.data());
    // Reached only when execv fails. _exit leaves the parent's copied stream buffers unflushed and
    // its exit handlers unrun; the caller sees rc 127.
    _exit(127);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  Outcome o;
  // A program killed by SIGKILL, signal 9, gives 137.
  o.rc = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  o.out = readFile(out);
  o.err = readFile(err);
  return o;
}

Outcome hubsql(const std::vector<std::string>& args, const std::string& input, const std::vector<std::string>& env) {
  std::vector<std::string> all = args;
  bool namesHub = false;
  for (const std::string& a : args) namesHub = namesHub || a == "--hub";
  // Put in front, so the caller's own arguments keep their order. Only an argument that is exactly
  // --hub counts as naming one.
  if (!namesHub) all.insert(all.begin(), {"--hub", demoHub()});
  return run(HUBSQL_PATH, all, input, env);
}

std::string demoHub() { return std::string(HUB_SOURCE_DIR) + "/examples/demo-hub.sql"; }

}  // namespace cli_test
