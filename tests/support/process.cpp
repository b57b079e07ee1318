// process.cpp - starting programs with files or pipes for their streams.
#include "support/process.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <thread>

#include "support/files.h"

namespace test_support {
namespace {

using Clock = std::chrono::steady_clock;

// A program that ends itself with exit code 3 gives 3; one ended by SIGKILL (9) gives 137.
int statusOf(int status) { return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status); }

// Whether `pid` ended within `limit` (its wait status in `status`).
bool endedWithin(pid_t pid, std::chrono::milliseconds limit, int* status) {
  // A child found ended here has also been reaped, so after true its pid must not be signalled or
  // waited for again. The deadline is looked at only after a check that found the child running,
  // so even a zero limit gets one check.
  const auto deadline = Clock::now() + limit;
  while (waitpid(pid, status, WNOHANG) == 0) {
    if (Clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

}  // namespace

void execProgram(const std::string& program, const std::vector<std::string>& args, const Launch& launch) {
  const int streams[] = {launch.in, launch.out, launch.err};
  // dup2 leaves close-on-exec off on the new descriptor, so files opened with O_CLOEXEC stay open
  // as 0 to 2 while their original numbers vanish at the exec.
  for (int fd = 0; fd < 3; ++fd)
    if (streams[fd] >= 0) dup2(streams[fd], fd);
  for (const std::string& name : launch.unset) unsetenv(name.c_str());
  // putenv keeps the pointer instead of copying, so the strings have to live until execv. Coming
  // after the unsetenv calls, an entry here wins over the same name in `unset`.
  for (const std::string& e : launch.env) putenv(const_cast<char*>(e.c_str()));
  std::vector<char*> argv = {const_cast<char*>(program.c_str())};
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  execv(program.c_str(), argv.data());
  // Reached only when execv failed. _exit skips the exit handlers and the stdio buffers inherited
  // from the test, which exit would run and flush a second time.
  _exit(127);
}

int outputFile(const std::string& path) { return open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644); }

pid_t spawn(const std::string& program, const std::vector<std::string>& args, const Launch& launch) {
  pid_t pid = fork();
  if (pid == 0) execProgram(program, args, launch);
  return pid;
}

int exitStatus(pid_t pid) {
  int status = 0;
  waitpid(pid, &status, 0);
  return statusOf(status);
}

int exitStatusWithin(pid_t pid, std::chrono::milliseconds limit) {
  int status = 0;
  if (endedWithin(pid, limit, &status)) return statusOf(status);
  kill(pid, SIGKILL);
  // Reaps the killed child so that it does not stay a zombie; its status is dropped in favour of
  // -1.
  waitpid(pid, &status, 0);
  return -1;
}

Outcome run(const std::string& program, const std::vector<std::string>& args, const std::string& input,
            const std::vector<std::string>& env, const RunLimits& limits) {
  // Files rather than pipes: the program can write any amount without blocking on a reader.
  TempDir io;
  const std::string in = io.write("in", input), out = io.path("out"), err = io.path("err");
  Launch launch;
  launch.in = open(in.c_str(), O_RDONLY | O_CLOEXEC);
  launch.out = outputFile(out);
  launch.err = outputFile(err);
  launch.env = env;
  launch.unset = limits.unset;
  const pid_t pid = spawn(program, args, launch);
  for (int fd : {launch.in, launch.out, launch.err}) close(fd);
  Outcome o;
  if (pid < 0) return o;
  // A program that ended before the interrupt is not signalled: its pid
  // may be another's by then.
  int status = 0;
  const bool interrupt = limits.interruptAfter.count() > 0;
  if (interrupt && endedWithin(pid, limits.interruptAfter, &status))
    o.rc = statusOf(status);
  else {
    if (interrupt) kill(pid, SIGINT);
    // The kill limit counts from here, not from the start: with an interrupt after 200 ms and a
    // kill limit of 1000 ms, SIGKILL comes about 1200 ms in.
    o.rc = limits.killAfter.count() > 0 ? exitStatusWithin(pid, limits.killAfter) : exitStatus(pid);
  }
  o.out = readFile(out);
  o.err = readFile(err);
  return o;
}

}  // namespace test_support
