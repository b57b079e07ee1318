// The history's routes of hubsql --serve --history: a recorded snapshot's
// summaries and graph are what the live routes answered over the same hub,
// and an earlier snapshot answers as it was.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>

#include "served.h"

namespace web_test {
namespace {

using nlohmann::json;

// The rows without the columns a snapshot adds in front (SNAPSHOT, TAKEN,
// STORED, SEQ).
json liveColumns(const json& table) {
  json rows = json::array();
  for (const json& r : table["rows"]) rows.push_back(json(r.begin() + 4, r.end()));
  return rows;
}

TEST(HistoryRoutes, ASnapshotAnswersAsTheLiveRoutesDidOverItsHub) {
  TempDir dir;
  const std::string history = dir.path("h.db");
  const char* const hubs[] = {"examples/demo-hub.sql", "examples/deadlock-hub.sql"};
  for (int i = 0; i < 2; ++i) {
    Outcome o = runHubsql({"--record", "--snapshots", "1", "--hub", sourcePath(hubs[i]), "--history", history},
                          {"HUBSQL_HISTORY_CLOCK=" + std::to_string(1800000000 + 60 * i)});
    ASSERT_EQ(o.rc, 0) << o.err;
  }
  Served served({"--hub", sourcePath(hubs[1]), "--history", history});
  const Reply live = get(served.port(), "/api/overview"), latest = get(served.port(), "/api/history/overview");
  ASSERT_EQ(live.status, 200) << live.text;
  ASSERT_EQ(latest.status, 200) << latest.text;
  for (const char* table : {"MPLXCF", "MPLXGRS", "MPLXENQ", "MPLXDAS", "MPLXXCF", "MPLXWLM"}) {
    SCOPED_TRACE(table);
    ASSERT_TRUE(latest.body["tables"][table].is_object()) << latest.text;
    EXPECT_EQ(liveColumns(latest.body["tables"][table]), live.body["tables"][table]["rows"]);
  }
  // The first snapshot is the demo hub's, not the hub served now.
  const Reply first = get(served.port(), "/api/history/overview?snapshot=1");
  ASSERT_EQ(first.status, 200) << first.text;
  const json enq = liveColumns(first.body["tables"]["MPLXENQ"]);
  EXPECT_FALSE(enq.empty());
  EXPECT_NE(enq, live.body["tables"]["MPLXENQ"]["rows"]);

  const Reply graph = get(served.port(), "/api/graph"), recorded = get(served.port(), "/api/history/graph?snapshot=2");
  ASSERT_EQ(recorded.status, 200) << recorded.text;
  EXPECT_EQ(recorded.body["deadlocks"], graph.body["deadlocks"]);
  EXPECT_EQ(recorded.body["edges"].size(), graph.body["edges"].size());
  EXPECT_FALSE(recorded.body["edges"].empty());
  EXPECT_EQ(served.stop(), 0);
}

}  // namespace
}  // namespace web_test
