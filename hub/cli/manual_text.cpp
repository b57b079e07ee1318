// manual_text.cpp - the man page's OPTIONS section, from the option table.
#include "manual_text.h"

#include <ostream>

#include "options.h"

namespace hubsql {
namespace {

// The entry's heading line: ".BI \-\-hub " FILE"", ".BR \-q ", " \-\-quiet".
std::string manHeading(const OptionRow& row) {
  if (row.names == "SQL") return ".I SQL";
  std::vector<std::string> names;
  for (size_t from = 0; from <= row.names.size();) {
    size_t comma = row.names.find(',', from);
    if (comma == std::string::npos) comma = row.names.size();
    names.push_back(roffName(row.names.substr(from, comma - from)));
    from = comma + 1;
  }
  const std::string argument = row.argument;
  if (argument.empty()) return names.size() == 1 ? ".B " + names[0] : ".BR " + names[0] + " \", \" " + names[1];
  std::string heading = ".BI " + names[0] + " \" " + argument + "\"";
  if (names.size() > 1) heading += " \"\\fR, \\fP" + names[1] + " \" " + argument;
  return heading;
}

}  // namespace

std::string roffName(const std::string& name) {
  std::string s;
  for (char c : name) s += c == '-' ? std::string("\\-") : std::string(1, c);
  return s;
}

void writeOptionsManual(std::ostream& out) {
  static const struct {
    OptionGroup group;
    const char* title;
  } kGroups[] = {
      {OptionGroup::Hub, "The hub"},
      {OptionGroup::Sql, "What runs"},
      {OptionGroup::Output, "Output"},
      {OptionGroup::Views, "The views' messages and limits"},
      {OptionGroup::Serve, "Serving and metrics"},
      {OptionGroup::History, "The history"},
      {OptionGroup::About, "About hubsql"},
  };
  for (const auto& g : kGroups) {
    out << ".SS \"" << g.title << "\"\n";
    for (const OptionRow& row : optionTable())
      if (row.group == g.group) out << ".TP\n" << manHeading(row) << '\n' << row.manual << '\n';
  }
}

}  // namespace hubsql
