// terminal_text.h - text bound for a terminal or a log line: data made
// visible (a control character in a value must never reach the terminal as
// one) and the columns it takes there.  hubsql's output and the served
// page's request log share it.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace hub::text {

// What visible() leaves as it is.
enum class Keep {
  Utf8,   // every character but the controls: for a terminal
  Ascii,  // printable ASCII but the backslash: for a log line, 7-bit and unambiguous
};

// `text` with every control character shown visibly: a line feed, carriage
// return and tab as \n, \r and \t, any other C0 or C1 control and DEL as
// \xHH (C1 as \u0080...\u009F), and a byte that is not UTF-8 as \xHH.
// Everything else is left as it is.  With Keep::Ascii, every byte that is
// not printable ASCII, and the backslash, is \xHH instead.
std::string visible(std::string_view text, Keep keep = Keep::Utf8);

// The columns `text` takes on a terminal: two for a wide (East Asian wide
// or fullwidth, emoji) character, none for a combining mark or a zero-width
// character, one for every other character.
size_t displayWidth(std::string_view text);

// Whether colour is wanted on standard output: it is a terminal, and the
// environment does not set NO_COLOR to a non-empty value.
bool colourWanted();

}  // namespace hub::text
