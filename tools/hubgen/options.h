// options.h - hubgen's command-line options: one table, from which the
// parser's options, --help and the man page's OPTIONS section are all made.
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

#include "evolve.h"
#include "generator.h"
#include "hub/cli/option_table.h"

namespace hub::gen {

// What the command line asks for.
struct Request {
  Options hub;
  std::string outPath, sqlPath;  // --out, --sql
  bool version = false;
  EvolveOptions evolve;
  // Set once the command line is parsed: which options it gave.
  bool evolving = false;         // --evolve
  bool sysplexesGiven = false;   // --sysplexes
  bool perEnqplexGiven = false;  // --plexhubs-per-enqplex
};

using OptionRow = hub::cli::OptionRow<Request>;

const std::vector<OptionRow>& optionTable();

// Every option of the table, in its order, bound to `request`.
void addOptions(CLI::App& app, Request& request);

// The man page's OPTIONS entries.
void writeOptionsManual(std::ostream& out);

}  // namespace hub::gen
