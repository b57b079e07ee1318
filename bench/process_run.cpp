// process_run.cpp - fork, exec and wait4: wall time and peak memory of a child.
#include "process_run.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

namespace hub::bench {

namespace {

// The last bytes of a file, for a failure message.
std::string tail(int fd, std::size_t limit = 2000) {
  // lseek returns -1 on failure, which counts as empty here. With 5,000 bytes and the default
  // limit, reading begins at offset 3,000.
  const off_t size = lseek(fd, 0, SEEK_END);
  if (size <= 0) return {};
  const off_t from = size > static_cast<off_t>(limit) ? size - static_cast<off_t>(limit) : 0;
  std::string text(static_cast<std::size_t>(size - from), '\0');
  const ssize_t got = pread(fd, text.data(), text.size(), from);
  text.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
  while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
  return text;
}

}  // namespace

ProcessRun runProcess(const std::vector<std::string>& argv) {
  ProcessRun run;
  // Standard error goes to an unlinked file: read only when the run fails,
  // and no pipe to drain while it runs.
  std::string errName = (std::filesystem::temp_directory_path() / "hub_compare_stderr_XXXXXX").string();
  // mkstemp replaces the X's in the string itself, so the name unlinked below is the real one. The
  // file then lives until its last descriptor closes.
  const int errFd = mkstemp(errName.data());
  if (errFd < 0) {
    run.error = std::string("cannot make a file for standard error: ") + std::strerror(errno);
    return run;
  }
  unlink(errName.c_str());

  // These pointers borrow from argv, which must hold at least the program name; execvp needs the
  // closing null to find the end.
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);

  const auto start = std::chrono::steady_clock::now();
  const pid_t pid = fork();
  if (pid == 0) {
    const int devNull = open("/dev/null", O_WRONLY);
    if (devNull >= 0) dup2(devNull, STDOUT_FILENO);
    dup2(errFd, STDERR_FILENO);
    execvp(args[0], args.data());
    // Reached only when execvp failed. Standard error is already the unlinked file, so the parent
    // quotes this text in run.error; _exit skips the exit handlers and buffers inherited from the
    // parent.
    std::fprintf(stderr, "cannot run %s: %s\n", args[0], std::strerror(errno));
    _exit(127);
  }
  if (pid < 0) {
    run.error = std::string("cannot fork: ") + std::strerror(errno);
    close(errFd);
    return run;
  }
  int status = 0;
  rusage usage{};
  pid_t waited;
  do {
    // wait4 hands back the usage of this child, where getrusage would merge all children waited
    // for so far. A signal can interrupt the wait, hence the retry.
    waited = wait4(pid, &status, 0, &usage);
  } while (waited < 0 && errno == EINTR);
  run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  run.peakBytes = static_cast<std::int64_t>(usage.ru_maxrss) * 1024;  // kilobytes on Linux
  if (waited < 0) {
    run.error = std::string("cannot wait for ") + argv[0] + ": " + std::strerror(errno);
  } else if (WIFEXITED(status) && WEXITSTATUS(status) == 0) {
    run.ok = true;
  } else {
    run.error = argv[0] + (WIFEXITED(status) ? " exited with status " + std::to_string(WEXITSTATUS(status))
                                             : " ended by signal " + std::to_string(WTERMSIG(status)));
    const std::string said = tail(errFd);
    if (!said.empty()) run.error += ": " + said;
  }
  close(errFd);
  return run;
}

}  // namespace hub::bench
