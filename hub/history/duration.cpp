// duration.cpp - --keep's durations.
#include <string>

#include "history.h"

namespace hub::history {

std::optional<int64_t> parseDuration(std::string_view text, std::string* error) {
  int64_t n = 0;
  size_t i = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    n = n * 10 + (text[i] - '0');
    // Stops at the first value over a hundred years, long before n could overflow. The digit not
    // yet passed then starts the unit, which matches none.
    if (n > 100LL * 365 * 86400) break;
  }
  const std::string_view unit = text.substr(i);
  const int64_t scale = unit.empty() || unit == "s" ? 1
                        : unit == "m"               ? 60
                        : unit == "h"               ? 3600
                        : unit == "d"               ? 86400
                                                    : 0;
  // The zero scale is tested before the division by it. For days the limit is 36500: "36500d"
  // passes and "36501d" does not.
  if (i == 0 || scale == 0 || n <= 0 || n > 100LL * 365 * 86400 / scale) {
    *error = "'" + std::string(text) +
             "' is not a duration: a positive number of seconds, or of minutes, hours or days "
             "with m, h or d after it (30m, 12h, 7d)";
    return std::nullopt;
  }
  // "12h" gives 12 * 3600 = 43200 seconds.
  return n * scale;
}

}  // namespace hub::history
