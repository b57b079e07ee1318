// measurements.cpp - medians of the samples.
#include "measurements.h"

#include <algorithm>

namespace hub::bench {

// Sorts a copy, so the samples keep their run order; the values 4, 1, 3, 2 become 1, 2, 3, 4 and
// give 2.5.
double median(const std::vector<Sample>& samples, double (*value)(const Sample&)) {
  if (samples.empty()) return 0;
  std::vector<double> v;
  for (const Sample& s : samples) v.push_back(value(s));
  std::sort(v.begin(), v.end());
  const std::size_t mid = v.size() / 2;
  return v.size() % 2 ? v[mid] : (v[mid - 1] + v[mid]) / 2;
}

}  // namespace hub::bench
