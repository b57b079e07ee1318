// manual_text.h - the man page's OPTIONS section, made from hubsql's
// option table (roff, without its .SH line).
#pragma once

#include <iosfwd>
#include <string>

namespace hubsql {

// "\-\-hub": a name as roff sets it, its hyphens not to be broken.
std::string roffName(const std::string& name);

// OPTIONS: an entry per option, under a heading per group.
void writeOptionsManual(std::ostream& out);

}  // namespace hubsql
