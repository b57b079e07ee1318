// Generated hubs through the data server and the real views: what the
// generator promises the views will find.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "generator.h"
#include "hub/server/server.h"
#include "writers.h"

namespace fs = std::filesystem;
using hub::gen::Options;

namespace {

std::string field(const std::vector<unsigned char>& row, const hub::server::CatalogTable& t, const char* name) {
  for (const auto& c : t.columns)
    if (std::strcmp(c.name, name) == 0) {
      std::string s(reinterpret_cast<const char*>(row.data()) + c.offset, c.width);
      return s.substr(0, s.find_last_not_of(' ') + 1);
    }
  ADD_FAILURE() << "no column " << name;
  return {};
}

std::int32_t number(const std::vector<unsigned char>& row, const hub::server::CatalogTable& t, const char* name) {
  for (const auto& c : t.columns)
    if (std::strcmp(c.name, name) == 0) {
      std::int32_t v;
      std::memcpy(&v, row.data() + c.offset, sizeof v);
      return v;
    }
  ADD_FAILURE() << "no column " << name;
  return 0;
}

struct GeneratedHub {
  fs::path file;
  std::unique_ptr<hub::server::Server> server;
  explicit GeneratedHub(const Options& o) {
    file = fs::temp_directory_path() / (std::string("hubgen_views_") + std::to_string(static_cast<long>(getpid())) +
                                        "_" + ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".db");
    hub::gen::SqliteHubWriter writer(file.string());
    hub::gen::RowSink* sinks[] = {&writer};
    hub::gen::generate(o, sinks);
    writer.finish();
    std::string error;
    server = hub::server::Server::openHub(file.string(), {}, &error);
    EXPECT_TRUE(server) << error;
  }
  ~GeneratedHub() {
    server.reset();
    fs::remove(file);
  }
};

}  // namespace

TEST(HubgenViews, MergeFindsEveryOwnerAndWaiterAfterPhaseTwo) {
  Options o;
  o.sysplexes = 5;  // enqplexes of 3 and 2 sysplexes, both MIM managed
  o.enqplexes = 2;
  o.systems = 3;
  o.resources = 30;
  o.owners = 2;
  o.waiters = 3;
  o.phase2Share = 0.5;
  o.seed = 21;
  GeneratedHub hub(o);
  ASSERT_TRUE(hub.server);
  const auto* t = hub::server::findTable("MENTRENQ");
  ASSERT_NE(t, nullptr);

  const auto report = hub.server->runQuery(*t, {{HOST_OP_EQ, "REPORT", "YES"}});
  ASSERT_FALSE(report.failed()) << report.error;
  ASSERT_EQ(report.rows.size(), static_cast<std::size_t>(o.enqplexes * o.resources));
  std::map<std::string, int> perEnqplex;
  for (const auto& row : report.rows) {
    ++perEnqplex[field(row, *t, "ENQPLEX")];
    EXPECT_EQ(number(row, *t, "OWNTASKCT"), o.owners) << field(row, *t, "MINORNAME");
    EXPECT_EQ(number(row, *t, "WAITTASKCT"), o.waiters) << field(row, *t, "MINORNAME");
  }
  EXPECT_EQ(perEnqplex, (std::map<std::string, int>{{"ENQP0001", 30}, {"ENQP0002", 30}}));

  // A detail query on a resource the PlexHubs knew by one task only.
  const std::vector<unsigned char>& last = report.rows.back();
  const auto detail = hub.server->runQuery(*t, {{HOST_OP_EQ, "MAJORNAME", field(last, *t, "MAJORNAME")},
                                                {HOST_OP_EQ, "MINORNAME", field(last, *t, "MINORNAME")},
                                                {HOST_OP_EQ, "ENQPLEX", field(last, *t, "ENQPLEX")}});
  ASSERT_FALSE(detail.failed()) << detail.error;
  EXPECT_EQ(detail.rows.size(), static_cast<std::size_t>(o.owners + o.waiters));
}

TEST(HubgenViews, SummaryViewsAnswerForEveryOnlinePlexHub) {
  Options o;
  o.sysplexes = 12;
  o.enqplexes = 12;  // beyond the merge view's limit: the summary views have none
  o.offlinePlexhubs = 3;
  o.seed = 4;
  GeneratedHub hub(o);
  ASSERT_TRUE(hub.server);
  for (const char* name : {"MPLXCF", "MPLXGRS", "MPLXENQ", "MPLXDAS", "MPLXXCF", "MPLXWLM"}) {
    const auto* t = hub::server::findTable(name);
    ASSERT_NE(t, nullptr) << name;
    const auto r = hub.server->runQuery(*t, {});
    ASSERT_FALSE(r.failed()) << r.error;
    ASSERT_EQ(r.rows.size(), 12u) << name;
    EXPECT_EQ(field(r.rows.front(), *t, "PLXNAME"), "PLX00001") << name;
    EXPECT_EQ(field(r.rows.back(), *t, "THRUNODE"), "PLX00012:GATEWAY") << name;
  }
}
