// manual.cpp - makes hubsql's man page at build time: the page as written,
// with its OPTIONS and DOT COMMANDS made from the option and command tables.
//
//   hubsql_manual hubsql.1.in hubsql.1
#include "manual_text.h"
#include "options.h"
#include "shell.h"

int main(int argc, char** argv) {
  static const hub::cli::ManualSection kSections[] = {
      {R"(.\" The option table of hub/cli/options.cpp goes here.)", hubsql::writeOptionsManual},
      {R"(.\" The dot command table of hub/cli/dot_commands.cpp goes here.)", hubsql::Shell::writeDotCommandsManual},
  };
  return hub::cli::makeManPage("hubsql_manual", argc, argv, kSections);
}
