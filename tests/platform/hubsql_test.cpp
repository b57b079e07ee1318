// hubsql as a user runs it: output formats and exit statuses.
#include <cstdlib>
#include <sstream>

#include "support.h"

namespace platform_test {
namespace {

// Runs hubsql as a separate process through the shell and checks its exit status, standard output
// and standard error. Each test gets its own fixture, with this script as the hub in a temporary
// directory; with() puts the hub and view options ahead of the test's arguments, and hubsql() runs
// the command and reads back both streams. The expected texts depend on these rows: the comma in
// IXC,STR makes CSV quote the field, and the 3 and 7 of LOCK1 reappear in the hex dump.
const char* kHub = R"(
INSERT INTO INODESTS VALUES ('PLEXA:SYSA:PLEXVIEW', 'PLEXA:GATEWAY', '1000000000000000000000000000000000000000000', 'Y');
INSERT INTO MCFSTRCT VALUES ('PLEXA:GATEWAY', 'PLEXA:SYSA:MVS', 'IXC,STR', 'CF01', 0, 2);
INSERT INTO MCFSTRCT VALUES ('PLEXA:GATEWAY', 'PLEXA:SYSB:MVS', 'LOCK1', 'CF02', 3, 7);
)";

struct Outcome {
  int rc;
  std::string out, err;
};

// Makes one shell word of any argument. A single quote inside closes the word, adds an escaped
// quote and reopens it, so it's becomes 'it'\''s'; the SQL literals in the tests rely on this.
std::string quote(const std::string& s) {
  std::string q = "'";
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Both streams go to fixed names in dir, so a later call overwrites them; they are read only after
// system() has returned, when the command has finished.
Outcome hubsql(const TempDir& dir, const std::vector<std::string>& args) {
  std::string cmd = quote(HUBSQL_PATH);
  for (const std::string& a : args) cmd += " " + quote(a);
  cmd += " >" + quote(dir.path("out")) + " 2>" + quote(dir.path("err"));
  // system() gives a wait status, from which WEXITSTATUS takes the exit code.
  int status = std::system(cmd.c_str());
  return {WEXITSTATUS(status), slurp(dir.path("out")), slurp(dir.path("err"))};
}

class Hubsql : public ::testing::Test {
 protected:
  std::vector<std::string> with(std::vector<std::string> args) {
    std::vector<std::string> all = {"--hub", hub_, "--views", TESTVIEW_DIR};
    all.insert(all.end(), args.begin(), args.end());
    return all;
  }
  TempDir dir_;
  // Must stay declared after dir_: members are initialized in declaration order, and this one uses
  // the directory.
  std::string hub_ = dir_.file("hub.sql", kHub);
};

TEST_F(Hubsql, Formats) {
  const char* sql = "SELECT PLXNAME, STRUCTNAME, PRBLMUSERS FROM MPLXCF";
  struct Case {
    const char* format;
    const char* expected;
  } cases[] = {
      {"table",
       "PLXNAME  STRUCTNAME  PRBLMUSERS\n"
       "-------  ----------  ----------\n"
       "PLEXA    LOCK1       3\n"
       "PLEXA    IXC,STR     0\n"
       "(2 rows)\n"},
      {"csv", "PLXNAME,STRUCTNAME,PRBLMUSERS\nPLEXA,LOCK1,3\nPLEXA,\"IXC,STR\",0\n"},
      {"json",
       "[{\"PLXNAME\":\"PLEXA\",\"STRUCTNAME\":\"LOCK1\",\"PRBLMUSERS\":3},"
       "{\"PLXNAME\":\"PLEXA\",\"STRUCTNAME\":\"IXC,STR\",\"PRBLMUSERS\":0}]\n"},
  };
  for (const Case& c : cases) {
    Outcome r = hubsql(dir_, with({"--format", c.format, sql}));
    EXPECT_EQ(r.rc, 0) << c.format << r.err;
    EXPECT_EQ(r.out, c.expected) << c.format;
  }
  // hex: the emitted rows' raw bytes, whatever the select list.
  Outcome r = hubsql(dir_, with({"--format", "hex", sql}));
  EXPECT_EQ(r.rc, 0) << r.err;
  std::istringstream lines(r.out);
  std::string first, second, none;
  std::getline(lines, first);
  std::getline(lines, second);
  // A third read must fail, which proves one line for each of the two rows.
  EXPECT_FALSE(std::getline(lines, none));
  // Two hex digits a byte, so a row is 104 bytes.
  EXPECT_EQ(first.size(), 208u);
  EXPECT_EQ(first.substr(0, 16), "504C455841202020");         // "PLEXA   "
  // Digit 128 is byte 64. The 7 is not in the select list, which shows that whole rows are dumped.
  EXPECT_EQ(first.substr(128, 16), "0300000007000000");       // 3 and 7, little-endian
  EXPECT_EQ(second.substr(80, 14), "4958432C535452");         // "IXC,STR"
}

TEST_F(Hubsql, SeveralStatementsGiveOneTableOrArrayEach) {
  // Two statements share one argument and a third has its own; both ways give separate results, in
  // order.
  Outcome r = hubsql(dir_, with({"--format", "json", "SELECT NODE FROM INODESTS; SELECT 1 AS N", "SELECT 'x' AS S"}));
  EXPECT_EQ(r.out, "[{\"NODE\":\"PLEXA:SYSA:PLEXVIEW\"}]\n[{\"N\":1}]\n[{\"S\":\"x\"}]\n");
  r = hubsql(dir_, with({"SELECT 1 AS N", "SELECT 2 AS M"}));
  EXPECT_EQ(r.out, "N\n-\n1\n(1 rows)\n\nM\n-\n2\n(1 rows)\n");
}

TEST_F(Hubsql, ExitStatuses) {
  // In these cases a rejected option value or name exits with 2, and a failure while running with
  // 1. The LEAK query exits with 1 only under --leak-check.
  struct Case {
    std::vector<std::string> args;
    int rc;
    const char* stderrHas;
  } cases[] = {
      {{"--format", "xml", "SELECT 1"}, 2, "--format"},
      {{"--no-such-option"}, 2, "no-such-option"},
      {{"--fault", "Nothing=1", "SELECT 1"}, 2, "unknown service 'Nothing'"},
      {{"--trace", "=", "SELECT 1"}, 2, "bad trace setting"},
      {{"SELECT * FROM NOSUCH"}, 1, "hubsql: no such table: NOSUCH"},
      {{"SELECT * FROM MPLXCF WHERE PLXNAME = 'FAIL'"}, 1, "hubsql: MPLXCF: view PLEXCFSV returned 64"},
      {{"--fault", "dsq_create_path=5", "SELECT * FROM MPLXCF"}, 1, "hubsql: MPLXCF: view PLEXCFSV returned 64"},
      {{"--leak-check", "SELECT * FROM MPLXCF WHERE PLXNAME = 'LEAK'"}, 1,
       "hubsql: PLEXCFSV left 1 plans, 1 requests, 1 cursors alive"},
      {{"SELECT * FROM MPLXCF WHERE PLXNAME = 'LEAK'"}, 0, ""},
      {{"--format", "hex", "SELECT NODE FROM INODESTS"}, 1, "--format hex"},
      {{}, 1, "MPLXGRS: view library"},  // no SQL: every view table, most missing here
  };
  for (const Case& c : cases) {
    Outcome r = hubsql(dir_, with(c.args));
    // back() on an empty vector is undefined, so the case without arguments needs its own label.
    std::string label = c.args.empty() ? "(none)" : c.args.back();
    EXPECT_EQ(r.rc, c.rc) << label << "\n" << r.err;
    EXPECT_NE(r.err.find(c.stderrHas), std::string::npos) << label << "\n" << r.err;
  }
  // Bypasses with(), so that the missing file is the only hub named.
  Outcome r = hubsql(dir_, {"--hub", dir_.path("missing.db"), "SELECT 1"});
  EXPECT_EQ(r.rc, 1);
  EXPECT_NE(r.err.find("missing.db"), std::string::npos);
  r = hubsql(dir_, {"--version"});
  EXPECT_EQ(r.rc, 0);
  EXPECT_EQ(r.out.rfind("hubsql ", 0), 0u);
}

TEST_F(Hubsql, WithoutSqlPrintsEveryViewTableAndTheReport) {
  Outcome r = hubsql(dir_, with({}));
  // A row on standard output beside the errors below shows that failing tables do not suppress the
  // one that works.
  EXPECT_NE(r.out.find("PLEXA    PLEXA:SYSB:MVS  LOCK1"), std::string::npos) << r.out;
  for (const char* table : {"MPLXGRS", "MPLXENQ", "MPLXDAS", "MPLXXCF", "MPLXWLM", "MENTRENQ"})
    EXPECT_NE(r.err.find(std::string("hubsql: ") + table + ": view library"), std::string::npos) << table;
}

}  // namespace
}  // namespace platform_test
