// The views' own messages (written with tracing off): at most 20 lines per
// query on standard error and a line saying how many more; none with -q;
// all of them in a --trace-file; the failure's line carrying the view's own
// reason.  On a hub whose enqplex name is too long, the
// merge view explains its refusal in more lines than that.
#include <gtest/gtest.h>

#include <sstream>

#include "run.h"

namespace cli_test {
namespace {

const char* kReport = "SELECT * FROM MENTRENQ WHERE REPORT = 'YES'";
// The failure's line carries the view's own first message, its reason for
// abandoning the query; no trace setting is hinted at, it would add nothing.
const char* kReason =
    "hubsql: MENTRENQ: view ENQMERGE returned 71: the view abandoned the query (71): Configuration Error: System "
    "'SYSA    ' ENQPLEX name exceeds 8 characters (\"ABCDEFGHI                       \")\n";

std::string hub() { return std::string(HUB_SOURCE_DIR) + "/tests/e2e/hubs/enqmerge-name-too-long.sql"; }

std::vector<std::string> linesOf(const std::string& text, const std::string& prefix) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string l; std::getline(in, l);)
    if (l.rfind(prefix, 0) == 0) out.push_back(l);
  return out;
}

TEST(ViewMessages, CappedPerQueryQuietOrAllInTheTraceFile) {
  TempDir dir;
  const std::string file = dir.path("trace.txt");
  Outcome all = hubsql({"--hub", hub(), "--trace-file", file, kReport});
  ASSERT_EQ(all.rc, 1);
  const std::vector<std::string> written = linesOf(readFile(file), "ENQMERGE ");
  ASSERT_GT(written.size(), 20u) << "the fixture no longer makes the view say much";
  EXPECT_TRUE(linesOf(all.err, "ENQMERGE").empty()) << all.err;
  EXPECT_NE(all.err.find(kReason), std::string::npos) << all.err;
  EXPECT_EQ(all.err.find("shows why"), std::string::npos) << all.err;

  // Each query has its own 20: two queries, the same lines twice over.
  Outcome capped = hubsql({"--hub", hub(), kReport, kReport});
  EXPECT_EQ(capped.rc, 1);
  const std::vector<std::string> shown = linesOf(capped.err, "ENQMERGE ");
  ASSERT_EQ(shown.size(), 40u) << capped.err;
  for (size_t i = 0; i < 20; ++i) {
    EXPECT_EQ(shown[i], written[i]);
    EXPECT_EQ(shown[20 + i], written[i]);
  }
  const std::string more =
      "ENQMERGE: " + std::to_string(written.size() - 20) + " more messages not shown; --trace-file FILE keeps them all";
  EXPECT_EQ(linesOf(capped.err, "ENQMERGE: "), (std::vector<std::string>{more, more})) << capped.err;
  EXPECT_NE(capped.err.find(kReason), std::string::npos);

  Outcome quiet = hubsql({"--hub", hub(), "-q", kReport});
  EXPECT_EQ(quiet.rc, 1);
  // -q: the reason is the one line, though no message of the view was shown.
  EXPECT_EQ(quiet.err, kReason);

  // -q leaves a trace file complete.
  hubsql({"--hub", hub(), "-q", "--trace-file", dir.path("quiet.txt"), kReport});
  EXPECT_EQ(linesOf(readFile(dir.path("quiet.txt")), "ENQMERGE ").size(), written.size());
}

// Messages of a routine whose flags are set are trace output: never held
// back.  With the error flag on, the hint to set it would add nothing.
TEST(ViewMessages, TracedUnitsAreNotCappedAndNotHintedAgain) {
  Outcome traced = hubsql({"--hub", hub(), "--trace", "ENQMERGE=error", kReport});
  EXPECT_EQ(traced.rc, 1);
  EXPECT_GT(linesOf(traced.err, "ENQMERGE ").size(), 20u) << traced.err;
  EXPECT_TRUE(linesOf(traced.err, "ENQMERGE: ").empty()) << traced.err;
  EXPECT_NE(traced.err.find("the view abandoned the query (71)\n"), std::string::npos) << traced.err;
  EXPECT_EQ(traced.err.find("shows why"), std::string::npos) << traced.err;

  // Another unit traced leaves ENQMERGE's own messages capped.
  Outcome other = hubsql({"--hub", hub(), "--trace", "PLEXCFSV=all", kReport});
  EXPECT_EQ(linesOf(other.err, "ENQMERGE ").size(), 20u) << other.err;
  EXPECT_NE(other.err.find(kReason), std::string::npos) << other.err;
}

// The reason is the message that explains the abandon, whichever limit the
// hub passes: here more PlexHubs in one enqplex than the view merges.
TEST(ViewMessages, TheFailureNamesTheViewsReason) {
  TempDir dir;
  const std::string nine = dir.path("nine.db");
  ASSERT_EQ(run(HUBGEN_PATH, {"--sysplexes", "9", "--enqplexes", "1", "--plexhubs-per-enqplex", "9", "--resources", "2",
                              "--out", nine})
                .rc,
            0);
  Outcome r = hubsql({"--hub", nine, "-q", kReport});
  EXPECT_EQ(r.rc, 1);
  EXPECT_EQ(r.err,
            "hubsql: MENTRENQ: view ENQMERGE returned 71: the view abandoned the query (71): Tormal architectural "
            "limit exceeded - more than 8 PlexHub names have been encountered for Enqplex ENQP0001\n");
}

}  // namespace
}  // namespace cli_test
