// manual.cpp - makes hubsql's man page at build time: the page as written,
// with its OPTIONS and DOT COMMANDS made from the option and command tables.
//
//   hubsql_manual hubsql.1.in hubsql.1
#include <fstream>
#include <iostream>
#include <string>

#include "manual_text.h"
#include "shell.h"

namespace {

// The lines of the page that the tables replace, each once.
const struct {
  const char* line;
  void (*write)(std::ostream& out);
} kMarks[] = {
    {R"(.\" The option table of hub/cli/options.cpp goes here.)", hubsql::writeOptionsManual},
    {R"(.\" The dot command table of hub/cli/dot_commands.cpp goes here.)", hubsql::Shell::writeDotCommandsManual},
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: hubsql_manual PAGE.in PAGE\n";
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  std::ofstream out(argv[2], std::ios::binary | std::ios::trunc);
  if (!in || !out) {
    std::cerr << "hubsql_manual: cannot read " << argv[1] << " or write " << argv[2] << '\n';
    return 1;
  }
  size_t marked = 0;
  for (std::string line; std::getline(in, line);) {
    bool replaced = false;
    for (const auto& mark : kMarks)
      if (line == mark.line) {
        mark.write(out);
        replaced = true;
        ++marked;
      }
    if (!replaced) out << line << '\n';
  }
  bool ok = marked == std::size(kMarks);
  if (!ok) std::cerr << "hubsql_manual: " << argv[1] << " lacks a line the tables replace, or repeats one\n";
  out.close();
  if (!out) std::cerr << "hubsql_manual: cannot write " << argv[2] << '\n';
  return ok && out ? 0 : 1;
}
