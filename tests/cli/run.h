// run.h - hubsql and hubgen as the shell's tests run them, with the shared
// runner, folders and files under names of their own.
#pragma once

#include <string>
#include <vector>

#include "support/files.h"
#include "support/process.h"
#include "support/terminal.h"

namespace cli_test {

using test_support::demoHub;
using test_support::Outcome;
using test_support::readFile;
using test_support::run;
using test_support::TempDir;
using test_support::Terminal;

// hubsql of the build, on the demo hub unless the arguments name a hub.
Outcome hubsql(const std::vector<std::string>& args, const std::string& input = "",
               const std::vector<std::string>& env = {});

}  // namespace cli_test
