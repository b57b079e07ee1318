// options.h - hubsql's command-line options: one table, from which the
// parser's options, --help and the man page's OPTIONS section are all made.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <string>
#include <vector>

#include "hub/history/history.h"
#include "hub/metrics/metrics.h"
#include "option_table.h"

namespace hubsql {

// What the command line gave, each field at its default until an option
// sets it.
struct CommandLine {
  // The hub.
  std::string hubFile, initHub, routeTargets, views;
  int connectTimeout = 10;       // seconds
  double statementTimeout = 30;  // seconds
  int poolSize = 8;
  int busyTimeout = 5000;  // milliseconds
  int64_t storageLimit = -1, callLimit = 1000000;
  double loadTimeout = 60;  // seconds
  // SQL and its output.
  std::vector<std::string> sql, commands, files;  // SQL, -c, -f
  bool demo = false, list = false, tree = false, bail = false, noHeader = false;
  std::string formatName = "table", nullText;
  // The views' messages and checks.
  bool quiet = false, leakCheck = false;
  std::string sqlLog, trace, traceFile;
  std::vector<std::string> faultTexts;
  // Serving and metrics.
  std::string serveAt, tokenFile, metricsFile;
  bool metrics = false;
  hub::metrics::Options metricsOptions;  // minInterval is made from metricsInterval
  double metricsInterval = 10;           // seconds
  // The history.
  hub::history::RecordOptions record;  // keepSeconds is made from keepText
  bool recording = false, helpHistory = false;
  std::string keepText = "7d";
  bool version = false;
};

using OptionRow = hub::cli::OptionRow<CommandLine>;

const std::vector<OptionRow>& optionTable();

// The options of the table the arguments `args` may give (and those they
// need or exclude; all for --help), in its order, bound to `values`.
void addOptions(CLI::App& app, CommandLine& values, std::span<const char* const> args);

// The man page's OPTIONS section, under a heading per subject.
void writeOptionsManual(std::ostream& out);

}  // namespace hubsql
