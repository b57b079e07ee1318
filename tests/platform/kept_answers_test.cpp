// The statements the views send within one user statement: each distinct
// one (text, node, bound values) goes to the hub's database once, or twice
// when it is sent again, the rest are answered from the rows kept, up to a
// bound in bytes; rows and the SQL log stay as they were.  An answer read
// only in part is not kept.
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "support.h"

namespace platform_test {
namespace {

const char* const kJoin =
    "SELECT r.ENQPLEX, r.MINORNAME, d.* FROM MENTRENQ r JOIN MENTRENQ d ON d.MAJORNAME = r.MAJORNAME AND "
    "d.MINORNAME = r.MINORNAME AND d.ENQPLEX = r.ENQPLEX WHERE r.REPORT = 'YES'";

// What one run of the join gave, and what the hub's database was asked.
struct JoinRun {
  std::string rows, sqlLog;
  int asked = 0;                      // runs of the views' statements on the database
  std::map<std::string, int> logged;  // the statements the views sent, by how often
  int sent = 0;
};

JoinRun runJoin(const TempDir& dir, size_t keptBytes) {
  Options options;
  options.viewsDir = std::filesystem::path(HUBSQL_PATH).parent_path().string();
  options.messageLimit = 0;
  options.keptAnswerBytes = keptBytes;
  options.sqlLogPath = dir.path("sql-" + std::to_string(keptBytes) + ".log");
  std::string err;
  auto server = Server::openHub(HUB_SOURCE_DIR "/examples/demo-hub.sql", options, &err);
  EXPECT_TRUE(server) << err;
  JoinRun run;
  if (!server) return run;
  // Every statement of the views that starts on the connection (SQLite
  // shows one run inside the user's as a comment), the node check's aside.
  sqlite3_trace_v2(
      server->db(), SQLITE_TRACE_STMT,
      [](unsigned, void* out, void*, void* sql) {
        std::string text = static_cast<const char*>(sql);
        if (text.rfind("-- SELECT t1.", 0) == 0) ++static_cast<JoinRun*>(out)->asked;
        return 0;
      },
      &run);
  char* msg = nullptr;
  EXPECT_EQ(sqlite3_exec(
                server->db(), kJoin,
                [](void* out, int n, char** v, char**) {
                  for (int i = 0; i < n; ++i) *static_cast<std::string*>(out) += std::string(v[i] ? v[i] : "-") + "|";
                  *static_cast<std::string*>(out) += "\n";
                  return 0;
                },
                &run.rows, &msg),
            SQLITE_OK)
      << (msg ? msg : "");
  sqlite3_free(msg);
  server.reset();
  std::ifstream in(options.sqlLogPath);
  for (std::string line; std::getline(in, line); ++run.sent) {
    run.sqlLog += line + "\n";
    ++run.logged[line];
  }
  return run;
}

TEST(KeptAnswers, TheReportJoinedWithItsDetailAsksEachDistinctStatementOnceWithinTheBound) {
  TempDir dir;
  const JoinRun none = runJoin(dir, 0);
  ASSERT_GT(none.rows.size(), 0u);
  // Nothing kept: every statement the views send runs, many of them again.
  EXPECT_EQ(none.asked, none.sent);
  EXPECT_LT(none.logged.size(), static_cast<size_t>(none.sent)) << "the hub has no repeated statements";
  // Within the bound a statement runs once, or twice when it is sent again
  // (its second answer is kept); past a small bound, some run more often.
  int onceOrTwice = 0;
  for (const auto& [text, times] : none.logged) onceOrTwice += times > 1 ? 2 : 1;
  for (size_t bound : {size_t{4096}, Options().keptAnswerBytes}) {
    SCOPED_TRACE(bound);
    const JoinRun kept = runJoin(dir, bound);
    EXPECT_EQ(kept.rows, none.rows);
    EXPECT_EQ(kept.sqlLog, none.sqlLog) << "the log lists every statement the views sent";
    if (bound == Options().keptAnswerBytes)
      EXPECT_EQ(kept.asked, onceOrTwice);
    else
      EXPECT_GT(kept.asked, onceOrTwice);
    EXPECT_LT(kept.asked, none.asked);
  }
}

// Reads MSRVCLS at PLEXA:GATEWAY (two rows), `most` rows of it at most.
int readRows(const HostHandle& path, int most) {
  Statement s;
  EXPECT_EQ(openStatement(path, "SELECT MSRVCLS.CLSNAME FROM RZ4.MSRVCLS AT (\"PLEXA:GATEWAY\");", &s), 0);
  int rows = 0;
  while (rows < most && host_fetch_row(&s.cursor, s.output) == 0) ++rows;
  host_close_request(&s.request);
  host_drop(&s.request);
  host_drop(&s.plan);
  return rows;
}

TEST(KeptAnswers, AnAnswerItsViewStoppedReadingIsAskedForAgainAndOnlyAWholeOneIsKept) {
  TempDir dir;
  auto server = openServer(dir);
  auto runsOfStatement = [&] {
    int runs = 0;
    for (sqlite3_stmt* s = sqlite3_next_stmt(server->db(), nullptr); s; s = sqlite3_next_stmt(server->db(), s))
      if (std::string(sqlite3_sql(s)).find("MSRVCLS") != std::string::npos)
        runs += sqlite3_stmt_status(s, SQLITE_STMTSTATUS_RUN, 0);
    return runs;
  };
  std::vector<int> rows;
  // Five view queries of one user statement: the second reads one row and
  // stops, so the third runs the statement again; the fourth and fifth are
  // answered from what the third kept.
  server->beginStatement();
  for (int most : {9, 1, 9, 9, 1})
    runInCreate(*server, "MPLXXCF", [&](uint32_t, HostObject*) {
      HostHandle path = makePath();
      rows.push_back(readRows(path, most));
      host_drop(&path);
    });
  server->endStatement();
  EXPECT_EQ(rows, (std::vector<int>{2, 1, 2, 2, 1}));
  EXPECT_EQ(runsOfStatement(), 3);
  // The next user statement asks the database again.
  runInCreate(*server, "MPLXXCF", [&](uint32_t, HostObject*) {
    HostHandle path = makePath();
    rows.push_back(readRows(path, 9));
    host_drop(&path);
  });
  EXPECT_EQ(rows.back(), 2);
  EXPECT_EQ(runsOfStatement(), 4);
}

}  // namespace
}  // namespace platform_test
