// pg_statements - what one statement a view sends costs on a PostgreSQL hub
// on a Unix socket, beside the same hub as an SQLite file: for a summary
// view, the MENTRENQ report and the ENQCHAINS analysis, the two hubs' runs
// alternated in one process.  Per statement: the wall time on each hub, and
// on PostgreSQL the split of it into this process's CPU (its watch of the
// socket for the answer included), the server processes' CPU and the rest
// (sleeping for the answer; the two CPU figures overlap while it watches).
//
//   pg_statements --cluster CONNINFO [--runs 5] [--smoke]
//
// scripts/pg-bench.sh --statements starts a throw-away cluster and runs it.
#include <sqlite3.h>
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "hub/server/server.h"
#include "hub_shapes.h"
#include "pg_database.h"
#include "pg_sink.h"

namespace {

using Clock = std::chrono::steady_clock;
using hub::server::Server;

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

double processCpu() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

using hub::bench::PgDatabase;
using hub::bench::pgRows;

// CPU seconds the server processes serving the database `db` have used (the
// hub's pooled sessions): /proc/PID/schedstat's run time.  The cluster runs
// on this machine (a Unix socket).
double serverCpu(const PgDatabase& db) {
  double total = 0;
  for (const std::string& pid :
       pgRows(db.cluster(), "SELECT pid FROM pg_stat_activity WHERE datname = '" + db.name() + "'")) {
    std::ifstream in("/proc/" + pid + "/schedstat");
    double ns = 0;
    if (in >> ns) total += ns * 1e-9;
  }
  return total;
}

struct Job {
  std::string name;
  std::string sql;
  size_t hub;  // of the hubs below
};

// One view query run on one hub: its time, this process's CPU, and how many
// statements the views sent (requests opened).
struct Run {
  double wall = 0, cpu = 0, serverCpu = 0;
  long statements = 0;
  std::string answer;
};

Run runOnce(Server& server, const std::string& sql, const PgDatabase* db) {
  Run r;
  long opened = 0;
  server.onQueryEnd = [&opened](const hub::server::QueryReport& q) {
    opened += q.serviceCalls[static_cast<size_t>(hub::server::Service::OpenRequest)];
  };
  const double server0 = db ? serverCpu(*db) : 0;
  const double cpu0 = processCpu();
  auto start = Clock::now();
  char* msg = nullptr;
  int rc = sqlite3_exec(
      server.db(), sql.c_str(),
      [](void* out, int n, char** v, char**) {
        auto* text = static_cast<std::string*>(out);
        for (int i = 0; i < n; ++i) *text += std::string(v[i] ? v[i] : "NULL") + "|";
        *text += '\n';
        return 0;
      },
      &r.answer, &msg);
  r.wall = std::chrono::duration<double>(Clock::now() - start).count();
  r.cpu = processCpu() - cpu0;
  r.serverCpu = db ? serverCpu(*db) - server0 : 0;
  server.onQueryEnd = nullptr;
  if (rc != SQLITE_OK) {
    std::string why = msg ? msg : "failed";
    sqlite3_free(msg);
    throw std::runtime_error(sql + ": " + why);
  }
  r.statements = opened;
  return r;
}

std::string us(double seconds) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.1f", seconds * 1e6);
  return buf;
}

}  // namespace

int main(int argc, char** argv) {
  std::string cluster, views, work, only;
  int runs = 5;
  bool smoke = false;
  CLI::App app{"What one statement of a view query costs on a PostgreSQL hub, beside an SQLite file."};
  app.add_option("--cluster", cluster, "connection string of a cluster (its maintenance database)")->required();
  app.add_option("--views", views, "folder of the view libraries (default: beside this program)");
  app.add_option("--work", work, "folder for the SQLite hub files (default: a temporary one)");
  app.add_option("--runs", runs, "runs of each view query on each hub, alternated (median)")
      ->check(CLI::PositiveNumber);
  app.add_option("--only", only, "the one view query of this name (as the table names it)");
  app.add_flag("--smoke", smoke, "the smallest hubs, one run");
  CLI11_PARSE(app, argc, argv);
  if (smoke) runs = 1;
  if (views.empty()) views = hub::server::executableDir();
  if (work.empty())
    work = (std::filesystem::temp_directory_path() / ("pg-statements-" + std::to_string(getpid()))).string();
  std::filesystem::create_directories(work);

  // The summary views' hub, and a hub of 16 sysplexes in 8 enqplexes for
  // the merge view and the analysis (at full size, 9,984 merge records).
  struct Hub {
    std::string label;
    hub::gen::Options options;
  };
  std::vector<Hub> hubs(2);
  const int plexhubs = smoke ? 100 : 1000;
  hubs[0] = {hub::bench::sizeLabel(hub::bench::HubSet::PlexHubs, plexhubs),
             hub::bench::hubOptions(hub::bench::HubSet::PlexHubs, plexhubs)};
  hub::gen::Options& merge = hubs[1].options;
  merge.seed = 42;
  merge.sysplexes = 16;
  merge.enqplexes = 8;
  merge.plexhubsPerEnqplex = 2;
  merge.systems = 4;
  merge.resources = smoke ? 24 : 312;
  merge.owners = 1;
  merge.waiters = 2;
  hubs[1].label = "16 sysplexes, " + hub::bench::grouped(merge.enqplexes * merge.resources * 4) + " records";
  const std::vector<Job> jobs = {
      {"MPLXCF", "SELECT * FROM MPLXCF", 0},
      {"MENTRENQ report", "SELECT * FROM MENTRENQ WHERE REPORT = 'YES'", 1},
      {"ENQCHAINS", "SELECT * FROM ENQCHAINS", 1},
  };
  std::vector<std::string> lines;
  int status = 0;
  try {
    for (size_t h = 0; h < hubs.size(); ++h) {
      const hub::gen::Options& o = hubs[h].options;
      const std::string file = work + "/hub" + std::to_string(h) + ".db";
      hub::bench::writeHub(o, file);
      PgDatabase db(cluster, "pgstmt_" + std::to_string(getpid()) + "_" + std::to_string(h));
      {
        hub::gen::PostgresHubWriter w(db.conninfo());
        std::vector<hub::gen::RowSink*> sinks = {&w};
        hub::gen::generate(o, sinks);
        w.finish();
      }
      pgRows(db.conninfo(), "VACUUM ANALYZE");
      hub::server::Options options;
      options.viewsDir = views;
      options.messageLimit = 0;
      std::string err;
      auto lite = Server::openHub(file, options, &err);
      if (!lite) throw std::runtime_error(err);
      auto pg = Server::openHub(db.conninfo(), options, &err);
      if (!pg) throw std::runtime_error(err);
      for (const Job& j : jobs) {
        if (j.hub != h || (!only.empty() && j.name != only)) continue;
        // A first run of each opens the sessions and prepares the texts.
        const Run warmLite = runOnce(*lite, j.sql, nullptr);
        const Run warmPg = runOnce(*pg, j.sql, &db);
        // Both hubs must answer alike, or the figures compare nothing.
        if (warmLite.answer != warmPg.answer || warmLite.statements != warmPg.statements)
          throw std::runtime_error(j.name + ": the two hubs' answers differ");
        std::vector<double> liteWall, pgWall, pgCpu, pgServer;
        for (int r = 0; r < runs; ++r) {
          liteWall.push_back(runOnce(*lite, j.sql, nullptr).wall);
          const Run p = runOnce(*pg, j.sql, &db);
          pgWall.push_back(p.wall);
          pgCpu.push_back(p.cpu);
          pgServer.push_back(p.serverCpu);
        }
        const double n = static_cast<double>(std::max(1L, warmPg.statements));
        const double wall = median(pgWall) / n, cpu = median(pgCpu) / n, server = median(pgServer) / n;
        lines.push_back("| " + j.name + " | " + hubs[h].label + " | " + hub::bench::grouped(warmPg.statements) + " | " +
                        us(median(liteWall) / n) + " | " + us(wall) + " | " + us(cpu) + " | " + us(server) + " | " +
                        us(std::max(0.0, wall - cpu - server)) + " |");
      }
      std::filesystem::remove(file);
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "pg_statements: %s\n", e.what());
    status = 1;
  }
  std::filesystem::remove_all(work);
  if (status != 0) return status;
  std::printf(
      "| view query | hub | statements | SQLite file (us/stmt) | PostgreSQL (us/stmt) | of it: client CPU | server "
      "CPU | waiting |\n|---|---|---:|---:|---:|---:|---:|---:|\n");
  for (const std::string& l : lines) std::printf("%s\n", l.c_str());
  return 0;
}
