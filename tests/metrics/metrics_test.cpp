// hubsql --metrics and --metrics-file as a cron job runs them: the
// families and their values against the same tables queried with hubsql,
// the resources shown, names a scraper would refuse, a failing view, a hub
// that does not open, and the file replaced whole.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <sstream>

#include "run.h"
#include "scrape.h"

namespace metrics_test {
namespace {

using cli_test::hubsql;
using cli_test::TempDir;

using test_support::sourcePath;

// The comparison runs both ways: each row of a table must find its series in the one --metrics
// run, and the size check below catches a series that has no row.
TEST(MetricsCli, SummariesCarryTheTablesHeadlineValues) {
  struct Case {
    const char* table;
    const char* metric;
    const char* value;  // the column
    const char* entry;  // the label naming the entry, and its column
    const char* entryColumn;
  } const cases[] = {
      {"MPLXCF", "hubviews_sysplex_cf_problem_users", "PRBLMUSERS", "structure", "STRUCTNAME"},
      {"MPLXGRS", "hubviews_sysplex_grs_response", "GRSACRSPTM", "system", "GRSMVSNAME"},
      {"MPLXENQ", "hubviews_sysplex_enq_longest_wait", "MAXWAITTM", "minor", "MINORNAME"},
      {"MPLXDAS", "hubviews_sysplex_dasd_contention_index", "HICONTNDX", "group", "GROUPNAME"},
      {"MPLXXCF", "hubviews_sysplex_xcf_problems", "PROBCT", "group", "GRP_NAME"},
      {"MPLXWLM", "hubviews_sysplex_wlm_performance_index", "PERHINDX", "class", "CLSNAME"},
  };
  const auto o = hubsql({"--metrics"});
  ASSERT_EQ(o.rc, 0) << o.err;
  const auto all = samples(o.out);
  for (const Case& c : cases) {
    const auto rows = hubsql({"--format", "tsv", "--no-header", "-c",
                              std::string("SELECT PLXNAME, ") + c.entryColumn + ", " + c.value + " FROM " + c.table});
    ASSERT_EQ(rows.rc, 0) << rows.err;
    const auto got = family(all, c.metric);
    std::istringstream in(rows.out);
    size_t n = 0;
    // The first two reads stop at a tab and the third at the line's end, so the SELECT must keep
    // the order sysplex, entry, value. A row counts in n only once all three are read.
    for (std::string sysplex, entry, value;
         std::getline(in, sysplex, '\t') && std::getline(in, entry, '\t') && std::getline(in, value); ++n) {
      bool found = false;
      // Labels are looked for one at a time because a series can carry more of them, as cf does
      // beside structure. The closing quote in the search text keeps a name from matching a longer
      // one that begins with it.
      for (const auto& [series, v] : got)
        if (series.find("sysplex=\"" + sysplex + "\"") != std::string::npos &&
            series.find(std::string(c.entry) + "=\"" + entry + "\"") != std::string::npos) {
          found = true;
          EXPECT_EQ(v, std::stod(value)) << series;
        }
      EXPECT_TRUE(found) << c.table << " " << sysplex << " " << entry;
    }
    EXPECT_EQ(got.size(), n) << c.table;
    EXPECT_EQ(n, 3u) << c.table;  // the demo's three online PlexHubs
  }
}

TEST(MetricsCli, EnqplexesAndTheDeadlockRing) {
  const auto o = hubsql({"--hub", sourcePath("examples/deadlock-hub.sql"), "--metrics"});
  ASSERT_EQ(o.rc, 0) << o.err;
  const auto all = samples(o.out);
  // The keys are whole series as printed, so a renamed label fails here as much as a wrong value
  // does.
  const std::map<std::string, double> expected = {
      {"hubviews_enqplex_contended_resources{enqplex=\"FINPLEX\"}", 2},
      {"hubviews_enqplex_waiters{enqplex=\"FINPLEX\"}", 3},
      {"hubviews_enqplex_holders{enqplex=\"FINPLEX\"}", 4},
      {"hubviews_enqplex_longest_wait{enqplex=\"FINPLEX\"}", 480},
      {"hubviews_enqplex_deadlock_rings{enqplex=\"FINPLEX\"}", 1},
      // ACCTUPD, LEDGUPD and ACCTRPT: ACCTUPD closes the ring too, and counts once.
      {"hubviews_enqplex_chained_tasks{enqplex=\"FINPLEX\"}", 3},
      {"hubviews_hub_up", 1},
      {"hubviews_hub_reads_total", 1},
      {"hubviews_view_up{table=\"ENQCHAINS\"}", 1},
  };
  for (const auto& [series, value] : expected) {
    // at() throws on a missing key, so the ASSERT comes first and names the series that is absent.
    ASSERT_TRUE(all.count(series)) << series;
    EXPECT_EQ(all.at(series), value) << series;
  }
  EXPECT_EQ(family(all, "hubviews_view_up").size(), 8u);  // six summaries, the report, the chains
  // With no failure the family has no sample at all, rather than samples of 0.
  EXPECT_TRUE(family(all, "hubviews_view_failures_total").empty());
  EXPECT_TRUE(all.count("hubviews_last_read_timestamp_seconds"));

  // The demo hub's enqplexes have chains but no ring.
  const auto demo = samples(hubsql({"--metrics"}).out);
  // An enqplex without a ring still gets a sample of 0; at() would throw if the series were left
  // out.
  EXPECT_EQ(demo.at("hubviews_enqplex_deadlock_rings{enqplex=\"PLEXA\"}"), 0);
  EXPECT_EQ(demo.at("hubviews_enqplex_chained_tasks{enqplex=\"PLEXA\"}"), 6);
}

TEST(MetricsCli, OnlyTheResourcesWaitedOnLongestAreShown) {
  const std::string wait = "hubviews_enq_resource_longest_wait";
  // Each call is a full hubsql run with its own limit, cut down to the one family that the limit
  // is checked on.
  auto top = [&](const std::string& n) {
    return family(samples(hubsql({"--metrics-resources", n, "--metrics"}).out), wait);
  };
  EXPECT_EQ(top("20").size(), 7u);  // all of the demo's
  const auto two = top("2");
  // The limit holds for the whole hub and not for each enqplex: 2 leaves one resource of PLEXA
  // (1820) and one of PLEXMIM (905), out of seven.
  ASSERT_EQ(two.size(), 2u);
  EXPECT_EQ(two.at(wait + "{enqplex=\"PLEXA\",major=\"SYSDSN\",minor=\"PROD.BILLING.DAILY.G0412V00\"}"), 1820);
  EXPECT_EQ(two.at(wait + "{enqplex=\"PLEXMIM\",major=\"SYSDSN\",minor=\"PROD.PAYROLL.MASTER\"}"), 905);
  const auto none = hubsql({"--metrics-resources", "0", "--metrics"});
  EXPECT_TRUE(family(samples(none.out), wait).empty());
  // Looked for in the raw text because samples() does not return TYPE lines. A limit of 0 is valid
  // and leaves the family declared but empty, while -1 is refused as a usage error with status 2.
  EXPECT_NE(none.out.find("# TYPE " + wait + " gauge"), std::string::npos);
  EXPECT_EQ(hubsql({"--metrics-resources", "-1", "--metrics"}).rc, 2);
}

TEST(MetricsCli, HubValuesAreEscapedAndASeriesNeverRepeats) {
  const auto o = hubsql({"-q", "--hub", sourcePath("tests/metrics/hubs/hostile-names.sql"), "--metrics"});
  ASSERT_EQ(o.rc, 0) << o.err;
  const auto cf = family(samples(o.out), "hubviews_sysplex_cf_problem_users");  // samples() fails on a repeat
  ASSERT_EQ(cf.size(), 1u);                                                     // two PlexHubs, one series
  // The literal is escaped twice, for C++ and for the exposition: the output holds A\"B\\C\nD,
  // which stands for a quote, a backslash and a line break between the letters. A raw line break
  // would split the sample, since samples() reads line by line.
  EXPECT_EQ(cf.begin()->first,
            "hubviews_sysplex_cf_problem_users{sysplex=\"PLEXA\",structure=\"A\\\"B\\\\C\\nD\","
            "cf=\"C\xEF\xBF\xBD\xEF\xBF\xBD\xE2\x82\xAC\"}");
}

TEST(MetricsCli, AFailingViewIsCountedAndTheOthersAnswer) {
  const auto o = hubsql({"-q", "--hub", sourcePath("tests/e2e/hubs/enqmerge-name-too-long.sql"), "--metrics"});
  // One failed view makes the exit status 1, yet the exposition is still printed in full, with
  // hub_up at 1 because the hub itself was read.
  EXPECT_EQ(o.rc, 1);
  const auto all = samples(o.out);
  EXPECT_EQ(all.at("hubviews_view_up{table=\"MENTRENQ\"}"), 0);
  EXPECT_EQ(all.at("hubviews_view_failures_total{table=\"MENTRENQ\",rc=\"71\"}"), 1);
  EXPECT_EQ(all.at("hubviews_view_up{table=\"MPLXCF\"}"), 1);
  EXPECT_EQ(all.at("hubviews_hub_up"), 1);
  EXPECT_FALSE(family(all, "hubviews_sysplex_cf_problem_users").empty());

  // A view library that is missing is counted as one that did not load.
  TempDir views;
  for (const auto& e : std::filesystem::directory_iterator(std::filesystem::path(HUBSQL_PATH).parent_path()))
    if (e.path().filename().string().find("PLEXWLMV") == std::string::npos && e.path().extension() == ".so")
      std::filesystem::create_symlink(e.path(), views.path(e.path().filename().string()));
  const auto missing = samples(hubsql({"-q", "--views", views.dir(), "--metrics"}).out);
  // The rc label is a word here, because no view ran that could return a number.
  EXPECT_EQ(missing.at("hubviews_view_failures_total{table=\"MPLXWLM\",rc=\"not-loaded\"}"), 1);
  EXPECT_EQ(missing.at("hubviews_view_up{table=\"MPLXDAS\"}"), 1);
}

TEST(MetricsCli, AHubThatDoesNotOpenIsDown) {
  const auto o = hubsql({"--hub", "/nonexistent/hub.db", "--metrics"});
  EXPECT_EQ(o.rc, 1);
  EXPECT_NE(o.err.find("/nonexistent/hub.db"), std::string::npos) << o.err;
  const auto all = samples(o.out);
  // Even when nothing can be read, standard output is a valid exposition saying the hub is down;
  // the reason goes to standard error.
  EXPECT_EQ(all.at("hubviews_hub_up"), 0);
  // This process never had a good read, so there is no time to show.
  EXPECT_FALSE(all.count("hubviews_last_read_timestamp_seconds"));
  EXPECT_TRUE(family(all, "hubviews_view_up").empty());
}

TEST(MetricsFile, TheFileIsReplacedWholeByARename) {
  TempDir dir;
  const std::string file = dir.write("hub.prom", "old\n");
  // A second name for the old file: writing in place would change it too.
  std::filesystem::create_hard_link(file, dir.path("old.prom"));
  const auto o = hubsql({"--metrics", "--metrics-file", file});
  ASSERT_EQ(o.rc, 0) << o.err;
  EXPECT_TRUE(o.out.empty());
  EXPECT_EQ(samples(dir.read("hub.prom")).at("hubviews_hub_up"), 1);
  // A rename only points the name hub.prom at a new file, so the old contents live on under the
  // second name.
  EXPECT_EQ(dir.read("old.prom"), "old\n");
  size_t files = 0;
  for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(dir.dir())) ++files;
  EXPECT_EQ(files, 2u);  // no temporary file left

  // Where the rename cannot be made, what was there stays, and so does nothing else.
  std::filesystem::create_directory(dir.path("taken.prom"));
  // The file inside shows whether the directory was emptied or replaced on the way to the failed
  // rename.
  dir.write("taken.prom/inside", "x");
  const auto refused = hubsql({"--metrics", "--metrics-file", dir.path("taken.prom")});
  EXPECT_EQ(refused.rc, 1);
  EXPECT_NE(refused.err.find("--metrics-file"), std::string::npos) << refused.err;
  EXPECT_EQ(dir.read("taken.prom/inside"), "x");
  files = 0;
  for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(dir.dir())) ++files;
  // The entries are hub.prom, old.prom and taken.prom. The iterator does not descend, so
  // taken.prom/inside is not counted, and a fourth entry would be a leftover temporary file.
  EXPECT_EQ(files, 3u);
}

TEST(MetricsCli, OptionsThatNeedAnother) {
  for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
           {"--metrics-file", "x.prom"}, {"--metrics-min-interval", "5", "--metrics"}, {"--metrics", "SELECT 1"}}) {
    const auto o = hubsql(args);
    // Status 2 marks a refused command line, apart from the 1 of a read or write that failed.
    EXPECT_EQ(o.rc, 2) << args[0];
    EXPECT_TRUE(o.out.empty());
  }
}

}  // namespace
}  // namespace metrics_test
