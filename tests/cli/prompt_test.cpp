// The prompt through a real pseudo-terminal: continuation lines, dot
// commands, Ctrl-C interrupting a long statement without leaving the shell
// and cancelling a half-typed one, the history file, Ctrl-D.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "run.h"
#include "support/terminal.h"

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

// Bail ends scripts and piped input; at the prompt a failure is reported
// and the prompt stays.  A script .read from the prompt still stops at its
// first failure.
TEST_F(Prompt, BailKeepsThePrompt) {
  TempDir dir;
  const std::string script = dir.write("script.sql", "SELECT nosuch;\nSELECT 'after' AS NEVER;\n");
  auto t = start();
  t->type(".bail on\r");
  EXPECT_TRUE(at(*t, "hubsql> ")) << t->screen();
  t->type("SELECT nosuch;\r");
  EXPECT_TRUE(t->expect("no such column: nosuch")) << t->screen();
  EXPECT_TRUE(at(*t, "hubsql> ")) << t->screen();
  t->type(".read " + script + "\r");
  EXPECT_TRUE(t->expect(script + ":1: no such column: nosuch")) << t->screen();
  EXPECT_TRUE(at(*t, "hubsql> ")) << t->screen();
  t->type("SELECT 'still here' AS S;\r");
  EXPECT_TRUE(t->expect("still here\r\n(1 row)")) << t->screen();
  EXPECT_TRUE(at(*t, "hubsql> "));
  t->type(".quit\r");
  EXPECT_EQ(t->wait(), 1) << t->screen();
  EXPECT_EQ(t->screen().find("NEVER"), std::string::npos) << t->screen();
}

// Tab completes dot commands, table and column names (in any case), to
// what the candidates share, and lists them when that adds nothing.
TEST_F(Prompt, TabCompletesNames) {
#if !defined(HUBSQL_EDITS_LINES)
  GTEST_SKIP() << "hubsql is built without line editing";
#endif
  auto t = start();
  t->type(".tab\t\r");
  EXPECT_TRUE(t->expect("ENQBLOCKERS")) << t->screen();
  EXPECT_TRUE(at(*t, "hubsql> ")) << t->screen();
  // The statement as completed runs.
  t->type("SELECT prblm\t, plx\t FROM mplxc\t;\r");
  EXPECT_TRUE(t->expect("PRBLMUSERS  PLXNAME\r\n----------  -------\r\n         2  PLEXA")) << t->screen();
  EXPECT_TRUE(at(*t, "hubsql> ")) << t->screen();
  // MPLX begins six names and they share no more: listed, the line kept.
  t->type("SELECT * FROM MPLX\t");
  EXPECT_TRUE(t->expect("MPLXCF  MPLXDAS  MPLXENQ  MPLXGRS  MPLXWLM  MPLXXCF")) << t->screen();
  EXPECT_TRUE(t->expect("hubsql> SELECT * FROM MPLX")) << t->screen();
  t->type("\x03");
  EXPECT_TRUE(at(*t, "hubsql> ")) << t->screen();
  t->type("\x04");
  EXPECT_EQ(t->wait(), 0) << t->screen();
}

// Ctrl-C during a merge view query: "interrupted", and nothing of the view's
// reaction to it on the terminal; a trace file still gets those messages.
TEST_F(Prompt, CtrlCInAViewQueryShowsOnlyInterrupted) {
  TempDir dir;
  const std::string hub = dir.path("big.sql"), traceFile = dir.path("trace.txt");
  ASSERT_EQ(
      run(HUBGEN_PATH, {"--sysplexes", "8", "--enqplexes", "1", "--resources", "1250", "--waiters", "6", "--sql", hub})
          .rc,
      0);
  // The view runs for some 70 ms; Ctrl-C comes a few milliseconds into it,
  // a little later each time, so that some land while it reads the hub.
  const auto interruptQueries = [&](const std::vector<std::string>& extra) {
    std::vector<std::string> args = {"--hub", hub};
    args.insert(args.end(), extra.begin(), extra.end());
    Terminal t(HUBSQL_PATH, args, {"HOME=" + home_.dir(), "TERM=xterm"});
    EXPECT_TRUE(at(t, "hubsql> ")) << t.screen();
    for (int i = 0; i < 25; ++i) {
      t.type("SELECT count(*) FROM MENTRENQ WHERE REPORT = 'YES';\r");
      EXPECT_TRUE(t.expect("'YES';\r\n")) << t.screen();
      std::this_thread::sleep_for(std::chrono::milliseconds(2 + 2 * i));
      t.type("\x03");
      EXPECT_TRUE(at(t, "hubsql> ")) << t.screen();
    }
    t.type(".quit\r");
    t.wait();
    return t.screen();
  };
  const std::string screen = interruptQueries({});
  EXPECT_NE(screen.find("hubsql: interrupted\r\n"), std::string::npos) << screen;
  EXPECT_EQ(screen.find("ENQMERGE"), std::string::npos) << screen;
  EXPECT_EQ(screen.find("returned"), std::string::npos) << screen;

  const std::string traced = interruptQueries({"--trace-file", traceFile});
  EXPECT_EQ(traced.find("ENQMERGE"), std::string::npos) << traced;
  EXPECT_NE(readFile(traceFile).find("ENQMERGE "), std::string::npos) << "no Ctrl-C came while the view read the hub";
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
