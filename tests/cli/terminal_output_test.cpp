// What reaches a terminal from the hub's data: the tree shows control
// characters in names visibly, and draws in colour only on a terminal and
// never under NO_COLOR.
#include <gtest/gtest.h>

#include "run.h"
#include "terminal.h"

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
