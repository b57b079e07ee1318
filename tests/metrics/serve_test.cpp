// GET /metrics of hubsql --serve: one read for scrapes that come together
// or within the minimum interval, a hub that changes, fails or goes away
// between reads, and the API's token and Host rules.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <sstream>
#include <thread>
#include <vector>

#include "run.h"
#include "scrape.h"
#include "served.h"

namespace metrics_test {
namespace {

using web_test::readFile;
using web_test::Served;
using web_test::sourcePath;
using web_test::TempDir;

size_t countLines(const std::string& text, const std::string& needle) {
  std::istringstream in(text);
  size_t n = 0;
  for (std::string line; std::getline(in, line);) n += line.find(needle) != std::string::npos;
  return n;
}

// Run by the thread sanitizer too (its name says Threads).
TEST(MetricsServeThreads, ScrapesTogetherShareOneRead) {
  TempDir dir;
  const std::string log = dir.path("sql.jsonl");
  Served served({"--hub", sourcePath("examples/demo-hub.sql"), "--metrics-min-interval", "60", "--sql-log", log});
  constexpr int kScrapers = 8;
  std::vector<Got> got(kScrapers);
  std::vector<std::thread> threads;
  for (int i = 0; i < kScrapers; ++i) threads.emplace_back([&, i] { got[i] = get(served.port(), "/metrics"); });
  for (auto& t : threads) t.join();
  for (const Got& g : got) {
    ASSERT_EQ(g.status, 200);
    EXPECT_EQ(g.contentType, "text/plain; version=0.0.4");
    EXPECT_EQ(samples(g.body).at("hubviews_hub_reads_total"), 1);
  }
  // The views ran as often as for one hubsql --metrics.
  const std::string one = dir.path("one.jsonl");
  ASSERT_EQ(cli_test::hubsql({"--metrics", "--sql-log", one}).rc, 0);
  EXPECT_GT(countLines(readFile(one), "PLEXCFSV"), 0u);
  for (const char* unit : {"PLEXCFSV", "PLEXWLMV", "ENQMERGE"})
    EXPECT_EQ(countLines(readFile(log), unit), countLines(readFile(one), unit)) << unit;

  // Within the interval the answer comes from the cache, and says how old it is.
  std::this_thread::sleep_for(std::chrono::milliseconds(1100));
  const auto later = samples(get(served.port(), "/metrics").body);
  EXPECT_EQ(later.at("hubviews_hub_reads_total"), 1);
  EXPECT_GE(later.at("hubviews_cache_age_seconds"), 1.0);
  EXPECT_LT(later.at("hubviews_cache_age_seconds"), 60.0);
  EXPECT_EQ(later.at("hubviews_enqplex_longest_wait{enqplex=\"PLEXA\"}"), 1820);
}

TEST(MetricsServe, EachReadSeesTheHubAsItIsThen) {
  TempDir dir;
  const std::string hub = dir.write("hub.sql", readFile(sourcePath("examples/deadlock-hub.sql")));
  Served served({"--hub", hub, "--metrics-min-interval", "0"});
  auto scrape = [&] {
    const Got g = get(served.port(), "/metrics");
    EXPECT_EQ(g.status, 200);
    return samples(g.body);
  };
  const std::string rings = "hubviews_enqplex_deadlock_rings{enqplex=\"FINPLEX\"}";
  EXPECT_EQ(scrape().at(rings), 1);

  dir.write("hub.sql", readFile(sourcePath("examples/demo-hub.sql")));
  const auto demo = scrape();
  EXPECT_FALSE(demo.count(rings));
  EXPECT_EQ(demo.at("hubviews_hub_reads_total"), 2);
  const double lastGood = demo.at("hubviews_last_read_timestamp_seconds");

  // A hub that does not load: down, nothing from it, the last good read kept.
  std::filesystem::remove(hub);
  const auto gone = scrape();
  EXPECT_EQ(gone.at("hubviews_hub_up"), 0);
  EXPECT_EQ(gone.at("hubviews_last_read_timestamp_seconds"), lastGood);
  EXPECT_TRUE(family(gone, "hubviews_sysplex_cf_problem_users").empty());
  EXPECT_TRUE(family(gone, "hubviews_view_up").empty());

  // A failing view, twice: counted each read, the summaries answer.
  dir.write("hub.sql", readFile(sourcePath("tests/e2e/hubs/enqmerge-name-too-long.sql")));
  const std::string failures = "hubviews_view_failures_total{table=\"MENTRENQ\",rc=\"71\"}";
  EXPECT_EQ(scrape().at(failures), 1);
  const auto again = scrape();
  EXPECT_EQ(again.at(failures), 2);
  EXPECT_EQ(again.at("hubviews_view_up{table=\"MENTRENQ\"}"), 0);
  EXPECT_EQ(again.at("hubviews_view_up{table=\"MPLXCF\"}"), 1);
  EXPECT_EQ(again.at("hubviews_hub_up"), 1);
  EXPECT_GT(again.at("hubviews_last_read_timestamp_seconds"), lastGood);
}

TEST(MetricsServe, TheApisTokenAndHostRules) {
  TempDir dir;
  const std::string token = "metrics-token-0123456789";
  Served guarded({"--hub", sourcePath("examples/demo-hub.sql"), "--token-file", dir.write("token", token + "\n")});
  EXPECT_EQ(get(guarded.port(), "/metrics").status, 401);
  EXPECT_EQ(get(guarded.port(), "/metrics", "wrong-token-0123456789").status, 401);
  const Got ok = get(guarded.port(), "/metrics", token);
  EXPECT_EQ(ok.status, 200);
  EXPECT_EQ(samples(ok.body).at("hubviews_hub_up"), 1);

  Served open({"--hub", sourcePath("examples/demo-hub.sql")});
  EXPECT_EQ(get(open.port(), "/metrics", "", "metrics.example.com").status, 403);
  EXPECT_EQ(get(open.port(), "/metrics", "", "localhost").status, 200);
}

}  // namespace
}  // namespace metrics_test
