// hub_compare - each job of the hub beside the baseline a user could run
// instead, measured in the same run on the same generated hub files, as one
// Markdown table: the medians, their ratio, and the growth from one size to
// the next.
//
//   hub_compare --hubs DIR                 every job at every size, 5 runs each
//   hub_compare --hubs DIR --smoke         the smallest size, one run
//   hub_compare --hubs DIR --only MPLXCF   the jobs whose title holds MPLXCF
//
// The hubs are generated into DIR and left there for profiling.  hubsql is
// the one beside this program; the sqlite3 shell is looked up on PATH.
#include <signal.h>
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "answers.h"
#include "hub/server/server.h"
#include "hub_shapes.h"
#include "in_process.h"
#include "jobs.h"
#include "measurements.h"
#include "process_run.h"
#include "table.h"

namespace fs = std::filesystem;
using namespace hub::bench;

namespace {

struct Settings {
  std::string hubsDir;
  std::string hubsql;
  std::string sqlite3 = "sqlite3";
  std::string only;
  std::string execPeak;  // hub_exec_peak, for the memory jobs
  int runs = 5;
  bool smoke = false;
};

const char* engineName(Engine e) {
  switch (e) {
    case Engine::Hubsql:
      return "hubsql";
    case Engine::Sqlite3:
      return "sqlite3";
    case Engine::ServerInProcess:
      return "server";
    case Engine::SqliteInProcess:
      return "sqlite";
    case Engine::WebRequest:
      return "web";
  }
  return "?";
}

// What identifies a side of a job on a hub: each job measures both its
// sides itself, in its own alternation, even where another job runs the
// same statement.
std::string runKey(const Job& j, const Run& r, const Hub& h) {
  std::string key = j.title + '\x1f' + engineName(r.engine) + '\x1f' + h.file;
  for (const std::string& o : r.options) key += '\x1f' + o;
  return key + '\x1f' + r.sql;
}

// hubsql --serve on a hub file, started on first use and stopped at exit:
// the address it serves at, or empty when it did not start.
std::string webServer(const std::string& hubFile, const Settings& s) {
  static std::map<std::string, std::string> started;
  static std::vector<pid_t> servers;
  if (auto it = started.find(hubFile); it != started.end()) return it->second;
  std::string& address = started[hubFile];
  int out[2];
  if (pipe(out) != 0) return address;
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(out[1], STDERR_FILENO);
    close(out[0]);
    close(out[1]);
    execl(s.hubsql.c_str(), s.hubsql.c_str(), "--hub", hubFile.c_str(), "--serve", "127.0.0.1:0",
          static_cast<char*>(nullptr));
    _exit(127);
  }
  close(out[1]);
  if (pid < 0) return address;
  if (servers.empty())
    std::atexit([] {
      for (pid_t p : servers) kill(p, SIGTERM);
    });
  servers.push_back(pid);
  // "hubsql: serving HUB at http://127.0.0.1:PORT/ ...": its first line.
  std::string line;
  char c;
  while (read(out[0], &c, 1) == 1 && c != '\n') line += c;
  close(out[0]);
  const auto at = line.find("http://");
  if (at != std::string::npos) address = line.substr(at, line.find('/', at + 7) - at);
  return address;
}

std::vector<std::string> argvOf(const Run& r, const Hub& h, const Settings& s) {
  if (r.engine == Engine::Sqlite3) return {s.sqlite3, "-init", "/dev/null", h.file, r.sql};
  if (r.engine == Engine::WebRequest) return {"curl", "-sf", "-o", "/dev/null", webServer(h.file, s) + r.sql};
  std::vector<std::string> argv = {s.hubsql, "--hub", h.file};
  argv.insert(argv.end(), r.options.begin(), r.options.end());
  argv.push_back(r.sql);
  return argv;
}

// One process run into `m`, its peak memory through hub_exec_peak when
// `peakVia` names it; false once the side has failed.
bool measureProcess(const Run& r, const Hub& h, const Settings& s, Measured& m, const std::string& peakVia = "") {
  if (!m.error.empty()) return false;
  // A trace file is appended to: each run starts it afresh, so that its size is one run's.
  std::error_code removed;
  if (!r.outputFile.empty()) fs::remove(r.outputFile, removed);
  const ProcessRun p = runProcess(argvOf(r, h, s), peakVia);
  if (!p.ok) {
    m.error = p.error;
    return false;
  }
  Sample sample{p.seconds, p.peakBytes, 0};
  std::error_code ec;
  if (!r.outputFile.empty()) sample.outputBytes = static_cast<std::int64_t>(fs::file_size(r.outputFile, ec));
  m.samples.push_back(sample);
  return true;
}

std::vector<int> sizesFor(const Job& j, const Settings& s) {
  const std::vector<int>& all = sizesOf(j.hubs);
  return s.smoke ? std::vector<int>{all.front()} : all;
}

std::vector<const Job*> selectedJobs(const Settings& s) {
  std::vector<const Job*> out;
  for (const Job& j : jobs())
    if (s.only.empty() || j.title.find(s.only) != std::string::npos) out.push_back(&j);
  return out;
}

// The hubs the jobs need, generated.
std::map<std::pair<HubSet, int>, Hub> makeHubs(const std::vector<const Job*>& selected, const Settings& s) {
  std::map<std::pair<HubSet, int>, Hub> hubs;
  for (const Job* j : selected)
    for (int size : sizesFor(*j, s)) {
      auto [it, added] = hubs.try_emplace({j->hubs, size});
      if (!added) continue;
      Hub& h = it->second;
      h.set = j->hubs;
      h.size = size;
      h.options = hubOptions(j->hubs, size);
      h.file = (fs::path(s.hubsDir) / hubFileName(j->hubs, size)).string();
      const auto start = std::chrono::steady_clock::now();
      writeHub(h.options, h.file);
      std::cerr << "hub_compare: " << h.file << " (" << sizeLabel(h.set, size) << ") generated in "
                << formatSeconds(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count())
                << '\n';
      if (h.set != HubSet::PlexHubs) {
        auto r = lastResource(h.file);
        if (!r) throw std::runtime_error(h.file + " holds no contended resource");
        h.detail = *r;
      }
    }
  return hubs;
}

// Every process side, job and baseline in turn (the baseline first every
// other time).  A job that measures memory runs its sides through
// hub_exec_peak.
void measureProcesses(const std::vector<const Job*>& selected, const std::map<std::pair<HubSet, int>, Hub>& hubs,
                      const Settings& s, Results& results) {
  for (const Job* j : selected)
    for (int size : sizesFor(*j, s)) {
      const Hub& h = hubs.at({j->hubs, size});
      std::vector<Run> sides;
      for (const Run& r : {j->job(h), j->base(h)})
        if (!inProcess(r.engine)) sides.push_back(r);
      if (sides.empty()) continue;
      std::cerr << "hub_compare: " << j->title << " at " << sizeLabel(h.set, size) << '\n';
      const std::string peakVia = j->measure == Measure::Time ? "" : s.execPeak;
      for (int i = 0; i < s.runs; ++i)
        for (std::size_t k = 0; k < sides.size(); ++k) {
          const Run& r = sides[i % 2 ? sides.size() - 1 - k : k];
          Measured& m = results[runKey(*j, r, h)];
          if (j->measure != Measure::Time && s.execPeak.empty()) {
            if (m.error.empty()) m.error = "no hub_exec_peak beside hub_compare to measure memory with";
            continue;
          }
          measureProcess(r, h, s, m, peakVia);
        }
      for (const Run& r : sides)
        if (!r.outputFile.empty()) fs::remove(r.outputFile);
    }
}

void measureInProcess(const std::vector<const Job*>& selected, const std::map<std::pair<HubSet, int>, Hub>& hubs,
                      const Settings& s, Results& results) {
  std::vector<InProcessRun> runs;
  for (const Job* j : selected)
    for (int size : sizesFor(*j, s)) {
      const Hub& h = hubs.at({j->hubs, size});
      const Run sides[] = {j->job(h), j->base(h)};
      for (int k = 0; k < 2; ++k) {
        const Run& r = sides[k];
        if (!inProcess(r.engine)) continue;
        runs.push_back(
            {runKey(*j, r, h), j->title + " / " + sizeLabel(h.set, size) + (k ? " / baseline" : " / job"), h.file, r});
      }
    }
  runInProcess(runs, s.runs, s.smoke, results);
}

const Measured& measuredOf(const Results& results, const std::string& key) {
  static const Measured missing{{}, "not measured"};
  auto it = results.find(key);
  return it != results.end() ? it->second : missing;
}

// Where a job's two sides answer differently on a hub ("" when they agree
// or the job has nothing to compare): the view on a data server, the
// baseline on plain SQLite, both opened on the hub file.  Checked once per
// job and hub, before any ratio of theirs is shown.
std::string answersDiffer(const Job& j, const Hub& h) {
  static std::map<std::string, std::string> checked;
  const std::optional<SameRows> same = j.sameRows ? j.sameRows(h) : std::nullopt;
  if (!same) return "";
  const std::string key = same->view + '\x1f' + same->baseline + '\x1f' + h.file;
  if (auto it = checked.find(key); it != checked.end()) return it->second;
  std::string& verdict = checked[key];
  std::ostringstream quiet;
  hub::server::Options o;
  o.log = &quiet;
  std::string error;
  std::unique_ptr<hub::server::Server> server = hub::server::Server::openHub(h.file, o, &error);
  sqlite3* plain = nullptr;
  std::vector<std::string> view, baseline;
  if (!server) {
    verdict = "cannot open the hub to compare the answers: " + error;
  } else if (sqlite3_open_v2(h.file.c_str(), &plain, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
    verdict = "cannot open the hub to compare the answers: " + std::string(sqlite3_errmsg(plain));
  } else if (!answerRows(server->db(), same->view, &view, &error)) {
    verdict = "the view's answer failed: " + error;
  } else if (!answerRows(plain, same->baseline, &baseline, &error)) {
    verdict = "the baseline's answer failed: " + error;
  } else if (const std::string d = answerDifference(view, baseline, same->ordered); !d.empty()) {
    verdict = "answers differ: " + d;
  }
  sqlite3_close(plain);
  return verdict;
}

double seconds(const Sample& x) { return x.seconds; }
double peak(const Sample& x) { return static_cast<double>(x.peakBytes); }
double output(const Sample& x) { return static_cast<double>(x.outputBytes); }

// The table's rows of one job; false when a side failed.
bool addRows(const Job& j, const std::map<std::pair<HubSet, int>, Hub>& hubs, const Settings& s, const Results& results,
             std::vector<std::vector<std::string>>& rows) {
  bool ok = true;
  double previousJob = 0, previousBase = 0;
  bool first = true;
  for (int size : sizesFor(j, s)) {
    const Hub& h = hubs.at({j.hubs, size});
    const Run job = j.job(h), base = j.base(h);
    const Measured& mj = measuredOf(results, runKey(j, job, h));
    const Measured& mb = measuredOf(results, runKey(j, base, h));
    std::vector<std::string> row = {first ? j.title : "", first ? j.baseline : "", sizeLabel(h.set, size)};
    first = false;
    const std::string differ = answersDiffer(j, h);
    if (!mj.ok() || !mb.ok() || !differ.empty()) {
      ok = false;
      row.insert(row.end(), {"failed", "", "", "", !differ.empty() ? differ : mj.ok() ? mb.error : mj.error});
      rows.push_back(row);
      previousJob = 0;
      continue;
    }
    const bool time = j.measure == Measure::Time;
    const double vj = median(mj.samples, time ? seconds : peak), vb = median(mb.samples, time ? seconds : peak);
    auto shown = [&](double v) { return time ? formatSeconds(v) : formatBytes(static_cast<std::int64_t>(v)); };
    std::string note;
    double ratio = vj / vb;
    if (j.measure == Measure::PeakMemoryOverRecords) {
      const std::int64_t records = mergeRecordBytes(h.options);
      ratio = (vj - vb) / static_cast<double>(records);
      note = "records " + formatBytes(records);
    }
    if (!job.outputFile.empty()) note = "trace " + formatBytes(static_cast<std::int64_t>(median(mj.samples, output)));
    const std::string growth =
        previousJob > 0 ? formatRatio(vj / previousJob) + " / " + formatRatio(vb / previousBase) : "";
    row.insert(row.end(), {shown(vj), shown(vb), formatRatio(ratio), growth, note});
    rows.push_back(row);
    previousJob = vj;
    previousBase = vb;
  }
  return ok;
}

std::string today() {
  char buffer[32];
  const std::time_t now = std::time(nullptr);
  std::strftime(buffer, sizeof buffer, "%Y-%m-%d %H:%M", std::localtime(&now));
  return buffer;
}

std::string loadAverage() {
  std::ifstream in("/proc/loadavg");
  std::string one;
  in >> one;
  return one.empty() ? "?" : one;
}

}  // namespace

int main(int argc, char** argv) {
  // SQLite set up as hubsql sets it up (without memory statistics, whose
  // lock every allocation takes), for both in-process sides alike.
  sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0);
  Settings s;
  CLI::App app{"Each job of the hub beside its baseline on the same generated hubs, as one table."};
  app.add_option("--hubs", s.hubsDir, "folder for the generated hub files (kept)")->required();
  app.add_option("--runs", s.runs, "runs of each process side; repetitions of each in-process one")
      ->capture_default_str()
      ->check(CLI::PositiveNumber);
  app.add_flag("--smoke", s.smoke, "the smallest size of every job, one run, one iteration");
  app.add_option("--only", s.only, "only the jobs whose title holds this text");
  app.add_option("--hubsql", s.hubsql, "hubsql to run (default: the one beside this program)");
  app.add_option("--sqlite3", s.sqlite3, "sqlite3 shell to run")->capture_default_str();
  CLI11_PARSE(app, argc, argv);
  if (s.smoke) s.runs = 1;
  if (s.hubsql.empty()) s.hubsql = (fs::path(hub::server::executableDir()) / "hubsql").string();
  s.execPeak = execPeakProgram();
  // A trace setting from the environment would trace every side.
  unsetenv("HUB_TRACE");

  const auto start = std::chrono::steady_clock::now();
  const std::vector<const Job*> selected = selectedJobs(s);
  if (selected.empty()) {
    std::cerr << "hub_compare: no job's title holds '" << s.only << "'\n";
    return 2;
  }
  std::map<std::pair<HubSet, int>, Hub> hubs;
  try {
    fs::create_directories(s.hubsDir);
    hubs = makeHubs(selected, s);
  } catch (const std::exception& e) {
    std::cerr << "hub_compare: " << e.what() << '\n';
    return 1;
  }

  // Loads the programs and their libraries once before anything is timed.
  if (!s.smoke) {
    const Hub& any = hubs.begin()->second;
    for (Engine e : {Engine::Hubsql, Engine::Sqlite3}) {
      Measured warm;
      measureProcess({e, "SELECT 1"}, any, s, warm);
    }
  }

  Results results;
  measureProcesses(selected, hubs, s, results);
  measureInProcess(selected, hubs, s, results);

  std::vector<std::vector<std::string>> rows;
  bool ok = true;
  for (const Job* j : selected) ok = addRows(*j, hubs, s, results, rows) && ok;

  char host[256] = "?";
  gethostname(host, sizeof host - 1);
  std::cout << "Jobs against their baselines on the same hub files, " << today() << " on " << host << " ("
            << sysconf(_SC_NPROCESSORS_ONLN) << " cores, load " << loadAverage() << "): medians of " << s.runs
            << (s.runs == 1 ? " run" : " runs")
            << " (process sides in turn, job and baseline; in-process sides by Google Benchmark, "
            << (s.smoke ? "one iteration" : "each run the mean of as many iterations as fill 0.5 s")
            << "). Growth: from the size above, job / baseline.\n\n";
  std::cout << markdownTable({"job", "baseline", "size", "job", "baseline", "ratio", "growth", "note"}, rows);
  std::cout << "\nHubs in " << s.hubsDir << ":\n";
  for (const auto& [key, h] : hubs)
    std::cout << "  " << fs::path(h.file).filename().string() << ": " << hub::gen::describe(h.options) << '\n';
  std::cout << "Took " << formatSeconds(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count())
            << ".\n";
  if (!ok) std::cerr << "hub_compare: some jobs failed; their rows say why\n";
  return ok ? 0 : 1;
}
