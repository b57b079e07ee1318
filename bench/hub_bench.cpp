// hub_bench - the platform and the views on generated hubs of growing size.
//
//   hub_bench                                  every benchmark
//   hub_bench --benchmark_filter=MergeReport   the MENTRENQ report only
//
// Hubs are generated once per shape into the temporary folder and opened
// through the data server as hubsql opens them; the views are the
// deliverables beside this program.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <filesystem>
#include <map>
#include <memory>
#include <ostream>
#include <streambuf>
#include <string>
#include <system_error>
#include <vector>

#include "generator.h"
#include "hub/server/server.h"
#include "writers.h"

namespace fs = std::filesystem;
using hub::gen::Options;
using hub::server::Predicate;
using hub::server::Server;

namespace {

// The server's log goes nowhere: failures show as benchmark errors.
struct NullBuffer : std::streambuf {
  int overflow(int c) override { return c; }
};
NullBuffer nullBuffer;
std::ostream nullLog(&nullBuffer);

std::int64_t rowsOf(const fs::path& file) {
  sqlite3* db = nullptr;
  std::int64_t rows = 0;
  if (sqlite3_open_v2(file.string().c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK)
    for (const auto& def : hub::gen::tableDefs()) {
      sqlite3_stmt* s = nullptr;
      const std::string sql = std::string("SELECT count(*) FROM ") + def.name;
      if (sqlite3_prepare_v2(db, sql.c_str(), -1, &s, nullptr) == SQLITE_OK && sqlite3_step(s) == SQLITE_ROW)
        rows += sqlite3_column_int64(s, 0);
      sqlite3_finalize(s);
    }
  sqlite3_close(db);
  return rows;
}

fs::path writeHub(const Options& o, const std::string& name) {
  const fs::path path = fs::temp_directory_path() / ("hub_bench_" + name + ".db");
  hub::gen::SqliteHubWriter writer(path.string());
  hub::gen::RowSink* sinks[] = {&writer};
  hub::gen::generate(o, sinks);
  writer.finish();
  return path;
}

// A generated hub opened through the data server, kept for the whole run.
struct OpenHub {
  fs::path file;
  std::unique_ptr<Server> server;
  std::string error;
  ~OpenHub() {
    server.reset();
    std::error_code ec;
    fs::remove(file, ec);
  }
};

OpenHub& hubFor(const Options& o) {
  static std::map<std::string, OpenHub> hubs;
  const std::string key = hub::gen::describe(o);
  auto it = hubs.find(key);
  if (it != hubs.end()) return it->second;
  OpenHub& h = hubs[key];
  h.file = writeHub(o, std::to_string(hubs.size()));
  hub::server::Options so;
  so.log = &nullLog;
  so.callLimit = 100000000;
  h.server = Server::openHub(h.file.string(), so, &h.error);
  return h;
}

// Runs one view query per iteration; rows per second as a counter.
void runView(benchmark::State& state, const Options& o, const char* table, const std::vector<Predicate>& predicates) {
  OpenHub& h = hubFor(o);
  if (!h.server) {
    state.SkipWithError(h.error.c_str());
    return;
  }
  const hub::server::CatalogTable* t = hub::server::findTable(table);
  std::int64_t rows = 0;
  for (auto _ : state) {
    const hub::server::QueryReport r = h.server->runQuery(*t, predicates);
    if (r.failed()) {
      state.SkipWithError(r.error.c_str());
      return;
    }
    rows += static_cast<std::int64_t>(r.rows.size());
    benchmark::DoNotOptimize(r.rows.data());
  }
  state.counters["rows"] = benchmark::Counter(static_cast<double>(rows) / static_cast<double>(state.iterations()));
  state.counters["rows/s"] = benchmark::Counter(static_cast<double>(rows), benchmark::Counter::kIsRate);
}

const std::vector<Predicate> kReport = {{HOST_OP_EQ, "REPORT", "YES"}};

// Four enqplexes of two sysplexes of four systems, MIM managed: phase II
// runs in all of them.
Options mergeHub(int resources, double share = 0.25) {
  Options o;
  o.sysplexes = 8;
  o.enqplexes = 4;
  o.plexhubsPerEnqplex = 2;
  o.systems = 4;
  o.resources = resources;
  o.owners = 1;
  o.waiters = 2;
  o.phase2Share = share;
  o.seed = 42;
  return o;
}

// ---------------------------------------------------------------------------
// The generator
// ---------------------------------------------------------------------------

void BM_GenerateHubFile(benchmark::State& state) {
  Options o = mergeHub(static_cast<int>(state.range(0)));
  o.enqplexes = 8;
  o.sysplexes = 16;
  std::int64_t rows = 0;
  for (auto _ : state) {
    const fs::path file = writeHub(o, "generate");
    state.PauseTiming();
    rows += rowsOf(file);
    fs::remove(file);
    state.ResumeTiming();
  }
  state.counters["rows/s"] = benchmark::Counter(static_cast<double>(rows), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_GenerateHubFile)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

// ---------------------------------------------------------------------------
// The platform
// ---------------------------------------------------------------------------

// Opens the hub again and again; the measure of the two hub-opening benchmarks.
void openRepeatedly(benchmark::State& state, const fs::path& file) {
  hub::server::Options so;
  so.log = &nullLog;
  for (auto _ : state) {
    std::string error;
    auto server = Server::openHub(file.string(), so, &error);
    if (!server) {
      state.SkipWithError(error.c_str());
      return;
    }
    benchmark::DoNotOptimize(server.get());
  }
}

// Opening a hub file: schema check and the registration of the view tables.
void BM_OpenHubFile(benchmark::State& state) {
  const fs::path file = hubFor(mergeHub(static_cast<int>(state.range(0)))).file;
  openRepeatedly(state, file);
}
BENCHMARK(BM_OpenHubFile)->Arg(100)->Arg(1000)->Unit(benchmark::kMicrosecond);

// Loading a .sql hub script into a fresh in-memory hub.
void BM_OpenHubScript(benchmark::State& state) {
  Options o = mergeHub(static_cast<int>(state.range(0)));
  const fs::path file = fs::temp_directory_path() / "hub_bench_script.sql";
  {
    std::FILE* f = std::fopen(file.string().c_str(), "wb");
    hub::gen::SqlScriptWriter writer(f, "Generated by " + hub::gen::describe(o));
    hub::gen::RowSink* sinks[] = {&writer};
    hub::gen::generate(o, sinks);
    std::fclose(f);
  }
  openRepeatedly(state, file);
  fs::remove(file);
}
BENCHMARK(BM_OpenHubScript)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond);

// ---------------------------------------------------------------------------
// The summary views over many PlexHubs
// ---------------------------------------------------------------------------

Options summaryHub(int plexhubs) {
  Options o;
  o.sysplexes = plexhubs;
  o.enqplexes = plexhubs;  // the summary views have no enqplex limit
  o.systems = 2;
  o.resources = 4;
  o.seed = 42;
  return o;
}

void BM_SummaryView(benchmark::State& state, const char* table) {
  runView(state, summaryHub(static_cast<int>(state.range(0))), table, {});
}
BENCHMARK_CAPTURE(BM_SummaryView, MPLXCF, "MPLXCF")->RangeMultiplier(8)->Range(8, 512)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_SummaryView, MPLXENQ, "MPLXENQ")->RangeMultiplier(8)->Range(8, 512)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_SummaryView, MPLXWLM, "MPLXWLM")->RangeMultiplier(8)->Range(8, 512)->Unit(benchmark::kMillisecond);

// ---------------------------------------------------------------------------
// The merge view
// ---------------------------------------------------------------------------

// A report query: both phases over every enqplex, then one row per resource.
void BM_MergeReport(benchmark::State& state) {
  runView(state, mergeHub(static_cast<int>(state.range(0))), "MENTRENQ", kReport);
}
BENCHMARK(BM_MergeReport)->Arg(25)->Arg(100)->Arg(400)->Unit(benchmark::kMillisecond);

// Phase II's share of the work: the same hub with no, half or every resource
// left for the systems to complete.
void BM_MergeReportPhase2Share(benchmark::State& state) {
  runView(state, mergeHub(400, static_cast<double>(state.range(0)) / 100.0), "MENTRENQ", kReport);
}
BENCHMARK(BM_MergeReportPhase2Share)->Arg(0)->Arg(50)->Arg(100)->Unit(benchmark::kMillisecond);

// A detail query on the last resource of the last enqplex.
void BM_MergeDetail(benchmark::State& state) {
  const Options o = mergeHub(static_cast<int>(state.range(0)));
  OpenHub& h = hubFor(o);
  if (!h.server) {
    state.SkipWithError(h.error.c_str());
    return;
  }
  sqlite3_stmt* s = nullptr;
  std::vector<Predicate> detail;
  if (sqlite3_prepare_v2(h.server->db(),
                         "SELECT m.MAJORNAME, m.MINORNAME, substr(x.ENQPLEX, 1, instr(x.ENQPLEX || '.', '.') - 1) "
                         "FROM MGLBLENQ m JOIN MXCFSYS x ON x.SYS_NAME = m.SYSNAME ORDER BY m.rowid DESC LIMIT 1",
                         -1, &s, nullptr) == SQLITE_OK &&
      sqlite3_step(s) == SQLITE_ROW) {
    auto text = [&](int i) { return std::string(reinterpret_cast<const char*>(sqlite3_column_text(s, i))); };
    detail = {{HOST_OP_EQ, "MAJORNAME", text(0)}, {HOST_OP_EQ, "MINORNAME", text(1)}, {HOST_OP_EQ, "ENQPLEX", text(2)}};
  }
  sqlite3_finalize(s);
  if (detail.empty()) {
    state.SkipWithError("no contended resource in the hub");
    return;
  }
  runView(state, o, "MENTRENQ", detail);
}
BENCHMARK(BM_MergeDetail)->Arg(25)->Arg(100)->Arg(400)->Unit(benchmark::kMillisecond);

// The whole road through SQL: the virtual table, the view, the rows back.
void BM_SqlReportQuery(benchmark::State& state) {
  OpenHub& h = hubFor(mergeHub(static_cast<int>(state.range(0))));
  if (!h.server) {
    state.SkipWithError(h.error.c_str());
    return;
  }
  sqlite3_stmt* s = nullptr;
  if (sqlite3_prepare_v2(h.server->db(), "SELECT MAJORNAME, MINORNAME, OWNTASKCT FROM MENTRENQ WHERE REPORT = 'YES'",
                         -1, &s, nullptr) != SQLITE_OK) {
    state.SkipWithError(sqlite3_errmsg(h.server->db()));
    return;
  }
  std::int64_t rows = 0;
  for (auto _ : state) {
    int rc;
    while ((rc = sqlite3_step(s)) == SQLITE_ROW) ++rows;
    sqlite3_reset(s);
    if (rc != SQLITE_DONE) {
      state.SkipWithError(sqlite3_errmsg(h.server->db()));
      break;
    }
  }
  sqlite3_finalize(s);
  state.counters["rows/s"] = benchmark::Counter(static_cast<double>(rows), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_SqlReportQuery)->Arg(25)->Arg(400)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
