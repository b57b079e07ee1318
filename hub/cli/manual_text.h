// manual_text.h - what a program's man page is made of at build time: the
// page as written, with marked lines replaced by sections made from the
// program's tables (roff).
#pragma once

#include <iosfwd>
#include <span>
#include <string>

namespace hub::cli {

// "\-\-hub": a name as roff sets it, its hyphens not to be broken.
std::string roffName(const std::string& name);

// An option's heading line: ".BI \-\-hub " FILE"", ".BR \-q ", " \-\-quiet",
// ".BI \-c " SQL" "\fR, \fP\-\-command " SQL"; a positional (a name without
// '-') in italics.
std::string optionHeading(const std::string& names, const std::string& argument);

// A line of the page and the section that takes its place.
struct ManualSection {
  const char* mark;  // the whole line, a roff comment
  void (*write)(std::ostream& out);
};

// The main of a page's maker, `program PAGE.in PAGE`: writes PAGE, each
// mark of `sections` replaced.  Exit status 0, or 1 when a file cannot be
// read or written or a mark is not there once.
int makeManPage(const char* program, int argc, char** argv, std::span<const ManualSection> sections);

}  // namespace hub::cli
