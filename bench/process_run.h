// process_run.h - one run of a program, timed, with its peak memory.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace hub::bench {

struct ProcessRun {
  bool ok = false;             // started and exited with status 0
  double seconds = 0;          // wall time from start to exit
  std::int64_t peakBytes = 0;  // peak resident memory
  std::string error;           // why not ok, with the end of its standard error
};

// Runs argv[0] (looked up on PATH) with standard output discarded.  Its
// peak memory is what wait4 says of it, which counts the pages it was forked
// with; given `peakVia` (hub_exec_peak), the run goes through that small
// program, which execs argv and reports the peak of a child forked from it.
ProcessRun runProcess(const std::vector<std::string>& argv, const std::string& peakVia = "");

// hub_exec_peak beside this program, or "" when it is not there.
std::string execPeakProgram();

}  // namespace hub::bench
