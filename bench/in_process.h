// in_process.h - statements timed inside this program, by Google Benchmark.
#pragma once

#include <string>
#include <vector>

#include "jobs.h"
#include "measurements.h"

namespace hub::bench {

struct InProcessRun {
  std::string key;   // where the result goes in Results
  std::string name;  // the benchmark's name, as --only and the progress lines show it
  std::string hubFile;
  Run run;  // an in-process engine
};

// Times every run: `repetitions` medians-to-be of Google Benchmark's
// iterations each, or one iteration alone when `once`.  A statement is
// prepared, stepped to its end reading every column, and finalized per
// iteration, on a data server (or plain connection) opened once per hub.
void runInProcess(const std::vector<InProcessRun>& runs, int repetitions, bool once, Results& results);

}  // namespace hub::bench
