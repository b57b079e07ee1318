// history_bench.cpp - what the recorder costs: time and bytes per snapshot
// on the demo hub, on a 1,000-PlexHub hub and on the largest hub the merge
// view accepts, beside the same queries run once by hubsql, and a week of
// snapshots at 60 s extrapolated.
//
//   build/bin/history_bench [--runs N] [--hubs DIR] [--smoke]   (--smoke: the demo hub, one run)
//
// "snapshot" is one recorder process taking one snapshot in which every row
// changed (its start, the history's opening and lock included), beside one
// hubsql process running the same queries; "unchanged" is the time and
// bytes of each snapshot of a running recorder over a hub that does not change.
// "running" is what a running recorder pays an interval in which every row
// changed: its unchanged interval plus what storing every row adds (a
// changed snapshot's process less an unchanged one's, which start, open and
// lock alike); its ratio is to the queries.
// No figure is checked: the table is for reading.
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "hub/server/server.h"
#include "hub_shapes.h"
#include "process_run.h"

namespace fs = std::filesystem;
using hub::bench::ProcessRun;

namespace {

// The statements of one snapshot, as hubsql would run them by hand.
const std::vector<std::string> kQueries = {
    "SELECT * FROM MPLXCF",
    "SELECT * FROM MPLXGRS",
    "SELECT * FROM MPLXENQ",
    "SELECT * FROM MPLXDAS",
    "SELECT * FROM MPLXXCF",
    "SELECT * FROM MPLXWLM",
    "SELECT * FROM MENTRENQ WHERE REPORT = 'YES'",
    "SELECT d.* FROM MENTRENQ r JOIN MENTRENQ d ON d.MAJORNAME = r.MAJORNAME AND d.MINORNAME = r.MINORNAME AND "
    "d.ENQPLEX = r.ENQPLEX WHERE r.REPORT = 'YES'",
    "SELECT * FROM ENQWAITERS",
    "SELECT * FROM ENQBLOCKERS",
    "SELECT * FROM ENQCHAINS",
};

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

ProcessRun mustRun(const std::vector<std::string>& argv) {
  ProcessRun r = hub::bench::runProcess(argv);
  if (!r.ok) {
    std::fprintf(stderr, "history_bench: %s: %s\n", argv[0].c_str(), r.error.c_str());
    std::exit(1);
  }
  return r;
}

struct Figures {
  double queriesMs, changedMs, unchangedMs, sameProcessMs;
  std::int64_t changedBytes, unchangedBytes;
};

Figures measure(const std::string& hubsql, const std::string& hub, const fs::path& work, int runs) {
  std::vector<std::string> queries = {hubsql, "-q", "--format", "csv", "--hub", hub};
  for (const std::string& q : kQueries) queries.insert(queries.end(), {"-c", q});
  const fs::path history = work / "history.db", quiet = work / "quiet.sql";
  // A hub of one sysplex without contention: what every snapshot of `hub` differs from.
  if (std::FILE* f = std::fopen(quiet.c_str(), "w")) {
    std::fputs(
        "INSERT INTO INODESTS VALUES ('PLEXQ:SYSQ:PLEXVIEW', 'PLEXQ:GATEWAY', "
        "'1000000000000000000000000000000000000000000', 'Y');\n"
        "INSERT INTO MXCFSYS (AT_NODE, SYS_NAME, ENQPLEX) VALUES ('PLEXQ:GATEWAY', 'SYSQ', 'PLEXQ');\n",
        f);
    std::fclose(f);
  }
  auto snapshot = [&](const std::string& of, int n) {
    return std::vector<std::string>{hubsql,  "--record", "--snapshots", std::to_string(n),
                                    "--hub", of,         "--history",   history.string()};
  };
  std::vector<double> q, changed, unchanged, sameProcess;
  std::int64_t changedBytes = 0, unchangedBytes = 0;
  long clock = 1800000000;
  auto size = [&] { return static_cast<std::int64_t>(fs::file_size(history)); };
  for (int i = 0; i < runs; ++i) {
    // A hub where a view fails its query (no enqplex at all) fails this run
    // too, after the same work: its time counts as it is.
    q.push_back(hub::bench::runProcess(queries).seconds * 1000);
    // Snapshots of `hub` each after one of the quiet hub: every row is
    // written.  Bytes over ten such pairs, as pages are allocated in steps.
    fs::remove(history);
    setenv("HUBSQL_HISTORY_CLOCK", std::to_string(clock += 60).c_str(), 1);
    mustRun(snapshot(quiet.string(), 1));
    mustRun(snapshot(hub, 1));
    const std::int64_t before = size();
    std::vector<double> pair;
    for (int k = 0; k < 10; ++k) {
      setenv("HUBSQL_HISTORY_CLOCK", std::to_string(clock += 60).c_str(), 1);
      mustRun(snapshot(quiet.string(), 1));
      setenv("HUBSQL_HISTORY_CLOCK", std::to_string(clock += 60).c_str(), 1);
      pair.push_back(mustRun(snapshot(hub, 1)).seconds * 1000);
    }
    changed.push_back(median(pair));
    changedBytes = (size() - before) / 10;
    // The same recorder process over the hub again: nothing to store.
    std::vector<double> again;
    for (int k = 0; k < 5; ++k) {
      setenv("HUBSQL_HISTORY_CLOCK", std::to_string(clock += 60).c_str(), 1);
      again.push_back(mustRun(snapshot(hub, 1)).seconds * 1000);
    }
    sameProcess.push_back(median(again));
    // More of the same hub in one recorder (as a running one takes them):
    // the rows are referred to, not stored again.  Enough of them for the
    // pages they fill to show, within about a second.
    const int n = std::clamp(static_cast<int>(1000 / std::max(1.0, q.back())), 10, 200);
    const std::int64_t same = size();
    setenv("HUBSQL_HISTORY_CLOCK", std::to_string(clock += 60).c_str(), 1);
    unchanged.push_back(mustRun(snapshot(hub, n)).seconds * 1000 / n);
    unchangedBytes = (size() - same) / n;
  }
  unsetenv("HUBSQL_HISTORY_CLOCK");
  return {median(q), median(changed), median(unchanged), median(sameProcess), changedBytes, unchangedBytes};
}

std::string megabytes(double bytes) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f MB", bytes / 1e6);
  return text;
}

}  // namespace

int main(int argc, char** argv) {
  int runs = 3;
  bool smoke = false;
  fs::path hubs = fs::temp_directory_path() / ("history_bench-" + std::to_string(getpid()));
  bool ownHubs = true;  // a folder of this run's own, removed at its end; --hubs DIR keeps its hubs
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--smoke") smoke = true, runs = 1;
    if (a == "--runs" && i + 1 < argc) runs = std::max(1, std::atoi(argv[++i]));
    if (a == "--hubs" && i + 1 < argc) hubs = argv[++i], ownHubs = false;
  }
  fs::create_directories(hubs);
  const std::string bin = hub::server::executableDir();
  const std::string hubsql = bin + "/hubsql";
  struct Hub {
    std::string label, file;
  };
  std::vector<Hub> list = {{"demo hub", std::string(HUB_SOURCE_DIR) + "/examples/demo-hub.sql"}};
  for (auto [set, size] : {std::pair{hub::bench::HubSet::PlexHubs, 1000},
                           std::pair{hub::bench::HubSet::MergeRecords, hub::gen::kMaxMergeRecords}}) {
    if (smoke) break;
    const std::string file = (hubs / hub::bench::hubFileName(set, size)).string();
    if (!fs::exists(file)) hub::bench::writeHub(hub::bench::hubOptions(set, size), file);
    list.push_back({hub::bench::sizeLabel(set, size), file});
  }
  std::printf("%-24s %10s %12s %12s %8s %14s %12s %16s %14s %16s\n", "hub", "queries", "snapshot", "running", "ratio",
              "unchanged", "bytes", "week at 60 s", "bytes unch.", "week unchanged");
  for (const Hub& h : list) {
    const Figures f = measure(hubsql, h.file, hubs, runs);
    const double running = f.unchangedMs + std::max(0.0, f.changedMs - f.sameProcessMs);
    std::printf(
        "%-24s %8.1fms %10.1fms %10.1fms %7.2fx %12.1fms %12lld %16s %14lld %16s\n", h.label.c_str(), f.queriesMs,
        f.changedMs, running, running / f.queriesMs, f.unchangedMs, static_cast<long long>(f.changedBytes),
        megabytes(static_cast<double>(f.changedBytes) * 7 * 24 * 60).c_str(), static_cast<long long>(f.unchangedBytes),
        megabytes(static_cast<double>(f.unchangedBytes) * 7 * 24 * 60).c_str());
  }
  std::error_code ec;
  if (ownHubs) fs::remove_all(hubs, ec);
  return 0;
}
