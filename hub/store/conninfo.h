// conninfo.h - connection strings as messages may show them.
//
// Whoever reads a message or a log must never read a password from it,
// whatever the text around it: a well-formed or a broken connection string
// (keyword=value or a postgresql:// URI), or a message quoting one.
#pragma once

#include <string>
#include <string_view>

namespace hub::server {

// `text` with the value of every password in it replaced by "********": a
// `password` keyword in any case (quoted or not, an unterminated quote
// running to the end), the password of a URI's user:password@ (the last '@'
// ends it, so a broken URI is masked too), and a URI's password parameter
// (its name percent-decoded first).  With `oneConninfo`, `text` is a single
// connection string: a URI then runs to its end, blanks included; in free
// text (a message) a URI ends at the first blank.
std::string maskPasswords(std::string_view text, bool oneConninfo = false);

// `conninfo` as messages may show it: its password masked.
std::string shownConninfo(const std::string& conninfo);

// A message about `conninfo` (libpq's may quote it, whole or in part) with
// every password in it masked.
std::string maskedMessage(std::string message, const std::string& conninfo);

}  // namespace hub::server
