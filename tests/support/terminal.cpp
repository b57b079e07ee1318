// terminal.cpp - the pseudo-terminal driver.
#include "support/terminal.h"

#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>

#include "support/process.h"

namespace test_support {
namespace {

constexpr auto kSafeguard = std::chrono::seconds(30);

}  // namespace

Terminal::Terminal(const std::string& program, const std::vector<std::string>& args,
                   const std::vector<std::string>& env) {
  struct winsize size {};
  size.ws_row = 50;
  size.ws_col = 200;
  // forkpty makes the new terminal the child's standard input, output and error, which is why the
  // Launch below leaves its streams at -1.
  pid_ = forkpty(&fd_, nullptr, nullptr, &size);
  if (pid_ == 0) {
    Launch launch;
    launch.env = env;
    execProgram(program, args, launch);
  }
}

Terminal::~Terminal() {
  // wait() sets pid_ to -1 once it has reaped the program, so a pid that may since belong to
  // another process is not killed here.
  if (pid_ > 0) {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  if (fd_ >= 0) close(fd_);
}

void Terminal::type(const std::string& keys) {
  size_t done = 0;
  while (done < keys.size()) {
    // A terminal may accept only part of the keys at once; the loop goes on from the first one not
    // taken.
    ssize_t n = write(fd_, keys.data() + done, keys.size() - done);
    if (n <= 0) return;
    done += static_cast<size_t>(n);
  }
}

bool Terminal::readMore(int milliseconds) {
  pollfd p{fd_, POLLIN, 0};
  if (poll(&p, 1, milliseconds) <= 0) return false;
  char buf[4096];
  ssize_t n = read(fd_, buf, sizeof buf);
  // On Linux, reading the master side fails with EIO once no process holds the other side open;
  // that counts as no more output.
  if (n <= 0) return false;
  screen_.append(buf, static_cast<size_t>(n));
  return true;
}

bool Terminal::expect(const std::string& text) {
  const auto until = std::chrono::steady_clock::now() + kSafeguard;
  for (;;) {
    // Searching again from seen_ finds a text that arrived split over two reads. On a screen of
    // "abab", two expects of "ab" move seen_ to 2 and then to 4.
    size_t at = screen_.find(text, seen_);
    if (at != std::string::npos) {
      seen_ = at + text.size();
      return true;
    }
    if (std::chrono::steady_clock::now() > until) return false;
    readMore(100);
  }
}

bool Terminal::waitForKeyByKeyInput() {
  // The master side reads the terminal's settings as the program set them.
  const auto until = std::chrono::steady_clock::now() + kSafeguard;
  for (;;) {
    termios modes{};
    if (tcgetattr(fd_, &modes) == 0 && !(modes.c_lflag & ICANON)) return true;
    if (std::chrono::steady_clock::now() > until) return false;
    readMore(10);  // keeps the program's output flowing while it gets there
  }
}

bool Terminal::shows(const std::string& text) {
  while (readMore(0)) {
  }
  return screen_.find(text, seen_) != std::string::npos;
}

int Terminal::wait() {
  const auto until = std::chrono::steady_clock::now() + kSafeguard;
  int status = 0;
  // Reading goes on during the wait because a program whose output fills the terminal's buffer
  // would block in its write and never end.
  while (waitpid(pid_, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > until) return -1;
    readMore(50);
  }
  // Collects what was written between the last read and the exit, so screen() is complete
  // afterwards.
  while (readMore(0)) {
  }
  pid_ = -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

}  // namespace test_support
