// exposition.h - the text format that metrics scrapers read (version
// 0.0.4): families, each with its HELP and TYPE lines, then its samples.
//
//   Exposition e;
//   e.family("hubviews_hub_up", Exposition::Type::Gauge, "1 when the hub store answered");
//   e.sample({}, 1);
//   e.family("hubviews_enqplex_waiters", Exposition::Type::Gauge, "...");
//   e.sample({{"enqplex", "PLEXMIM"}}, 3);
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <vector>

namespace hub::metrics {

// The media type the text is served as.
inline constexpr const char* kContentType = "text/plain; version=0.0.4";

using Label = std::pair<std::string_view, std::string_view>;  // name, value

class Exposition {
 public:
  enum class Type { Gauge, Counter };

  // Starts a family.  REQUIRES: `name` is a valid metric name, not used by
  // an earlier family; a counter's name ends in "_total".
  void family(std::string_view name, Type type, std::string_view help);
  // A sample of the current family.  A second sample with the same labels
  // is dropped: a scraper refuses a whole answer that holds one twice.
  // REQUIRES: family was called; label names are valid.
  void sample(const std::vector<Label>& labels, double value);
  void sample(std::initializer_list<Label> labels, double value) { sample(std::vector<Label>(labels), value); }

  const std::string& text() const { return text_; }

 private:
  std::string text_;
  std::string_view name_;
  std::unordered_set<std::string> seen_;  // the current family's label sets
};

// A label value as the format quotes it: backslash, double quote and line
// feed escaped; bytes that are not valid UTF-8 and other control characters
// become U+FFFD, so that whatever a hub holds, the answer parses.
std::string escapeLabelValue(std::string_view value);

// A number as the format writes it: integers without a fraction, others in
// the shortest form that reads back the same, NaN and infinities by name.
std::string formatValue(double value);

}  // namespace hub::metrics
