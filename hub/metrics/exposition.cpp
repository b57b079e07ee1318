// exposition.cpp - writing the text format.
#include "exposition.h"

#include <charconv>
#include <cmath>

namespace hub::metrics {
namespace {

// Builds metrics text by appending to one string. family() writes a HELP and a TYPE line and makes
// that name current; each sample() after it renders its label set, drops it if that family already
// holds the same one, and otherwise appends name, labels and value. Label values go through
// escapeLabelValue and numbers through formatValue. Metric names and label names are written as
// given, so callers must pass valid ones.
const char* const kReplacement = "\xEF\xBF\xBD";  // U+FFFD

// The length of the valid UTF-8 sequence at `s[i]`, or 0 when it is not one
// (overlong forms, surrogates and values past U+10FFFF are not).
size_t utf8Length(std::string_view s, size_t i) {
  const auto b = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
  const unsigned char c = b(i);
  size_t n = c < 0x80 ? 1 : (c & 0xE0) == 0xC0 ? 2 : (c & 0xF0) == 0xE0 ? 3 : (c & 0xF8) == 0xF0 ? 4 : 0;
  if (n == 0 || i + n > s.size()) return 0;
  for (size_t k = 1; k < n; ++k)
    if ((b(i + k) & 0xC0) != 0x80) return 0;
  // C0 and C1 could only start overlong forms: C0 AF would decode to 0x2F, which fits in one byte.
  if (n == 2 && c < 0xC2) return 0;
  if (n == 3) {
    const unsigned cp = ((c & 0x0Fu) << 12) | ((b(i + 1) & 0x3Fu) << 6) | (b(i + 2) & 0x3Fu);
    if (cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
  }
  if (n == 4) {
    const unsigned cp =
        ((c & 0x07u) << 18) | ((b(i + 1) & 0x3Fu) << 12) | ((b(i + 2) & 0x3Fu) << 6) | (b(i + 3) & 0x3Fu);
    if (cp < 0x10000 || cp > 0x10FFFF) return 0;
  }
  return n;
}

// HELP text escapes backslash and line feed only.
void appendHelp(std::string& out, std::string_view help) {
  for (char c : help) {
    if (c == '\\')
      out += "\\\\";
    else if (c == '\n')
      out += "\\n";
    else
      out += c;
  }
}

}  // namespace

std::string escapeLabelValue(std::string_view value) {
  std::string out;
  out.reserve(value.size());
  for (size_t i = 0; i < value.size();) {
    const unsigned char c = static_cast<unsigned char>(value[i]);
    if (c == '\\') {
      out += "\\\\";
    } else if (c == '"') {
      out += "\\\"";
    } else if (c == '\n') {
      out += "\\n";
    } else if (c < 0x20 || c == 0x7F) {
      out += kReplacement;
    } else if (size_t n = utf8Length(value, i); n == 0) {
      // Only one byte is consumed here, so scanning resumes at the next byte and a valid character
      // after a broken sequence survives.
      out += kReplacement;
    } else {
      out.append(value.substr(i, n));
      i += n;
      continue;
    }
    ++i;
  }
  return out;
}

std::string formatValue(double value) {
  if (std::isnan(value)) return "NaN";
  if (std::isinf(value)) return value > 0 ? "+Inf" : "-Inf";
  char buf[64];
  // Without a format argument to_chars takes the shorter of fixed and scientific notation: 3.0
  // gives 3, 100000.0 gives 1e+05.
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value);
  return ec == std::errc() ? std::string(buf, end) : "NaN";
}

void Exposition::family(std::string_view name, Type type, std::string_view help) {
  // Only a view is kept, so the caller's name must stay alive until the family's last sample.
  name_ = name;
  seen_.clear();
  text_ += "# HELP ";
  text_ += name;
  text_ += ' ';
  appendHelp(text_, help);
  text_ += "\n# TYPE ";
  text_ += name;
  text_ += type == Type::Counter ? " counter\n" : " gauge\n";
}

void Exposition::sample(const std::vector<Label>& labels, double value) {
  std::string set;
  for (const auto& [name, v] : labels) {
    set += set.empty() ? "{" : ",";
    set += name;
    set += "=\"";
    set += escapeLabelValue(v);
    set += '"';
  }
  if (!set.empty()) set += '}';
  // The rendered, escaped set is what is compared, label order included; the first value wins.
  if (!seen_.insert(set).second) return;
  text_ += name_;
  text_ += set;
  text_ += ' ';
  text_ += formatValue(value);
  text_ += '\n';
}

}  // namespace hub::metrics
