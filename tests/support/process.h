// process.h - programs run as a user runs them: arguments, standard input,
// environment; their exit status and what they wrote.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <string>
#include <vector>

namespace test_support {

struct Outcome {
  int rc = -1;  // exit status, or 128 + signal
  std::string out, err;
};

// What a started program gets besides its arguments: descriptors for its
// standard streams (-1 keeps the test's own), NAME=VALUE entries added to
// the environment and NAMEs taken out of it first.
struct Launch {
  int in = -1, out = -1, err = -1;
  std::vector<std::string> env, unset;
};

// A file created (or emptied) for a started program's output; the caller
// closes it once the program is started.  -1 when it cannot be opened.
int outputFile(const std::string& path);

// Starts `program` with `args`; returns its pid (-1 when it cannot fork).
// A program that cannot be executed ends with status 127.
pid_t spawn(const std::string& program, const std::vector<std::string>& args, const Launch& launch);

// In a child just forked (by spawn, or with a terminal of its own): gives
// it `launch` and runs `program`; never returns.
[[noreturn]] void execProgram(const std::string& program, const std::vector<std::string>& args, const Launch& launch);

// Waits for `pid` to end: its exit status, or 128 + signal.
int exitStatus(pid_t pid);

// Waits at most `limit` for `pid`; kills it with SIGKILL after that and
// returns -1.
int exitStatusWithin(pid_t pid, std::chrono::milliseconds limit);

// How run() treats the program besides its streams.
struct RunLimits {
  // Sends SIGINT this long after the start (as Ctrl-C would); zero: never.
  std::chrono::milliseconds interruptAfter{0};
  // Killed with SIGKILL past this, and rc -1 (a safeguard, not a measure);
  // zero: waited for however long it takes.
  std::chrono::milliseconds killAfter{0};
  std::vector<std::string> unset;  // taken out of the environment
};

// Runs `program` with `args` to its end; `input` is its standard input
// (never a terminal), `env` adds NAME=VALUE entries to the environment.
Outcome run(const std::string& program, const std::vector<std::string>& args, const std::string& input = "",
            const std::vector<std::string>& env = {}, const RunLimits& limits = {});

}  // namespace test_support
