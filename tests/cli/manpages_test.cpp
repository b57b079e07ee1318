// The man pages keep up with the programs: every option --help lists and
// every dot command .help lists is described in the program's page, as the
// build makes it from the programs' tables.
#include <gtest/gtest.h>

#include <regex>
#include <set>

#include "run.h"

namespace cli_test {
namespace {

// The page as it reads: roff's escaped hyphens as plain ones.
std::string manText(const std::string& page) {
  std::string text = readFile(page);
  return std::regex_replace(text, std::regex(R"(\\-)"), "-");
}

std::set<std::string> matches(const std::string& text, const std::regex& re) {
  std::set<std::string> found;
  for (auto it = std::sregex_iterator(text.begin(), text.end(), re); it != std::sregex_iterator(); ++it)
    found.insert((*it)[1]);
  return found;
}

// Option lines of a --help: "  -c,--command TEXT ..." or "  --hub TEXT ...".
const std::regex kOption(R"(\n  (?:-[a-z],)?(--[a-z][a-z0-9-]*))");

TEST(ManPages, DescribeEveryOptionAndDotCommand) {
  const struct {
    const char* page;
    std::string program;
    std::vector<std::string> args;
  } programs[] = {{HUB_MAN_DIR "/hubsql.1", HUBSQL_PATH, {"--help"}},
                  {HUB_MAN_DIR "/hubgen.1", HUBGEN_PATH, {"--help"}}};
  for (const auto& p : programs) {
    const Outcome help = run(p.program, p.args);
    ASSERT_EQ(help.rc, 0) << help.err;
    const std::set<std::string> options = matches(help.out, kOption);
    EXPECT_GT(options.size(), 10u) << help.out;
    const std::string man = manText(p.page);
    for (const auto& option : options) EXPECT_NE(man.find(option), std::string::npos) << p.page << ": " << option;
  }

  const Outcome dotHelp = hubsql({"-c", ".help"});
  ASSERT_EQ(dotHelp.rc, 0) << dotHelp.err;
  const std::set<std::string> commands = matches("\n" + dotHelp.out, std::regex(R"(\n(\.[a-z]+))"));
  EXPECT_GT(commands.size(), 10u) << dotHelp.out;
  const std::string man = manText(HUB_MAN_DIR "/hubsql.1");
  for (const auto& command : commands)
    EXPECT_TRUE(std::regex_search(man, std::regex("\n\\.B[IR]? \"?\\" + command + "\\b"))) << command;
}

}  // namespace
}  // namespace cli_test
