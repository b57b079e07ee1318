// run.cpp - hubsql on the demo hub unless told otherwise.
#include "run.h"

namespace cli_test {

Outcome hubsql(const std::vector<std::string>& args, const std::string& input, const std::vector<std::string>& env) {
  std::vector<std::string> all = args;
  bool namesHub = false;
  for (const std::string& a : args) namesHub = namesHub || a == "--hub";
  // Put in front, so the caller's own arguments keep their order. Only an argument that is exactly
  // --hub counts as naming one.
  if (!namesHub) all.insert(all.begin(), {"--hub", demoHub()});
  return run(HUBSQL_PATH, all, input, env);
}

}  // namespace cli_test
