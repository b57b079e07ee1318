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
#include <string>

namespace hub::bench {

namespace {

// The last bytes of a file, for a failure message.
std::string tail(int fd, std::size_t limit = 2000) {
  // An empty file gives 0 and a failed seek -1; either way there is no text.
  const off_t size = lseek(fd, 0, SEEK_END);
  if (size <= 0) return {};
  // With the default limit, a file of 5000 bytes is read from offset 3000, one of 1500 from 0.
  const off_t from = size > static_cast<off_t>(limit) ? size - static_cast<off_t>(limit) : 0;
  std::string text(static_cast<std::size_t>(size - from), '\0');
  const ssize_t got = pread(fd, text.data(), text.size(), from);
  text.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
  while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
  return text;
}

}  // namespace

std::string execPeakProgram() {
  char self[4096];
  const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  // readlink writes no terminator; the byte held back above leaves room for it.
  if (n <= 0) return {};
  self[n] = '\0';
  const std::filesystem::path p = std::filesystem::path(self).parent_path() / HUB_EXEC_PEAK_NAME;
  return access(p.c_str(), X_OK) == 0 ? p.string() : std::string();
}

ProcessRun runProcess(const std::vector<std::string>& command, const std::string& peakVia) {
  ProcessRun run;
  std::vector<std::string> argv = command;
  // The small program becomes argv[0] and the whole command its arguments.
  if (!peakVia.empty()) argv.insert(argv.begin(), peakVia);
  int peak[2] = {-1, -1};
  if (!peakVia.empty() && pipe(peak) != 0) {
    run.error = std::string("cannot make a pipe: ") + std::strerror(errno);
    return run;
  }
  // Standard error goes to an unlinked file: read only when the run fails,
  // and no pipe to drain while it runs.
  std::string errName = (std::filesystem::temp_directory_path() / "hub_compare_stderr_XXXXXX").string();
  const int errFd = mkstemp(errName.data());
  if (errFd < 0) {
    run.error = std::string("cannot make a file for standard error: ") + std::strerror(errno);
    return run;
  }
  // The open descriptor keeps the nameless file alive; its space is freed once the last descriptor
  // closes.
  unlink(errName.c_str());

  // These pointers lead into the strings of argv, which must stay unchanged until the exec.
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);

  const auto start = std::chrono::steady_clock::now();
  const pid_t pid = fork();
  if (pid == 0) {
    const int devNull = open("/dev/null", O_WRONLY);
    if (devNull >= 0) dup2(devNull, STDOUT_FILENO);
    dup2(errFd, STDERR_FILENO);
    if (peak[1] >= 0) {  // the write end as descriptor 3, whatever the pipe's numbers
      close(peak[0]);
      // If the pipe already has number 3, dup2 would do nothing and the close would shut the
      // descriptor the program writes to.
      if (peak[1] != 3) {
        dup2(peak[1], 3);
        close(peak[1]);
      }
    }
    // Returns only on failure; the message then lands in the error file, where the parent's tail
    // finds it.
    execvp(args[0], args.data());
    std::fprintf(stderr, "cannot run %s: %s\n", args[0], std::strerror(errno));
    // Not exit, which would flush stdio buffers copied from the parent a second time.
    _exit(127);
  }
  // While the parent held a write end, the read below would never see the end of the pipe if
  // nothing was reported.
  if (peak[1] >= 0) close(peak[1]);
  if (pid < 0) {
    run.error = std::string("cannot fork: ") + std::strerror(errno);
    close(errFd);
    if (peak[0] >= 0) close(peak[0]);
    return run;
  }
  int status = 0;
  rusage usage{};
  pid_t waited;
  // A signal can interrupt the wait before the child has ended, so EINTR just waits again.
  do {
    waited = wait4(pid, &status, 0, &usage);
  } while (waited < 0 && errno == EINTR);
  run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  run.peakBytes = static_cast<std::int64_t>(usage.ru_maxrss) * 1024;  // kilobytes on Linux
  if (peak[0] >= 0) {
    char line[32] = {};
    const ssize_t got = read(peak[0], line, sizeof line - 1);
    close(peak[0]);
    // The line is in kilobytes: "5120" becomes 5,242,880 bytes. It replaces the figure of wait4,
    // which here describes the small program.
    run.peakBytes = got > 0 ? std::atoll(line) * 1024 : 0;
    if (got <= 0 && waited >= 0) run.error = peakVia + " reported no peak";
  }
  if (waited < 0) {
    run.error = std::string("cannot wait for ") + command[0] + ": " + std::strerror(errno);
  } else if (WIFEXITED(status) && WEXITSTATUS(status) == 0) {
    // Status 0 alone is not enough: a missing peak report has already set the error.
    run.ok = run.error.empty();
  } else {
    run.error = command[0] + (WIFEXITED(status) ? " exited with status " + std::to_string(WEXITSTATUS(status))
                                                : " ended by signal " + std::to_string(WTERMSIG(status)));
    const std::string said = tail(errFd);
    if (!said.empty()) run.error += ": " + said;
  }
  close(errFd);
  return run;
}

}  // namespace hub::bench
