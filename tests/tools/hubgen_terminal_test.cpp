// hubgen on a terminal: its progress line is redrawn as rows are made,
// reaches 100 % and is followed by the summary line.
#include <gtest/gtest.h>

#include <regex>

#include "support/files.h"
#include "support/terminal.h"

namespace {

using test_support::TempDir;
using test_support::Terminal;

TEST(HubgenOnATerminal, ProgressReaches100ThenTheSummary) {
  TempDir dir;
  const std::string db = dir.path("big.db");
  Terminal t(HUBGEN_EXE, {"--sysplexes", "1", "--enqplexes", "1", "--resources", "15000", "--out", db}, {});
  ASSERT_EQ(t.wait(), 0) << t.screen();
  std::smatch m;
  const std::string screen = t.screen();
  ASSERT_TRUE(std::regex_search(screen, m,
                                std::regex("\rhubgen: ([0-9]+) rows \\(100%\\)\r\nhubgen: " + db +
                                           " \\([0-9.]+ [kM]B\\): ([0-9]+) rows, 1 sysplexes, 1 enqplexes, "
                                           "15000 resources\r\n$")))
      << screen;
  EXPECT_EQ(m[1], m[2]) << "the last progress line counts every row";
  // It was drawn on the way there too, and never past 100 %.
  std::vector<int> percents;
  const std::regex step("\rhubgen: [0-9]+ rows \\(([0-9]+)%\\)");
  for (auto it = std::sregex_iterator(screen.begin(), screen.end(), step); it != std::sregex_iterator(); ++it)
    percents.push_back(std::stoi((*it)[1]));
  ASSERT_GE(percents.size(), 2u) << screen;
  EXPECT_LT(percents.front(), 100);
  EXPECT_EQ(percents.back(), 100);
  EXPECT_TRUE(std::is_sorted(percents.begin(), percents.end()));
}

}  // namespace
