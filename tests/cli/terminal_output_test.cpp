// What reaches a terminal from the hub's data: the tree and the messages
// show control characters visibly, and the tree draws in colour only on a
// terminal and never under NO_COLOR.
#include <gtest/gtest.h>

#include "run.h"
#include "support/terminal.h"

namespace cli_test {
namespace {

// A chain K1 <- K2 whose names and resource carry escape sequences that
// would clear the screen and set the window title.
const char* kHostileHub =
    "INSERT INTO INODESTS VALUES ('PLEXA:SYSA:PLEXVIEW', 'PLEXA:GATEWAY', "
    "'1000000000000000000000000000000000000000000', 'Y');\n"
    "INSERT INTO MXCFSYS (AT_NODE, SYS_NAME, ENQPLEX) VALUES ('PLEXA:GATEWAY', 'SYSA', 'PLEXA');\n"
    "INSERT INTO MGLBLENQ (AT_NODE, MAJORNAME, MINORNAME, OWNINGAS, WAITINGAS, SYSNAME, TYPE, ASID, WAITTIME, "
    "ENQPFLAG) VALUES\n"
    "  ('PLEXA:GATEWAY', 'SYSDSN', 'PROD.\x1b]0;pwned\x07', 'K\x1b[2J', '', 'SYSA', 0, 5, 0, 0),\n"
    "  ('PLEXA:GATEWAY', 'SYSDSN', 'PROD.\x1b]0;pwned\x07', '', 'K2\r', 'SYSA', 0, 6, 50, 0);\n";

TEST(TerminalOutput, TheTreeShowsControlCharactersVisibly) {
  TempDir dir;
  const std::string hub = dir.write("hostile.sql", kHostileHub);
  for (const auto& args :
       {std::vector<std::string>{"--hub", hub, "--tree"}, std::vector<std::string>{"--hub", hub, "-c", ".tree"}}) {
    Outcome r = hubsql(args);
    EXPECT_EQ(r.rc, 0) << r.err;
    EXPECT_EQ(r.out,
              "PLEXA     SYSDSN    PROD.\\x1b]0;pwned\\x07  longest wait 50\n"
              "  K\\x1b[2J  SYSA      true owner, exclusive\n"
              "    <- K2\\r      SYSA      waits 50, exclusive\n")
        << args.back();
  }
  // The modes for programs keep the bytes.
  Outcome csv = hubsql({"--hub", hub, "--format", "csv", "SELECT JOBNAME FROM ENQBLOCKERS"});
  EXPECT_EQ(csv.out, "JOBNAME\nK\x1b[2J\n");
}

// The views' messages and the failure line quote agent data: shown
// visibly on standard error, the bytes kept in a trace file.
TEST(TerminalOutput, MessagesShowControlCharactersVisibly) {
  TempDir dir;
  const std::string hub = dir.write(
      "long-name.sql",
      "INSERT INTO INODESTS VALUES ('PLX1:HUB', 'PLX1:THRU', '1000000000000000000000000000000000000000000', 'Y');\n"
      "INSERT INTO MXCFSYS (AT_NODE, SYS_NAME, ENQPLEX) VALUES ('PLX1:THRU', 'SYSA', 'AB\x1b[2JCDEFG');\n");
  const char* report = "SELECT * FROM MENTRENQ WHERE REPORT = 'YES'";
  Outcome r = hubsql({"--hub", hub, report});
  EXPECT_EQ(r.rc, 1);
  EXPECT_EQ(r.err.find('\x1b'), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("ENQPLEX name exceeds 8 characters (\"AB\\x1b[2JCDEFG"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("hubsql: MENTRENQ: view ENQMERGE returned 71: the view abandoned the query (71): "
                       "Configuration Error: System 'SYSA    ' ENQPLEX name exceeds 8 characters (\"AB\\x1b[2J"),
            std::string::npos)
      << r.err;
  Outcome traced = hubsql({"--hub", hub, "--trace-file", dir.path("trace.txt"), report});
  EXPECT_NE(dir.read("trace.txt").find("(\"AB\x1b[2JCDEFG"), std::string::npos) << dir.read("trace.txt");
}

TEST(TerminalOutput, ColourOnATerminalUnlessNoColor) {
  const struct {
    std::vector<std::string> env;
    bool colour;
  } cases[] = {{{"TERM=xterm", "NO_COLOR="}, true}, {{"TERM=xterm", "NO_COLOR=1"}, false}};
  for (const auto& c : cases) {
    Terminal t(HUBSQL_PATH, {"--hub", demoHub(), "--tree"}, c.env);
    EXPECT_EQ(t.wait(), 0) << t.screen();
    EXPECT_NE(t.screen().find("longest wait"), std::string::npos) << t.screen();
    EXPECT_EQ(t.screen().find("\x1b[") != std::string::npos, c.colour) << c.env.back();
  }
}

}  // namespace
}  // namespace cli_test
