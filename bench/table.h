// table.h - the figures as text, and the Markdown table they go into.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace hub::bench {

// Three significant digits: "640 µs", "14.1 ms", "5.59 s".
std::string formatSeconds(double seconds);
// Decimal megabytes: "12.3 MB".
std::string formatBytes(std::int64_t bytes);
// "4.52×", "83.1×", "1240×".
std::string formatRatio(double ratio);

// A Markdown table: a header row, then the rows; every column padded to its
// widest cell.
std::string markdownTable(const std::vector<std::string>& header, const std::vector<std::vector<std::string>>& rows);

}  // namespace hub::bench
