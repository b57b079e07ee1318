// A write that fails is a failure: every output hubsql writes (standard
// output, .once, .output, the trace file, the SQL log) to a device that is
// full, or a standard output that is closed, ends in exit 1 and a line
// naming what could not be written and why.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>

#include "run.h"

namespace cli_test {
namespace {

const char* kFull = "No space left on device";

// hubsql run by the shell, its standard output redirected as `redirect`
// says (">/dev/full", ">&-").
Outcome hubsqlRedirected(const std::string& redirect, const std::vector<std::string>& args) {
  std::vector<std::string> all = {"-c", "exec \"$0\" \"$@\" " + redirect, HUBSQL_PATH};
  if (std::find(args.begin(), args.end(), "--hub") == args.end()) all.insert(all.end(), {"--hub", demoHub()});
  all.insert(all.end(), args.begin(), args.end());
  return run("/bin/sh", all);
}

TEST(Writes, EveryOutputToAFullDeviceFails) {
  const std::string report = "SELECT * FROM MENTRENQ WHERE REPORT = 'YES'";
  const std::string tooLong = std::string(HUB_SOURCE_DIR) + "/tests/e2e/hubs/enqmerge-name-too-long.sql";
  const struct Case {
    const char* what;
    std::string redirect;
    std::vector<std::string> args;
    std::string error;
  } cases[] = {
      {"standard output", ">/dev/full", {"SELECT 1"}, "cannot write standard output: " + std::string(kFull)},
      // More than any buffer holds: the failure comes while rows are written.
      {"a long result",
       ">/dev/full",
       {"WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c WHERE x < 100000) SELECT x FROM c"},
       "cannot write standard output: " + std::string(kFull)},
      {"a closed standard output", ">&-", {"SELECT 1"}, "cannot write standard output: Bad file descriptor"},
      {"--demo", ">/dev/full", {"--demo"}, "cannot write standard output: " + std::string(kFull)},
      {"--list", ">/dev/full", {"--list"}, "cannot write standard output: " + std::string(kFull)},
      {"--tree", ">/dev/full", {"--tree"}, "cannot write standard output: " + std::string(kFull)},
      {".once", "", {"-c", ".once /dev/full", "-c", "SELECT 1"}, "cannot write /dev/full: " + std::string(kFull)},
      {".output", "", {"-c", ".output /dev/full", "-c", "SELECT 1"}, "cannot write /dev/full: " + std::string(kFull)},
      {"--trace-file",
       "",
       {"--hub", tooLong, "--trace-file", "/dev/full", report},
       "cannot write /dev/full: " + std::string(kFull)},
      {"--sql-log",
       "",
       {"--sql-log", "/dev/full", "SELECT count(*) FROM MPLXCF"},
       "cannot write /dev/full: " + std::string(kFull)},
  };
  for (const Case& c : cases) {
    Outcome r = hubsqlRedirected(c.redirect, c.args);
    EXPECT_EQ(r.rc, 1) << c.what << "\n" << r.err;
    EXPECT_NE(r.err.find("hubsql: " + c.error + "\n"), std::string::npos) << c.what << "\n" << r.err;
    // Said once, however much was lost.
    EXPECT_EQ(r.err.find(c.error), r.err.rfind(c.error)) << c.what << "\n" << r.err;
  }
}

// A file system that fills up part-way, for standard output, .output and
// the trace file: the failure when it fills is reported.  Needs a private
// mount namespace (root); elsewhere /dev/full above stands for it.
TEST(Writes, ASmallFileSystemFillingUpFails) {
  if (geteuid() != 0 || run("/usr/bin/unshare", {"-m", "true"}).rc != 0)
    GTEST_SKIP() << "no private mount namespace here";
  TempDir dir;
  const std::string big =
      "WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c WHERE x < 100000) SELECT x FROM c";
  const std::string file = dir.path("file"), trace = dir.path("trace");
  const struct Case {
    std::vector<std::string> args;
    std::string failed;
  } cases[] = {
      {{"--format", "csv", big}, "standard output"},
      {{"-c", ".output " + file, big}, file},
      // Every view message and trace line of a few reports.
      {{"--trace", "ENQMERGE=all", "--trace-file", trace, "SELECT count(*) FROM ENQCHAINS",
        "SELECT count(*) FROM ENQCHAINS", "SELECT count(*) FROM ENQCHAINS"},
       trace},
  };
  for (const Case& c : cases) {
    // The tmpfs over the test's folder exists in the namespace only, and goes with it.
    std::vector<std::string> args = {
        "-m",      "/bin/sh",   "-c",    "mount -t tmpfs -o size=64k tmpfs \"$0\" || exit 99; \"$@\" >\"$0/out\"",
        dir.dir(), HUBSQL_PATH, "--hub", demoHub()};
    args.insert(args.end(), c.args.begin(), c.args.end());
    Outcome r = run("/usr/bin/unshare", args);
    if (r.rc == 99) GTEST_SKIP() << "tmpfs cannot be mounted here: " << r.err;
    EXPECT_EQ(r.rc, 1) << c.failed << "\n" << r.err;
    EXPECT_NE(r.err.find("hubsql: cannot write " + c.failed + ": " + std::string(kFull) + "\n"), std::string::npos)
        << r.err;
  }
}

}  // namespace
}  // namespace cli_test
