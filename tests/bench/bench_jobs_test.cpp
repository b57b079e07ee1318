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

#include "answers.h"
#include "hub/server/server.h"
#include "hub_shapes.h"
#include "jobs.h"
#include "process_run.h"
#include "support/files.h"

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
    std::string error;
    if (!answerRows(server->db(), sql, &out, &error)) ADD_FAILURE() << error << " in " << sql;
    return out;
  }
  long long number(const std::string& sql) {
    const auto r = rows(sql);
    return r.empty() ? -1 : std::stoll(r.front());
  }
};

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

TEST(BenchBaselines, GroupByCountsWhatTheReportCountsWhateverPhaseTwoAdds) {
  // No resource left to phase II, the benchmark's quarter, and every one.
  for (double share : {0.0, 0.25, 1.0}) {
    SCOPED_TRACE(share);
    hub::gen::Options o = hubOptions(HubSet::MergeRecords, sizesOf(HubSet::MergeRecords).front());
    o.phase2Share = share;
    TestHub hub(o);
    ASSERT_TRUE(hub.server);
    const auto report = hub.rows(sql::kReportCounts);
    ASSERT_EQ(report.size(), static_cast<std::size_t>(o.enqplexes * o.resources));
    // The view orders by enqplex and arrival, the GROUP BY by key.
    EXPECT_EQ(answerDifference(report, hub.rows(sql::reportBaseline()), false), "");
    // Phase II's tasks are counted: with every resource known to the
    // PlexHubs by one task, the MGLBLENQ rows alone fall short.
    if (share > 0) {
      EXPECT_LT(hub.number("SELECT count(*) FROM MGLBLENQ"),
                hub.number("SELECT sum(OWNTASKCT + WAITTASKCT) FROM MENTRENQ WHERE REPORT = 'YES'"));
    }
  }
}

TEST(BenchBaselines, AnswersThatDifferAreToldWhere) {
  const std::vector<std::string> view = {"A|1", "B|2"};
  EXPECT_EQ(answerDifference(view, {"B|2", "A|1"}, false), "");
  EXPECT_EQ(answerDifference(view, {"B|2", "A|1"}, true), "row 1 'A|1', the baseline 'B|2'");
  EXPECT_EQ(answerDifference(view, {"A|1"}, false), "2 rows, the baseline 1");
  EXPECT_EQ(answerDifference(view, {"A|1", "B|3"}, false), "row 2 'B|2', the baseline 'B|3'");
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
  const std::string all = test_support::readFile(hub.sqlLog.string()), predicate = "( ENQ_RESRC.MAJOR_NAME = ";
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

// A child forked from a large process starts with its pages: measured
// through hub_exec_peak, a small program's run shows its own peak.
TEST(BenchProcesses, PeakMemoryIsTheChildsOwnThroughTheExecingProgram) {
  const std::string via = execPeakProgram();
  ASSERT_FALSE(via.empty()) << "hub_exec_peak beside the test";
  const std::size_t big = 96u << 20;
  std::vector<char> ballast(big, 1);  // resident in this process
  const ProcessRun direct = runProcess({"true"});
  const ProcessRun through = runProcess({"true"}, via);
  ASSERT_TRUE(direct.ok) << direct.error;
  ASSERT_TRUE(through.ok) << through.error;
  EXPECT_GE(direct.peakBytes, static_cast<std::int64_t>(big)) << "forked straight from this process";
  EXPECT_GT(through.peakBytes, 0);
  EXPECT_LT(through.peakBytes, 16 << 20);
  EXPECT_EQ(ballast[big / 2], 1);

  const ProcessRun failed = runProcess({"sh", "-c", "echo no hub >&2; exit 4"}, via);
  EXPECT_FALSE(failed.ok);
  EXPECT_EQ(failed.error, "sh exited with status 4: no hub");
}
