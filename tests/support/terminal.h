// terminal.h - a program on a pseudo-terminal of its own, driven as a user
// at a keyboard would drive it.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace test_support {

class Terminal {
 public:
  // Starts `program` with `args` on a new terminal, 200 columns wide, with
  // `env` (NAME=VALUE) added to the environment.
  Terminal(const std::string& program, const std::vector<std::string>& args, const std::vector<std::string>& env);
  ~Terminal();
  Terminal(const Terminal&) = delete;
  Terminal& operator=(const Terminal&) = delete;

  void type(const std::string& keys);
  // Reads the screen until `text` has appeared since the last expect, and
  // moves past it.  False when it does not come within a generous safeguard
  // (the program stuck or gone), never a measure of speed.
  bool expect(const std::string& text);
  // Reads what the program wrote meanwhile; whether `text` has appeared
  // since the last expect (without moving past it).
  bool shows(const std::string& text);
  // Waits until the program has taken the terminal out of line mode, as a
  // line editor does once it reads keys one by one.  Keys typed before
  // that meet the terminal's own line handling: echoed by it, a Ctrl-D
  // turned into a NUL, a Ctrl-C discarding what was typed.  False when
  // the safeguard passes first.
  bool waitForKeyByKeyInput();
  // Everything the program wrote so far.
  const std::string& screen() const { return screen_; }
  // Waits for the program to end: its exit status, or 128 + signal.
  int wait();

 private:
  bool readMore(int milliseconds);
  int fd_ = -1;
  pid_t pid_ = -1;
  std::string screen_;
  size_t seen_ = 0;
};

}  // namespace test_support
