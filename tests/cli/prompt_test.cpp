// The prompt through a real pseudo-terminal: continuation lines, dot
// commands, Ctrl-C interrupting a long statement without leaving the shell
// and cancelling a half-typed one, the history file, Ctrl-D.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "run.h"
#include "terminal.h"

namespace cli_test {
namespace {

// A statement that never ends on its own.
const char* kEndless = "WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c) SELECT count(*) FROM c;";

class Prompt : public ::testing::Test {
 protected:
  std::unique_ptr<Terminal> start() {
    auto t = std::make_unique<Terminal>(HUBSQL_PATH, std::vector<std::string>{"--hub", demoHub()},
                                        std::vector<std::string>{"HOME=" + home_.dir(), "TERM=xterm"});
    EXPECT_TRUE(at(*t, "hubsql> ")) << t->screen();
    return t;
  }
  // The prompt is drawn and reads keys: typing may begin.  The line editor
  // reads key by key, and keys typed before it switches the terminal into
  // that mode would meet the terminal's line handling instead.
  static bool at(Terminal& t, const std::string& prompt) {
    if (!t.expect(prompt)) return false;
#if defined(HUBSQL_EDITS_LINES)
    return t.waitForKeyByKeyInput();
#else
    return true;
#endif
  }
  TempDir home_;
};

TEST_F(Prompt, ContinuesStatementsOverLinesRunsDotCommandsAndLeavesOnCtrlD) {
  auto t = start();
  t->type("SELECT 1 AS A,\r");
  EXPECT_TRUE(at(*t, "   ...> ")) << t->screen();
  t->type("  2 AS B;\r");
  EXPECT_TRUE(t->expect("A  B\r\n-  -\r\n1  2\r\n(1 row)\r\n")) << t->screen();
  EXPECT_TRUE(at(*t, "hubsql> "));
  t->type(".mode csv\r");
  EXPECT_TRUE(at(*t, "hubsql> "));
  t->type("SELECT PLXNAME FROM MPLXCF ORDER BY 1;\r");
  EXPECT_TRUE(t->expect("PLXNAME\r\nPLEXA\r\nPLEXB\r\nPLEXC\r\n")) << t->screen();
  EXPECT_TRUE(at(*t, "hubsql> "));
  t->type("\x04");
  EXPECT_EQ(t->wait(), 0) << t->screen();
}

TEST_F(Prompt, CtrlCInterruptsTheStatementAndCancelsTheLineNotTheShell) {
  auto t = start();
  t->type(std::string(kEndless) + "\r");
  ASSERT_TRUE(t->expect("FROM c;\r\n")) << t->screen();
  // Once the statement runs, Ctrl-C interrupts it.  Another Ctrl-C arriving
  // at the prompt after it only cancels an empty line.
  bool interrupted = false;
  for (int i = 0; i < 100 && !interrupted; ++i) {
    t->type("\x03");
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    interrupted = t->shows("hubsql: interrupted\r\n");
  }
  ASSERT_TRUE(interrupted) << t->screen();
  EXPECT_TRUE(at(*t, "hubsql> "));

  // A statement half typed, then Ctrl-C: dropped, a fresh prompt.
  t->type("SELECT 'half' AS H,\r");
  EXPECT_TRUE(at(*t, "   ...> ")) << t->screen();
  t->type("\x03");
  EXPECT_TRUE(at(*t, "hubsql> ")) << t->screen();
  t->type("SELECT 'whole' AS W;\r");
  EXPECT_TRUE(t->expect("W\r\n-----\r\nwhole\r\n(1 row)\r\n")) << t->screen();
  EXPECT_TRUE(at(*t, "hubsql> "));
  t->type(".quit\r");
  EXPECT_EQ(t->wait(), 1) << "the interrupted statement failed\n" << t->screen();
  EXPECT_EQ(t->screen().find("near"), std::string::npos) << "no half statement ran:\n" << t->screen();
}

TEST_F(Prompt, HistoryIsKeptInTheHomeFolder) {
#if !defined(HUBSQL_EDITS_LINES)
  GTEST_SKIP() << "hubsql is built without line editing";
#endif
  {
    auto t = start();
    t->type("SELECT 'remembered' AS R;\r");
    EXPECT_TRUE(t->expect("(1 row)")) << t->screen();
    EXPECT_TRUE(at(*t, "hubsql> "));
    t->type("\x04");
    EXPECT_EQ(t->wait(), 0);
  }
  EXPECT_NE(home_.read(".hubsql_history").find("'remembered'"), std::string::npos) << home_.read(".hubsql_history");
  // A new session recalls it: Ctrl-P, the previous line, and Enter.
  auto t = start();
  t->type("\x10\r");
  EXPECT_TRUE(t->expect("R\r\n----------\r\nremembered\r\n(1 row)\r\n")) << t->screen();
  EXPECT_TRUE(at(*t, "hubsql> "));
  t->type("\x04");
  EXPECT_EQ(t->wait(), 0);
}

}  // namespace
}  // namespace cli_test
