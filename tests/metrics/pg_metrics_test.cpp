// The metrics of a hub in PostgreSQL: the same series and values as the
// same hub read from its script, and a hub that cannot be reached is down.
#include <gtest/gtest.h>

#include "pg_support.h"
#include "run.h"
#include "scrape.h"

namespace metrics_test {
namespace {

// The families that change from read to read.
bool moving(const std::string& series) {
  for (const char* name : {"hubviews_last_read_timestamp_seconds", "hubviews_view_query_duration_seconds",
                           "hubviews_cache_age_seconds", "hubviews_scrape_duration_seconds"})
    if (series.rfind(name, 0) == 0) return true;
  return false;
}

std::map<std::string, double> steady(const std::string& text) {
  std::map<std::string, double> out;
  for (const auto& [series, value] : samples(text))
    if (!moving(series)) out.emplace(series, value);
  return out;
}

TEST(MetricsPg, APostgresHubGivesTheSameSeriesAsItsScript) {
  if (hub::pgtest::cluster().empty()) GTEST_SKIP() << "no PostgreSQL cluster (HUB_PG_A)";
  for (const char* script : {"examples/deadlock-hub.sql", "examples/demo-hub.sql"}) {
    hub::pgtest::Database db;  // a database of its own for each hub
    ASSERT_TRUE(db.ok());
    const std::string hub = std::string(HUB_SOURCE_DIR) + "/" + script;
    const auto init = cli_test::hubsql({"--init-hub", db.conninfo(), "--hub", hub});
    ASSERT_EQ(init.rc, 0) << init.err;
    const auto fromPg = cli_test::hubsql({"--hub", db.conninfo(), "--metrics"});
    ASSERT_EQ(fromPg.rc, 0) << fromPg.err;
    const auto fromScript = cli_test::hubsql({"--hub", hub, "--metrics"});
    EXPECT_EQ(steady(fromPg.out), steady(fromScript.out)) << script;
    EXPECT_EQ(samples(fromPg.out).at("hubviews_hub_up"), 1);
  }
  const auto unreachable = cli_test::hubsql(
      {"--connect-timeout", "2", "--hub", "host=127.0.0.1 port=1 dbname=nohub connect_timeout=2", "--metrics"});
  EXPECT_EQ(unreachable.rc, 1);
  EXPECT_EQ(samples(unreachable.out).at("hubviews_hub_up"), 0);
}

}  // namespace
}  // namespace metrics_test
