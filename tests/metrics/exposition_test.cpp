// The text format as the exposition writes it: label values escaped
// whatever bytes they hold, numbers, HELP lines, repeated label sets.
#include "hub/metrics/exposition.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using hub::metrics::escapeLabelValue;
using hub::metrics::Exposition;
using hub::metrics::formatValue;

TEST(MetricsExposition, LabelValuesAreEscapedAndMadeValidText) {
  const std::string fffd = "\xEF\xBF\xBD";
  struct Case {
    std::string in, out;
  } const cases[] = {
      {"PLEXA", "PLEXA"},
      {"A\"B", "A\\\"B"},
      {"A\\B", "A\\\\B"},
      {"A\nB", "A\\nB"},
      {"\\n", "\\\\n"},                            // a backslash and an n are two characters, not a line feed
      {"A\tB\rC", "A" + fffd + "B" + fffd + "C"},  // other control characters
      {std::string("A\0B", 3), "A" + fffd + "B"},
      {"A\x7F", "A" + fffd},
      {"\xE2\x82\xAC", "\xE2\x82\xAC"},  // valid UTF-8 stays
      {"\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},
      {"C\xFF", "C" + fffd},                            // a byte that never starts a character
      {"\xC0\xAF", fffd + fffd},                        // an overlong form
      {"\xED\xA0\x80", fffd + fffd + fffd},             // a surrogate
      {"\xE2\x82", fffd + fffd},                        // cut short at the end
      {"\xF4\x90\x80\x80", fffd + fffd + fffd + fffd},  // past U+10FFFF
  };
  for (const Case& c : cases) EXPECT_EQ(escapeLabelValue(c.in), c.out) << c.in;
}

TEST(MetricsExposition, NumbersAreWrittenAsTheFormatReadsThem) {
  EXPECT_EQ(formatValue(480), "480");
  EXPECT_EQ(formatValue(-3), "-3");
  EXPECT_EQ(formatValue(0.25), "0.25");
  EXPECT_EQ(formatValue(1798861762.5), "1798861762.5");
  EXPECT_EQ(formatValue(2147483647.0), "2147483647");
  EXPECT_EQ(formatValue(std::nan("")), "NaN");
  EXPECT_EQ(formatValue(-INFINITY), "-Inf");
}

TEST(MetricsExposition, FamiliesHaveHelpAndTypeAndNoRepeatedSeries) {
  Exposition e;
  e.family("hubviews_x", Exposition::Type::Gauge, "a help text\nwith a line feed and a \\");
  e.sample({{"a", "1"}, {"b", "2"}}, 1);
  e.sample({{"a", "1"}, {"b", "2"}}, 2);  // the same series again: dropped
  e.sample({{"a", "1"}, {"b", "3"}}, 3);
  e.family("hubviews_y_total", Exposition::Type::Counter, "counted");
  e.sample({}, 4);
  e.sample({{"a", "1"}, {"b", "2"}}, 5);  // another family: kept
  EXPECT_EQ(e.text(),
            "# HELP hubviews_x a help text\\nwith a line feed and a \\\\\n"
            "# TYPE hubviews_x gauge\n"
            "hubviews_x{a=\"1\",b=\"2\"} 1\n"
            "hubviews_x{a=\"1\",b=\"3\"} 3\n"
            "# HELP hubviews_y_total counted\n"
            "# TYPE hubviews_y_total counter\n"
            "hubviews_y_total 4\n"
            "hubviews_y_total{a=\"1\",b=\"2\"} 5\n");
}

}  // namespace
