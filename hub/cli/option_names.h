// option_names.h - which of a table's options a command line may give
// (apart from option_table.h, whose parser's header sets up objects of its
// own in every file that includes it).
#pragma once

#include <span>
#include <string_view>

namespace hub::cli {

// Whether the arguments `args` may give the option `names` ("-c,--command",
// as a row has them): a long name alone or before '=', a short one's letter
// in an argument of short options ("-qc"); a positional always.  It errs
// towards yes (a value that looks like an option counts), never towards no.
bool namedIn(std::string_view names, std::span<const char* const> args);

// Whether `names` holds `name` ("--command" in "-c,--command").
bool namesHold(std::string_view names, std::string_view name);

}  // namespace hub::cli
