// The one routine that makes data visible, for a terminal (hubsql's output,
// whose cases run through hubsql in terminal_output_test.cpp) and for a log
// line (the served page's request log): what each keeps and what it shows
// as an escape.
#include <gtest/gtest.h>

#include "hub/text/terminal_text.h"

namespace cli_test {
namespace {

using hub::text::Keep;
using hub::text::visible;

TEST(VisibleText, ATerminalKeepsCharactersALogLineOnlyPrintableAscii) {
  const struct {
    std::string text, terminal, log;
  } cases[] = {
      {"/api/summary?x=1", "/api/summary?x=1", "/api/summary?x=1"},
      {"a\nb\tc\r", "a\\nb\\tc\\r", "a\\x0ab\\x09c\\x0d"},
      {"\x1b[2J\x7f", "\\x1b[2J\\x7f", "\\x1b[2J\\x7f"},
      {"PLEX\xc3\xa9", "PLEX\xc3\xa9", "PLEX\\xc3\\xa9"},  // UTF-8
      {"\xc2\x9b"
       "1m",
       "\\u009b1m", "\\xc2\\x9b1m"},         // a C1 control
      {"cut\xc3", "cut\\xc3", "cut\\xc3"},   // not UTF-8
      {"C:\\x41", "C:\\x41", "C:\\x5cx41"},  // a log tells a backslash from an escape
      {std::string("nul\0end", 7), "nul\\x00end", "nul\\x00end"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(visible(c.text), c.terminal) << c.text;
    EXPECT_EQ(visible(c.text, Keep::Ascii), c.log) << c.text;
  }
}

}  // namespace
}  // namespace cli_test
