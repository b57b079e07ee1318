// measurements.h - what the runs of one side of a job gave.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace hub::bench {

struct Sample {
  double seconds = 0;
  std::int64_t peakBytes = 0;    // processes only
  std::int64_t outputBytes = 0;  // size of the run's output file, if it has one
};

struct Measured {
  std::vector<Sample> samples;
  std::string error;  // the first failure; the side has no figure then
  bool ok() const { return error.empty() && !samples.empty(); }
};

// Measurements by the key of what was run (see runKey in hub_compare.cpp).
using Results = std::map<std::string, Measured>;

// The median of the samples' values (the mean of the middle two of an even
// count); 0 for none.
double median(const std::vector<Sample>& samples, double (*value)(const Sample&));

}  // namespace hub::bench
