// option_table.h - a program's command-line options as one table, from
// which its parser's options, --help and its man page's OPTIONS section are
// all made (hubsql's in options.cpp, hubgen's in tools/hubgen/options.cpp).
#pragma once

#include <CLI/CLI.hpp>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "manual_text.h"
#include "option_names.h"

namespace hub::cli {

// One option, bound to a field of `Values` (what the command line gave).
// REQUIRES: an option named in `needs` or `excludes` comes earlier in the
// table.
template <class Values>
struct OptionRow {
  std::string names;  // as the parser takes them: "--hub", "-c,--command"; a positional's name alone
  std::string help;   // its line in --help
  // Registers it with the parser, bound to its field of `values`.
  CLI::Option* (*add)(CLI::App& app, Values& values, const OptionRow& row);
  const char* typeName = "";              // its value's name in --help ("": the parser's own)
  std::optional<CLI::Validator> check{};  // the values it takes
  bool oneValueEach = false;              // repeatable, one value each time
  bool showDefault = false;               // --help shows its default
  std::vector<std::string> needs{}, excludes{};
  const char* group = "";     // the man page's heading it comes under (one of the program's headings)
  const char* argument = "";  // its value in the man page (roff); "": a flag
  std::string manual = "";    // its paragraph in the man page (roff)
};

// `add` for a row whose option or flag sets the field `Field` of its
// values: optionValue<&CommandLine::hubFile>.
template <class Member>
struct MemberOf;
template <class Values, class Field>
struct MemberOf<Field Values::*> {
  using Class = Values;
};
template <auto Field, class Values = typename MemberOf<decltype(Field)>::Class>
CLI::Option* optionValue(CLI::App& app, Values& values, const OptionRow<Values>& row) {
  return app.add_option(row.names, values.*Field, row.help);
}
template <auto Field, class Values = typename MemberOf<decltype(Field)>::Class>
CLI::Option* optionFlag(CLI::App& app, Values& values, const OptionRow<Values>& row) {
  return app.add_flag(row.names, values.*Field, row.help);
}

// Every option of `table`, in its order, bound to `values`; with `args`,
// only those the arguments may give and those these need or exclude (all
// of them when the arguments ask for --help).  The parser then takes and
// refuses the same command lines as with every option, and a short run sets
// up a few of them (each new one is compared with every one before it).
template <class Values>
void addOptions(CLI::App& app, Values& values, const std::vector<OptionRow<Values>>& table,
                std::optional<std::span<const char* const>> args = std::nullopt) {
  std::vector<bool> wanted(table.size(), !args);
  if (args) {
    bool help = false;
    for (size_t i = 0; i < table.size(); ++i) {
      wanted[i] = namedIn(table[i].names, *args);
      help = help || (wanted[i] && namesHold(table[i].names, "--help"));
    }
    if (help) wanted.assign(table.size(), true);
    // What a row needs or excludes comes earlier in the table: one pass from
    // the end takes in every row a wanted one leads to.
    for (size_t i = table.size(); i-- > 0;) {
      if (!wanted[i]) continue;
      for (const auto* others : {&table[i].needs, &table[i].excludes})
        for (const std::string& other : *others)
          for (size_t j = 0; j < i; ++j) wanted[j] = wanted[j] || namesHold(table[j].names, other);
    }
  }
  for (size_t i = 0; i < table.size(); ++i) {
    if (!wanted[i]) continue;
    const OptionRow<Values>& row = table[i];
    CLI::Option* option = row.add(app, values, row);
    if (*row.typeName) option->type_name(row.typeName);
    if (row.check) option->check(*row.check);
    if (row.oneValueEach) option->allow_extra_args(false);
    if (row.showDefault) option->capture_default_str();
    for (const std::string& other : row.excludes) option->excludes(other);
    for (const std::string& other : row.needs) option->needs(other);
  }
}

// The OPTIONS section (roff, without its .SH line): under each of
// `headings` in turn (".SS", none for ""), the rows of that group.
template <class Values>
void writeOptionsManual(std::ostream& out, const std::vector<OptionRow<Values>>& table,
                        const std::vector<std::string>& headings) {
  for (const std::string& heading : headings) {
    if (!heading.empty()) out << ".SS \"" << heading << "\"\n";
    for (const OptionRow<Values>& row : table)
      if (row.group == heading) out << ".TP\n" << optionHeading(row.names, row.argument) << '\n' << row.manual << '\n';
  }
}

}  // namespace hub::cli
