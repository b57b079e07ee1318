// terminal_text.cpp - visible control characters and display widths.
#include "terminal_text.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <iterator>

#if defined(_WIN32)
#include <io.h>
#define isatty _isatty
#define fileno _fileno
#else
#include <unistd.h>
#endif

namespace hub::text {
namespace {

// Makes text printable on a terminal and measures the columns it takes. visible() and
// displayWidth() both walk the text with decode(), which gives one UTF-8 character at a time or 0
// for a malformed sequence; they then step over a single byte and go on. displayWidth() looks each
// character up in two range tables through within(). colourWanted() stands apart and looks only at
// the environment and stdout.
struct Range {
  char32_t first, last;
};

// Characters a terminal draws two columns wide (Unicode East Asian Wide and
// Fullwidth, and the emoji blocks), in order.
constexpr Range kWide[] = {
    {0x1100, 0x115F},   {0x231A, 0x231B},   {0x2329, 0x232A},   {0x23E9, 0x23EC},   {0x23F0, 0x23F0},
    {0x23F3, 0x23F3},   {0x25FD, 0x25FE},   {0x2614, 0x2615},   {0x2648, 0x2653},   {0x267F, 0x267F},
    {0x2693, 0x2693},   {0x26A1, 0x26A1},   {0x26AA, 0x26AB},   {0x26BD, 0x26BE},   {0x26C4, 0x26C5},
    {0x26CE, 0x26CE},   {0x26D4, 0x26D4},   {0x26EA, 0x26EA},   {0x26F2, 0x26F3},   {0x26F5, 0x26F5},
    {0x26FA, 0x26FA},   {0x26FD, 0x26FD},   {0x2705, 0x2705},   {0x270A, 0x270B},   {0x2728, 0x2728},
    {0x274C, 0x274C},   {0x274E, 0x274E},   {0x2753, 0x2755},   {0x2757, 0x2757},   {0x2795, 0x2797},
    {0x27B0, 0x27B0},   {0x27BF, 0x27BF},   {0x2B1B, 0x2B1C},   {0x2B50, 0x2B50},   {0x2B55, 0x2B55},
    {0x2E80, 0x303E},   {0x3041, 0x33FF},   {0x3400, 0x4DBF},   {0x4E00, 0x9FFF},   {0xA000, 0xA4CF},
    {0xA960, 0xA97F},   {0xAC00, 0xD7A3},   {0xF900, 0xFAFF},   {0xFE10, 0xFE19},   {0xFE30, 0xFE6F},
    {0xFF00, 0xFF60},   {0xFFE0, 0xFFE6},   {0x16FE0, 0x16FE4}, {0x17000, 0x18CFF}, {0x1B000, 0x1B2FF},
    {0x1F004, 0x1F004}, {0x1F0CF, 0x1F0CF}, {0x1F18E, 0x1F18E}, {0x1F191, 0x1F19A}, {0x1F200, 0x1F251},
    {0x1F300, 0x1F64F}, {0x1F680, 0x1F6FF}, {0x1F7E0, 0x1F7EB}, {0x1F90C, 0x1F9FF}, {0x1FA70, 0x1FAFF},
    {0x20000, 0x2FFFD}, {0x30000, 0x3FFFD},
};

// Characters that take no column: combining marks, zero-width spaces and
// joiners, variation selectors.
constexpr Range kZero[] = {
    {0x0300, 0x036F}, {0x0483, 0x0489}, {0x0591, 0x05BD}, {0x0610, 0x061A},   {0x064B, 0x065F},
    {0x0E31, 0x0E31}, {0x0E34, 0x0E3A}, {0x0E47, 0x0E4E}, {0x1AB0, 0x1AFF},   {0x1DC0, 0x1DFF},
    {0x200B, 0x200F}, {0x2060, 0x2064}, {0x20D0, 0x20FF}, {0x302A, 0x302D},   {0x3099, 0x309A},
    {0xFE00, 0xFE0F}, {0xFE20, 0xFE2F}, {0xFEFF, 0xFEFF}, {0xE0100, 0xE01EF},
};

// Needs ranges in ascending order without overlap, since the first candidate decides. In kWide,
// 0x2330 passes the range ending at 0x232A, stops at 0x23E9 and gives false.
bool within(const Range* begin, const Range* end, char32_t c) {
  // The tables are short and sorted: the first range ending at or past c.
  for (const Range* r = begin; r != end; ++r)
    if (c <= r->last) return c >= r->first;
  return false;
}

// Decodes the UTF-8 character at text[at]; its length, or 0 when the bytes
// there are not UTF-8 (a stray, overlong or cut-short sequence).
size_t decode(std::string_view text, size_t at, char32_t* out) {
  const auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(at);
  if (lead < 0x80) {
    *out = lead;
    return 1;
  }
  // C0 and C1 could only begin overlong forms, and leads above F4 only values past 0x10FFFF, so
  // they get length 0 like stray continuation bytes.
  size_t n = lead >= 0xC2 && lead <= 0xDF ? 2 : lead >= 0xE0 && lead <= 0xEF ? 3 : lead >= 0xF0 && lead <= 0xF4 ? 4 : 0;
  if (n == 0 || at + n > text.size()) return 0;
  // The mask drops the length bits of the lead: 0x1F, 0x0F or 0x07 for 2, 3 or 4 bytes. E2 82 AC
  // starts as 2, then becomes 0x82 and finally 0x20AC.
  char32_t c = lead & (0x7F >> n);
  for (size_t i = 1; i < n; ++i) {
    if ((byte(at + i) & 0xC0) != 0x80) return 0;
    c = (c << 6) | (byte(at + i) & 0x3F);
  }
  // Indexed by length: the smallest value that needs that many bytes. E0 80 80 decodes to 0, below
  // 0x800, and is refused as overlong; surrogates are refused too.
  static constexpr char32_t kLeast[] = {0, 0, 0x80, 0x800, 0x10000};
  if (c < kLeast[n] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return 0;
  *out = c;
  return n;
}

void appendHex(std::string& out, const char* prefix, unsigned value, int digits) {
  static const char kDigits[] = "0123456789abcdef";
  out += prefix;
  // Highest digit first, zero-padded: 0x9B with 4 digits gives 009b.
  for (int shift = (digits - 1) * 4; shift >= 0; shift -= 4) out += kDigits[(value >> shift) & 15];
}

}  // namespace

std::string visible(std::string_view text, Keep keep) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    // Works on bytes, not characters, so a two-byte letter such as C3 A9 becomes \xc3\xa9. The
    // backslash is escaped as well, so each one in this output starts an escape.
    if (keep == Keep::Ascii) {
      const auto b = static_cast<unsigned char>(text[i++]);
      if (b >= 0x20 && b < 0x7F && b != '\\')
        out += static_cast<char>(b);
      else
        appendHex(out, "\\x", b, 2);
      continue;
    }
    char32_t c = 0;
    size_t n = decode(text, i, &c);
    if (n == 0) {
      appendHex(out, "\\x", static_cast<unsigned char>(text[i]), 2);
      ++i;
      continue;
    }
    // The named escapes must come before the general test below 0x20, which would also match them.
    if (c == '\n')
      out += "\\n";
    else if (c == '\r')
      out += "\\r";
    else if (c == '\t')
      out += "\\t";
    else if (c < 0x20 || c == 0x7F)
      appendHex(out, "\\x", static_cast<unsigned>(c), 2);
    else if (c >= 0x80 && c <= 0x9F)
      appendHex(out, "\\u", static_cast<unsigned>(c), 4);
    else
      out.append(text.substr(i, n));
    i += n;
  }
  return out;
}

size_t displayWidth(std::string_view text) {
  size_t width = 0;
  for (size_t i = 0; i < text.size();) {
    char32_t c = 0;
    size_t n = decode(text, i, &c);
    if (n == 0) {
      ++width;  // a stray byte: the terminal shows one replacement character
      ++i;
      continue;
    }
    i += n;
    // Zero width is tested first because the tables overlap: 0x3099 is a combining mark but also
    // lies in the wide range 0x3041 to 0x33FF.
    if (within(std::begin(kZero), std::end(kZero), c)) continue;
    // Control characters count as one column here, so a width meant for escaped output has to be
    // measured on what visible() returns.
    width += within(std::begin(kWide), std::end(kWide), c) ? 2 : 1;
  }
  return width;
}

bool colourWanted() {
  const char* noColour = std::getenv("NO_COLOR");
  // An empty NO_COLOR counts as not set.
  if (noColour != nullptr && *noColour != '\0') return false;
  return isatty(fileno(stdout)) != 0;
}

}  // namespace hub::text
