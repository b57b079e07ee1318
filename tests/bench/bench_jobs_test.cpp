// The benchmark jobs: a baseline is only a fair comparison if it gives the
// answer of the view it stands beside, and a row's size only means something
// if the hub holds what the size names.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "hub/server/server.h"
#include "hub_shapes.h"
#include "jobs.h"
#include "process_run.h"

namespace fs = std::filesystem;
using namespace hub::bench;

namespace {

// A generated hub opened through the data server, for one test.
struct TestHub {
  fs::path file, sqlLog;
  std::unique_ptr<hub::server::Server> server;
  explicit TestHub(const hub::gen::Options& o, bool logSql = false) {
    const std::string stem = std::string("bench_jobs_") + std::to_string(static_cast<long>(getpid())) + "_" +
                             ::testing::UnitTest::GetInstance()->current_test_info()->name();
    file = fs::temp_directory_path() / (stem + ".db");
    writeHub(o, file.string());
    hub::server::Options so;
    if (logSql) so.sqlLogPath = sqlLog = fs::temp_directory_path() / (stem + ".jsonl");
    std::string error;
    server = hub::server::Server::openHub(file.string(), so, &error);
    EXPECT_TRUE(server) << error;
  }
  ~TestHub() {
    server.reset();
    fs::remove(file);
    if (!sqlLog.empty()) fs::remove(sqlLog);
  }

  // Every row, values without trailing blanks joined by '|'; a failed
  // statement fails the test.
  std::vector<std::string> rows(const std::string& sql) {
    std::vector<std::string> out;
    sqlite3* db = server->db();
    sqlite3_stmt* s = nullptr;
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &s, nullptr) != SQLITE_OK) {
      ADD_FAILURE() << sqlite3_errmsg(db) << " in " << sql;
      return out;
    }
    int rc;
    while ((rc = sqlite3_step(s)) == SQLITE_ROW) {
      std::string line;
      for (int i = 0; i < sqlite3_column_count(s); ++i) {
        const unsigned char* t = sqlite3_column_text(s, i);
        std::string v = t ? reinterpret_cast<const char*>(t) : "NULL";
        v.erase(v.find_last_not_of(' ') + 1);
        line += (i ? "|" : "") + v;
      }
      out.push_back(line);
    }
    if (rc != SQLITE_DONE) ADD_FAILURE() << sqlite3_errmsg(db) << " in " << sql;
    sqlite3_finalize(s);
    return out;
  }
  long long number(const std::string& sql) {
    const auto r = rows(sql);
    return r.empty() ? -1 : std::stoll(r.front());
  }
};

std::vector<std::string> sorted(std::vector<std::string> v) {
  std::sort(v.begin(), v.end());
  return v;
}

}  // namespace

// ---------------------------------------------------------------------------
// Each baseline gives its view's answer
// ---------------------------------------------------------------------------

TEST(BenchBaselines, SummaryStatementGivesTheRowsOfMplxcfInTheirOrder) {
  // The generated structures tie on PRBLMUSERS often: the first inserted
  // must win in both.
  TestHub hub(hubOptions(HubSet::PlexHubs, sizesOf(HubSet::PlexHubs).front()));
  ASSERT_TRUE(hub.server);
  const auto view = hub.rows("SELECT * FROM MPLXCF");
  ASSERT_EQ(view.size(), 100u);
  EXPECT_EQ(hub.rows(sql::summaryBaseline()), view);
}

TEST(BenchBaselines, GroupByCountsWhatTheReportCountsWhenThePlexHubsReportEveryTask) {
  // With no resource left to phase II, the report is the MGLBLENQ rows
  // grouped; the view orders by enqplex and arrival, the GROUP BY by key.
  hub::gen::Options o = hubOptions(HubSet::MergeRecords, sizesOf(HubSet::MergeRecords).front());
  o.phase2Share = 0;
  TestHub hub(o);
  ASSERT_TRUE(hub.server);
  const auto report = hub.rows(
      "SELECT ENQPLEX, MAJORNAME, MINORNAME, OWNTASKCT, WAITTASKCT, MAXWAITTM FROM MENTRENQ WHERE REPORT = 'YES'");
  ASSERT_EQ(report.size(), static_cast<std::size_t>(o.enqplexes * o.resources));
  EXPECT_EQ(sorted(hub.rows(sql::reportBaseline())), sorted(report));
}

// ---------------------------------------------------------------------------
// Each hub is the size its row names
// ---------------------------------------------------------------------------

TEST(BenchHubs, MergeHubsHoldTheRecordsTheirSizeNamesUpToTheViewsLimit) {
  for (HubSet set : {HubSet::MergeRecords, HubSet::MergeRecordsPhase2})
    for (int size : sizesOf(set)) {
      SCOPED_TRACE(hubFileName(set, size));
      TestHub hub(hubOptions(set, size));
      ASSERT_TRUE(hub.server);
      // A summary record per report row and a detail record per task it
      // counts, after both phases.
      EXPECT_EQ(hub.number("SELECT count(*) + sum(OWNTASKCT + WAITTASKCT) FROM MENTRENQ WHERE REPORT = 'YES'"), size);
    }
}

TEST(BenchHubs, PhaseTwoAsksEveryOtherSystemAboutEveryResource) {
  const hub::gen::Options o = hubOptions(HubSet::MergeRecordsPhase2, sizesOf(HubSet::MergeRecordsPhase2).front());
  TestHub hub(o, true);
  ASSERT_TRUE(hub.server);
  const long long resources = static_cast<long long>(o.enqplexes) * o.resources;
  EXPECT_EQ(hub.number("SELECT count(*) FROM MGLBLENQ"), resources);  // one task known of each
  ASSERT_EQ(hub.rows(sql::kReport).size(), static_cast<std::size_t>(resources));

  // Phase II names each resource once to every system of its enqplex but
  // the one that reported it.
  std::ifstream log(hub.sqlLog);
  std::ostringstream text;
  text << log.rdbuf();
  const std::string all = text.str(), predicate = "( ENQ_RESRC.MAJOR_NAME = ";
  long long asked = 0;
  for (std::size_t at = all.find(predicate); at != std::string::npos; at = all.find(predicate, at + 1)) ++asked;
  EXPECT_EQ(asked, resources * (o.plexhubsPerEnqplex * o.systems - 1));
}

// ---------------------------------------------------------------------------
// The detail query and the join run on the merge hubs
// ---------------------------------------------------------------------------

TEST(BenchJobs, DetailQueryAndJoinFindEveryTaskOfTheirResources) {
  const hub::gen::Options o = hubOptions(HubSet::MergeRecords, sizesOf(HubSet::MergeRecords).front());
  TestHub hub(o);
  ASSERT_TRUE(hub.server);
  const auto resource = lastResource(hub.file.string());
  ASSERT_TRUE(resource);
  EXPECT_EQ(resource->enqplex, "ENQP0005");
  EXPECT_EQ(hub.rows(sql::detailQuery(*resource)).size(), static_cast<std::size_t>(o.owners + o.waiters));
  EXPECT_EQ(hub.rows(sql::kReportWithDetails).size(),
            static_cast<std::size_t>(o.enqplexes) * o.resources * (o.owners + o.waiters));
}

// ---------------------------------------------------------------------------
// A process that fails is reported, with what it said
// ---------------------------------------------------------------------------

TEST(BenchProcesses, FailureCarriesTheStatusAndTheEndOfStandardError) {
  const ProcessRun ok = runProcess({"sh", "-c", "echo ignored; exit 0"});
  EXPECT_TRUE(ok.ok) << ok.error;
  EXPECT_GT(ok.peakBytes, 0);

  const ProcessRun failed = runProcess({"sh", "-c", "echo the hub is gone >&2; exit 3"});
  EXPECT_FALSE(failed.ok);
  EXPECT_EQ(failed.error, "sh exited with status 3: the hub is gone");

  const ProcessRun missing = runProcess({"/nonexistent/hubsql"});
  EXPECT_FALSE(missing.ok);
  EXPECT_NE(missing.error.find("status 127: cannot run /nonexistent/hubsql"), std::string::npos) << missing.error;
}
