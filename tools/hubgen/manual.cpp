// manual.cpp - makes hubgen's man page at build time: the page as written,
// with its OPTIONS entries made from the option table.
//
//   hubgen_manual hubgen.1.in hubgen.1
#include "hub/cli/manual_text.h"
#include "options.h"

int main(int argc, char** argv) {
  static const hub::cli::ManualSection kSections[] = {
      {R"(.\" The option table of tools/hubgen/options.cpp goes here.)", hub::gen::writeOptionsManual},
  };
  return hub::cli::makeManPage("hubgen_manual", argc, argv, kSections);
}
