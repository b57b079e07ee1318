// terminal_text.h - text bound for a terminal: data made visible (a control
// character in a value must never reach the terminal as one) and the
// columns it takes there.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace hubsql {

// `text` with every control character shown visibly: a line feed, carriage
// return and tab as \n, \r and \t, any other C0 or C1 control and DEL as
// \xHH (C1 as \u0080...\u009F), and a byte that is not UTF-8 as \xHH.
// Everything else is left as it is.
std::string visible(std::string_view text);

// The columns `text` takes on a terminal: two for a wide (East Asian wide
// or fullwidth, emoji) character, none for a combining mark or a zero-width
// character, one for every other character.
size_t displayWidth(std::string_view text);

// Whether colour is wanted on standard output: it is a terminal, and the
// environment does not set NO_COLOR to a non-empty value.
bool colourWanted();

}  // namespace hubsql
