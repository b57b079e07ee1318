// in_process.cpp - the in-process sides of the jobs as Google Benchmark runs.
#include "in_process.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <iostream>
#include <memory>
#include <ostream>
#include <streambuf>

#include "hub/server/server.h"

namespace hub::bench {

namespace {

// The server's log goes nowhere: a failed statement carries its message.
struct NullBuffer : std::streambuf {
  int overflow(int c) override { return c; }
};

// A hub opened both ways, for the whole of the in-process runs.
struct OpenHub {
  std::unique_ptr<hub::server::Server> server;
  sqlite3* plain = nullptr;
  std::string error;
  ~OpenHub() {
    server.reset();
    sqlite3_close(plain);
  }
};

class Connections {
 public:
  // The connection `engine` runs on for `file`; null and `error` when the
  // hub cannot be opened.
  sqlite3* get(const std::string& file, Engine engine, std::string* error) {
    OpenHub& h = hubs_[file];
    if (engine == Engine::ServerInProcess) {
      if (!h.server && h.error.empty()) {
        hub::server::Options o;
        o.log = &log_;
        h.server = hub::server::Server::openHub(file, o, &h.error);
        // Every deliverable loaded now rather than in a timed iteration.
        for (const auto& t : hub::server::catalog())
          if (h.server && !h.server->deliverable(t.unit, &h.error)) h.server.reset();
      }
      *error = h.error;
      return h.server ? h.server->db() : nullptr;
    }
    if (!h.plain && sqlite3_open_v2(file.c_str(), &h.plain, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
      *error = "cannot open " + file + ": " + sqlite3_errmsg(h.plain);
      sqlite3_close(h.plain);
      h.plain = nullptr;
    }
    return h.plain;
  }

 private:
  NullBuffer null_;
  std::ostream log_{&null_};
  std::map<std::string, OpenHub> hubs_;
};

// Prepares, steps to the end reading every column as text, finalizes.
// Empty, or SQLite's message.
std::string stepAll(sqlite3* db, const std::string& text) {
  sqlite3_stmt* s = nullptr;
  if (sqlite3_prepare_v2(db, text.c_str(), -1, &s, nullptr) != SQLITE_OK) return sqlite3_errmsg(db);
  const int columns = sqlite3_column_count(s);
  int rc;
  while ((rc = sqlite3_step(s)) == SQLITE_ROW)
    for (int i = 0; i < columns; ++i) benchmark::DoNotOptimize(sqlite3_column_text(s, i));
  std::string error = rc == SQLITE_DONE ? "" : sqlite3_errmsg(db);
  sqlite3_finalize(s);
  return error;
}

// Collects every repetition of every run into the results, quietly.
class Collector : public benchmark::BenchmarkReporter {
 public:
  Collector(const std::map<std::string, std::string>& keyOfName, Results& results)
      : keyOfName_(keyOfName), results_(results) {}
  bool ReportContext(const Context&) override { return true; }
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& r : runs) {
      if (r.repetition_index <= 0) std::cerr << "hub_compare: " << r.run_name.function_name << '\n';
      if (r.run_type != Run::RT_Iteration) continue;
      auto key = keyOfName_.find(r.run_name.function_name);
      if (key == keyOfName_.end()) continue;
      Measured& m = results_[key->second];
      if (r.error_occurred) {
        if (m.error.empty()) m.error = r.error_message;
        continue;
      }
      if (r.iterations > 0) m.samples.push_back({r.real_accumulated_time / static_cast<double>(r.iterations)});
    }
  }

 private:
  const std::map<std::string, std::string>& keyOfName_;
  Results& results_;
};

}  // namespace

void runInProcess(const std::vector<InProcessRun>& runs, int repetitions, bool once, Results& results) {
  if (runs.empty()) return;
  Connections connections;
  std::map<std::string, std::string> keyOfName;
  for (const InProcessRun& r : runs) {
    keyOfName[r.name] = r.key;
    auto* b = benchmark::RegisterBenchmark(r.name.c_str(), [&connections, r](benchmark::State& state) {
      std::string error;
      sqlite3* db = connections.get(r.hubFile, r.run.engine, &error);
      if (!db) {
        state.SkipWithError(error.c_str());
        return;
      }
      for (auto _ : state) {
        error = stepAll(db, r.run.sql);
        if (!error.empty()) {
          state.SkipWithError(error.c_str());
          break;
        }
      }
    });
    b->UseRealTime()->Unit(benchmark::kMillisecond);
    if (once)
      b->Iterations(1)->Repetitions(1);
    else
      b->Repetitions(repetitions);
  }
  std::cerr << "hub_compare: " << runs.size() << " in-process runs by Google Benchmark\n";
  Collector collector(keyOfName, results);
  benchmark::RunSpecifiedBenchmarks(&collector);
  benchmark::ClearRegisteredBenchmarks();
}

}  // namespace hub::bench
