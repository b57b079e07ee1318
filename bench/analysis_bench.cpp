// analysis_bench - the contention analysis next to the MENTRENQ report, on
// the largest hub the merge view accepts.
//
//   analysis_bench                                   every benchmark
//   analysis_bench --benchmark_filter=AnalysisTable  the three tables only
//
// The hub: 8 enqplexes (the merge view's limit) of two sysplexes each, 312
// resources per enqplex with one owner and two waiters: 9,984 merge records
// of the 10,000 a report query may hold.  An analysis statement runs the
// report and then one detail query per resource (2,496 of them), so its cost
// is the view's.  The analysis itself is measured apart on the rows it read,
// and on long chains and rings built in memory.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <ostream>
#include <streambuf>
#include <string>
#include <system_error>

#include "generator.h"
#include "hub/analysis/analysis.h"
#include "hub/server/server.h"
#include "writers.h"

namespace fs = std::filesystem;
using hub::server::Analysis;
using hub::server::Contention;
using hub::server::Server;

namespace {

struct NullBuffer : std::streambuf {
  int overflow(int c) override { return c; }
};
NullBuffer nullBuffer;
std::ostream nullStream(&nullBuffer);

hub::gen::Options largestHub() {
  hub::gen::Options o;
  o.sysplexes = 16;
  o.enqplexes = 8;
  o.plexhubsPerEnqplex = 2;
  o.systems = 4;
  o.resources = 312;
  o.owners = 1;
  o.waiters = 2;
  o.seed = 42;
  return o;
}

// The hub, generated once into the temporary folder and opened as hubsql
// opens a hub file.
struct BenchHub {
  fs::path file = fs::temp_directory_path() / "analysis_bench_hub.db";
  std::unique_ptr<Server> server;
  std::string error;
  BenchHub() {
    const hub::gen::Options o = largestHub();
    if (!hub::gen::validate(o).warnings.empty()) {
      error = "the generated hub is beyond a limit of the merge view";
      return;
    }
    {
      hub::gen::SqliteHubWriter writer(file.string());
      hub::gen::RowSink* sinks[] = {&writer};
      hub::gen::generate(o, sinks);
      writer.finish();
    }
    hub::server::Options so;
    so.log = &nullStream;
    so.callLimit = 100000000;
    server = Server::openHub(file.string(), so, &error);
  }
  ~BenchHub() {
    server.reset();
    std::error_code ec;
    fs::remove(file, ec);
  }
};

BenchHub& benchHub() {
  static BenchHub hub;
  return hub;
}

// Steps `sql` to its end once per iteration, reading every column.
void runStatement(benchmark::State& state, const char* sql) {
  BenchHub& h = benchHub();
  if (!h.server) {
    state.SkipWithError(h.error.c_str());
    return;
  }
  sqlite3* db = h.server->db();
  sqlite3_stmt* s = nullptr;
  if (sqlite3_prepare_v2(db, sql, -1, &s, nullptr) != SQLITE_OK) {
    state.SkipWithError(sqlite3_errmsg(db));
    return;
  }
  int64_t rows = 0;
  for (auto _ : state) {
    int rc;
    while ((rc = sqlite3_step(s)) == SQLITE_ROW) {
      for (int i = 0; i < sqlite3_column_count(s); ++i) benchmark::DoNotOptimize(sqlite3_column_text(s, i));
      ++rows;
    }
    sqlite3_reset(s);
    if (rc != SQLITE_DONE) {
      state.SkipWithError(sqlite3_errmsg(db));
      break;
    }
  }
  sqlite3_finalize(s);
  state.counters["rows"] = benchmark::Counter(static_cast<double>(rows) / static_cast<double>(state.iterations()));
}

// The report query alone: one run of the merge view.
void BM_ReportQuery(benchmark::State& state) { runStatement(state, "SELECT * FROM MENTRENQ WHERE REPORT = 'YES'"); }
BENCHMARK(BM_ReportQuery)->Unit(benchmark::kMillisecond);

// The report joined with its detail rows, as a user would write it: what
// every analysis statement reads.
void BM_ReportJoinedWithDetails(benchmark::State& state) {
  runStatement(state,
               "SELECT d.* FROM MENTRENQ r JOIN MENTRENQ d ON d.MAJORNAME = r.MAJORNAME AND "
               "d.MINORNAME = r.MINORNAME AND d.ENQPLEX = r.ENQPLEX WHERE r.REPORT = 'YES'");
}
BENCHMARK(BM_ReportJoinedWithDetails)->Unit(benchmark::kMillisecond);

void BM_AnalysisTable(benchmark::State& state, const char* sql) { runStatement(state, sql); }
BENCHMARK_CAPTURE(BM_AnalysisTable, ENQWAITERS, "SELECT * FROM ENQWAITERS")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_AnalysisTable, ENQBLOCKERS, "SELECT * FROM ENQBLOCKERS")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_AnalysisTable, ENQCHAINS, "SELECT * FROM ENQCHAINS")->Unit(benchmark::kMillisecond);
// The three in one statement share one reading of the view tables.
BENCHMARK_CAPTURE(BM_AnalysisTable, AllThree,
                  "SELECT (SELECT COUNT(*) FROM ENQWAITERS), (SELECT COUNT(*) FROM ENQBLOCKERS), "
                  "(SELECT COUNT(*) FROM ENQCHAINS)")
    ->Unit(benchmark::kMillisecond);

// The analysis of the rows read once: what it adds to reading them.
void BM_AnalyseRowsRead(benchmark::State& state) {
  BenchHub& h = benchHub();
  Contention c;
  std::string error;
  if (!h.server || !hub::server::readContention(h.server->db(), &c, &error)) {
    state.SkipWithError(h.server ? error.c_str() : h.error.c_str());
    return;
  }
  for (auto _ : state) {
    Analysis a = hub::server::analyseContention(c);
    benchmark::DoNotOptimize(a.chains.data());
  }
  state.counters["rows"] = static_cast<double>(c.rows.size());
}
BENCHMARK(BM_AnalyseRowsRead)->Unit(benchmark::kMillisecond);

// A chain (or a ring) of n links in one enqplex, as the merge view would
// hand it: task i holds resource i and waits for resource i + 1.  3,333
// links are the most 10,000 merge records hold.
Contention chainOf(int n, bool ring) {
  Contention c;
  for (int i = 0; i < n; ++i) {
    hub::server::EnqResource res;
    res.enqplex = "PLEXA";
    res.major = "SYSDSN";
    res.minor = "R" + std::to_string(i);
    c.resources.push_back(res);
  }
  auto add = [&](int resource, int task, bool holder, int64_t wait) {
    hub::server::EnqTaskRow row;
    row.resource = resource;
    row.jobname = "J" + std::to_string(task);
    row.sysname = "SYSA";
    row.asid = task;
    row.waittime = wait;
    row.trueowner = holder ? 128 : 64;
    auto& res = c.resources[static_cast<size_t>(resource)];
    const int index = static_cast<int>(c.rows.size());
    (holder ? res.holders : res.waiters).push_back(index);
    if (holder) res.topBlocker = index;
    res.longestWait = std::max(res.longestWait, wait);
    c.rows.push_back(row);
  };
  for (int i = 0; i < n; ++i) {
    add(i, i, true, 0);
    if (i + 1 < n)
      add(i + 1, i, false, i + 1);
    else if (ring)
      add(0, i, false, i + 1);
  }
  return c;
}

// ENQCHAINS of a long chain or ring, PATH of every row included (a PATH is
// as long as its depth, so the chain's PATHs grow with the square of it).
void BM_LongChain(benchmark::State& state) {
  const Contention c = chainOf(static_cast<int>(state.range(0)), state.range(1) != 0);
  size_t bytes = 0;
  for (auto _ : state) {
    Analysis a = hub::server::analyseContention(c);
    for (size_t r = 0; r < a.chains.size(); ++r) bytes += hub::server::chainPath(a, static_cast<int>(r)).size();
    benchmark::DoNotOptimize(bytes);
  }
}
BENCHMARK(BM_LongChain)
    ->ArgNames({"links", "ring"})
    ->ArgsProduct({{1000, 3333}, {0, 1}})
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
