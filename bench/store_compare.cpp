// store_compare - the seven views on the same generated hubs in three
// stores: an SQLite file, one PostgreSQL database, and a PostgreSQL hub whose
// agents' rows are split across two clusters by routes (every second node
// routed to the other cluster); and hubgen's write rates into SQLite and
// into PostgreSQL (COPY).  One Markdown table each, medians of --runs runs.
//
//   store_compare --cluster-a CONNINFO --cluster-b CONNINFO [--runs 5] [--smoke]
//
// scripts/pg-bench.sh starts two throw-away clusters and runs it.
#include <sqlite3.h>
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "hub/server/server.h"
#include "hub_shapes.h"
#include "pg_database.h"
#include "pg_sink.h"
#include "writers.h"

namespace {

using Clock = std::chrono::steady_clock;
using hub::server::Server;

double seconds(Clock::time_point since) { return std::chrono::duration<double>(Clock::now() - since).count(); }

// Takes a copy, so sorting leaves the caller's order alone. Of an even count it gives the upper of
// the middle two: for 4 values, the one at index 2.
double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

// Fewer decimals as times grow: 0.0042 gives "4.20 ms", 0.25 gives "250.0 ms" and 2.5 gives "2500
// ms".
std::string ms(double s) {
  char buf[32];
  std::snprintf(buf, sizeof buf, s < 0.01 ? "%.2f ms" : s < 1 ? "%.1f ms" : "%.0f ms", s * 1000);
  return buf;
}

// split builds its node list and its deletes from these names. A table that both databases hold
// but that is missing here would keep its rows in both.
const char* const kAgentTables[] = {"mcfstrct", "vgrs_table", "mglblenq",  "mdasd_sys", "xcf_group",
                                    "msrvcls",  "mxcfsys",    "enq_resrc", "enq_tasks"};

// Moves every second node's agent rows (in name order) from `a` to `b`,
// which holds the same hub, and routes those nodes there: one route per node.
void split(const std::string& a, const std::string& b) {
  // UNION drops duplicates, so a node counts once however many tables name it, and one found in a
  // single table still counts. rtrim makes blank-padded names equal.
  std::string nodes;
  for (const char* t : kAgentTables)
    nodes += std::string(nodes.empty() ? "" : " UNION ") + "SELECT rtrim(at_node) AS node FROM " + t;
  // The grouping comes before the numbering, so each node gets one number: of A, B, C and D,
  // numbered 1 to 4, B and D are moved.
  const std::string moved =
      "CREATE TABLE moved AS SELECT node FROM (SELECT node, row_number() OVER (ORDER BY node) AS n "
      "FROM (" +
      nodes + ") AS u WHERE node IS NOT NULL GROUP BY node) AS r WHERE n % 2 = 0;";
  // Each database works out the list from its own rows before its deletes begin. The halves fit
  // together only if both hold the same rows and sort the names alike.
  std::string onB = moved, onA = moved;
  for (const char* t : kAgentTables) {
    // NULL NOT IN (...) is not true in SQL, so rows without a node need their own test to leave b.
    // They stay in a, whose delete does not match them.
    onB +=
        std::string("DELETE FROM ") + t + " WHERE at_node IS NULL OR rtrim(at_node) NOT IN (SELECT node FROM moved);";
    onA += std::string("DELETE FROM ") + t + " WHERE rtrim(at_node) IN (SELECT node FROM moved);";
  }
  onB += "DELETE FROM inodests; DROP TABLE moved;";
  // The connection string goes into an SQL literal, so its quotes are doubled: host='x' becomes
  // host=''x''.
  std::string quoted;
  for (char c : b) quoted += c == '\'' ? std::string("''") : std::string(1, c);
  onA += "INSERT INTO hub_routes (pattern, target) SELECT node, '" + quoted +
         "' FROM moved ORDER BY node; DROP TABLE moved;";
  // PostgreSQL runs such a string as one transaction, so a failure leaves that database as it was.
  // With b first, an error there throws before a has lost any rows.
  hub::bench::pgRows(b, onB);
  hub::bench::pgRows(a, onA);
  // VACUUM cannot run inside a transaction, so it cannot be joined to the strings above.
  hub::bench::pgRows(a, "VACUUM ANALYZE");
  hub::bench::pgRows(b, "VACUUM ANALYZE");
}

struct Job {
  std::string name;
  std::string sql;
  hub::bench::HubSet set;
};

struct Size {
  hub::bench::HubSet set;
  int size;
};

}  // namespace

// For each hub size, times the writes into SQLite and into one whole database, fills a and b with
// the same hub and splits them, then runs the matching queries on all three stores. The table
// lines are collected and printed at the end, so a failure prints no table and returns 1.
int main(int argc, char** argv) {
  std::string clusterA, clusterB, views, work;
  int runs = 5;
  bool smoke = false;
  CLI::App app{"The seven views on SQLite, on PostgreSQL and split across two PostgreSQL clusters."};
  app.add_option("--cluster-a", clusterA, "connection string of a cluster (its maintenance database)")->required();
  app.add_option("--cluster-b", clusterB, "connection string of the second cluster")->required();
  app.add_option("--views", views, "folder of the view libraries (default: beside this program)");
  app.add_option("--work", work, "folder for the SQLite hub files (default: a temporary one)");
  app.add_option("--runs", runs, "runs of each view query (median)")->check(CLI::PositiveNumber);
  app.add_flag("--smoke", smoke, "the smallest hubs, one run");
  CLI11_PARSE(app, argc, argv);
  if (smoke) runs = 1;
  if (views.empty()) views = hub::server::executableDir();
  if (work.empty())
    work = (std::filesystem::temp_directory_path() / ("store-compare-" + std::to_string(getpid()))).string();
  std::filesystem::create_directories(work);

  using hub::bench::HubSet;
  std::vector<Size> sizes = {{HubSet::PlexHubs, 100}, {HubSet::MergeRecords, 2500}};
  if (!smoke) {
    sizes.push_back({HubSet::PlexHubs, 1000});
    sizes.push_back({HubSet::MergeRecords, 10000});
  }
  const std::vector<Job> jobs = {
      {"MPLXCF", "SELECT * FROM MPLXCF", HubSet::PlexHubs},
      {"MPLXGRS", "SELECT * FROM MPLXGRS", HubSet::PlexHubs},
      {"MPLXENQ", "SELECT * FROM MPLXENQ", HubSet::PlexHubs},
      {"MPLXDAS", "SELECT * FROM MPLXDAS", HubSet::PlexHubs},
      {"MPLXXCF", "SELECT * FROM MPLXXCF", HubSet::PlexHubs},
      {"MPLXWLM", "SELECT * FROM MPLXWLM", HubSet::PlexHubs},
      {"MENTRENQ report", "SELECT * FROM MENTRENQ WHERE REPORT = 'YES'", HubSet::MergeRecords},
  };
  std::vector<std::string> viewRows, writeRows;
  try {
    for (const Size& s : sizes) {
      const hub::gen::Options o = hub::bench::hubOptions(s.set, s.size);
      const std::string label = hub::bench::sizeLabel(s.set, s.size);
      const std::string file = work + "/" + hub::bench::hubFileName(s.set, s.size);
      // The process id keeps the database names of runs on the same cluster at the same time
      // apart.
      const std::string base = "bench_" + std::to_string(getpid()) + "_" + std::to_string(s.size);
      // Declared before the writers and servers of this pass, so these are destroyed first and the
      // databases dropped after them, also when an exception leaves the loop.
      hub::bench::PgDatabase a(clusterA, base + "_a"), b(clusterB, base + "_b"), whole(clusterA, base + "_whole");

      // hubgen's writes: the rows counted as they go.
      struct Counter : hub::gen::RowSink {
        // Counted during the SQLite write only; the same options generate the PostgreSQL hub, so
        // the count serves both rates.
        std::int64_t rows = 0;
        void row(hub::gen::Table, std::span<const hub::gen::Value>) override { ++rows; }
      } counter;
      // make runs before the clock starts, so opening a store is not timed; finish runs before it
      // stops, so completing the write is.
      auto write = [&](const std::function<void(std::vector<hub::gen::RowSink*>&)>& make,
                       const std::function<void()>& finish) {
        std::vector<hub::gen::RowSink*> sinks;
        make(sinks);
        auto start = Clock::now();
        hub::gen::generate(o, sinks);
        finish();
        return seconds(start);
      };
      // Lives outside the lambdas because the first creates the writer and the second finishes it.
      std::unique_ptr<hub::gen::SqliteHubWriter> lite;
      double liteSeconds = write(
          [&](auto& v) {
            lite = std::make_unique<hub::gen::SqliteHubWriter>(file);
            v = {lite.get(), &counter};
          },
          [&] { lite->finish(); });
      std::unique_ptr<hub::gen::PostgresHubWriter> pg;
      double pgSeconds = write(
          [&](auto& v) {
            pg = std::make_unique<hub::gen::PostgresHubWriter>(whole.conninfo());
            v = {pg.get()};
          },
          [&] { pg->finish(); });
      // Both get the full hub, untimed, because split only deletes rows and never copies any.
      for (const std::string& target : {a.conninfo(), b.conninfo()}) {
        hub::gen::PostgresHubWriter w(target);
        std::vector<hub::gen::RowSink*> v = {&w};
        hub::gen::generate(o, v);
        w.finish();
      }
      // split does the same for a and b, so all three databases are vacuumed and analyzed before
      // the queries.
      hub::bench::pgRows(whole.conninfo(), "VACUUM ANALYZE");
      split(a.conninfo(), b.conninfo());
      writeRows.push_back("| " + label + " | " + hub::bench::grouped(counter.rows) + " | " +
                          hub::bench::grouped(static_cast<std::int64_t>(counter.rows / liteSeconds)) + " | " +
                          hub::bench::grouped(static_cast<std::int64_t>(counter.rows / pgSeconds)) + " |");

      hub::server::Options options;
      options.viewsDir = views;
      options.messageLimit = 0;
      // All three servers get this option, but split wrote routes into database a only.
      options.routeTargets = {b.conninfo()};  // the split hub's routes go there
      std::string err;
      std::vector<std::unique_ptr<Server>> servers;
      // The order is that of the table's columns. b is not opened here, since the split hub is
      // entered through a.
      for (const std::string& hub : {file, whole.conninfo(), a.conninfo()}) {
        servers.push_back(Server::openHub(hub, options, &err));
        if (!servers.back()) throw std::runtime_error(err);
      }
      for (const Job& j : jobs) {
        if (j.set != s.set) continue;
        std::string row = "| " + j.name + " | " + label;
        std::string first;
        for (auto& server : servers) {
          std::vector<double> times;
          std::string answer;
          for (int r = 0; r < runs; ++r) {
            // Cleared for each run, so the comparison below sees the answer of the last one.
            answer.clear();
            auto start = Clock::now();
            char* msg = nullptr;
            int rc = sqlite3_exec(
                server->db(), j.sql.c_str(),
                [](void* out, int n, char** v, char**) {
                  auto* text = static_cast<std::string*>(out);
                  for (int i = 0; i < n; ++i) *text += v[i] ? v[i] : "NULL";
                  *text += '\n';
                  return 0;
                },
                &answer, &msg);
            // Taken before the result check; the time includes building the answer text in the
            // callback.
            times.push_back(seconds(start));
            if (rc != SQLITE_OK) throw std::runtime_error(j.name + ": " + (msg ? msg : "failed"));
          }
          // The three stores must answer alike, or the figures compare nothing.
          if (first.empty()) first = answer;
          // The whole text is compared, so the order of the rows counts too.
          if (answer != first) throw std::runtime_error(j.name + " on " + label + ": the stores' answers differ");
          row += " | " + ms(median(times));
        }
        viewRows.push_back(row + " |");
      }
      // The servers are still open here; on Linux the name goes at once and the data when the last
      // descriptor closes.
      std::filesystem::remove(file);
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "store_compare: %s\n", e.what());
    return 1;
  }
  std::printf(
      "| view query | hub | SQLite file | PostgreSQL | split across two clusters |\n|---|---|---:|---:|---:|\n");
  for (const std::string& r : viewRows) std::printf("%s\n", r.c_str());
  std::printf("\n| hubgen | rows | SQLite file (rows/s) | PostgreSQL COPY (rows/s) |\n|---|---:|---:|---:|\n");
  for (const std::string& r : writeRows) std::printf("%s\n", r.c_str());
  return 0;
}
