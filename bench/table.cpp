// table.cpp - number formats and the Markdown table.
#include "table.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace hub::bench {

namespace {

// `value` with three significant digits and `unit` behind it.
std::string significant(double value, const char* unit) {
  char buffer[64];
  // The unscaled size picks the decimals: 640 prints none, 14.13 gives "14.1" and 5.587 gives
  // "5.59".
  const int decimals = value >= 100 ? 0 : value >= 10 ? 1 : 2;
  std::snprintf(buffer, sizeof buffer, "%.*f%s", decimals, value, unit);
  return buffer;
}

// Characters as a terminal shows them: UTF-8 continuation bytes take no room.
std::size_t width(const std::string& s) {
  // A byte of the form 10xxxxxx continues a character, so "640 µs" is 7 bytes but counts as 6.
  return static_cast<std::size_t>(
      std::count_if(s.begin(), s.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

}  // namespace

std::string formatSeconds(double seconds) {
  if (seconds >= 1) return significant(seconds, " s");
  if (seconds >= 1e-3) return significant(seconds * 1e3, " ms");
  return significant(seconds * 1e6, " µs");
}

std::string formatBytes(std::int64_t bytes) { return significant(static_cast<double>(bytes) / 1e6, " MB"); }

std::string formatRatio(double ratio) {
  // An infinite or NaN ratio, as a zero divisor produces, has no digits to show.
  if (!std::isfinite(ratio)) return "-";
  return significant(ratio, "×");
}

std::string markdownTable(const std::vector<std::string>& header, const std::vector<std::vector<std::string>>& rows) {
  // Starting at 3 gives even a narrow column at least three dashes in the rule.
  std::vector<std::size_t> widths(header.size(), 3);
  auto measure = [&](const std::vector<std::string>& cells) {
    // Cells beyond the header's columns are ignored here and never printed.
    for (std::size_t i = 0; i < cells.size() && i < widths.size(); ++i)
      widths[i] = std::max(widths[i], width(cells[i]));
  };
  measure(header);
  for (const auto& r : rows) measure(r);

  auto line = [&](const std::vector<std::string>& cells) {
    std::string s = "|";
    for (std::size_t i = 0; i < widths.size(); ++i) {
      const std::string cell = i < cells.size() ? cells[i] : "";
      // Every printed cell was measured beforehand, so this unsigned subtraction cannot wrap below
      // zero.
      s += " " + cell + std::string(widths[i] - width(cell), ' ') + " |";
    }
    return s + "\n";
  };
  std::string out = line(header);
  std::vector<std::string> rule;
  // Each dash cell fills its column exactly, so line() adds no padding.
  for (std::size_t w : widths) rule.push_back(std::string(w, '-'));
  out += line(rule);
  for (const auto& r : rows) out += line(r);
  return out;
}

}  // namespace hub::bench
