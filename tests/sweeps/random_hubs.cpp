// random_hubs - runs random hubs through all seven view tables and checks
// what must hold whatever the data:
//   - no crash and no hang (the hub's seed is printed if either happens);
//   - each summary table has exactly one row for each online PlexHub;
//   - no statement goes AT a node that is not online (the SQL log);
//   - MENTRENQ abandons the query exactly when the hub's configuration
//     breaks one of the merge view's rules (random_hub.h);
//   - each report row's owner and waiter counts equal the owner and waiter
//     rows of its detail query, and no resource is reported twice;
//   - no object is left alive, and a second run gives the same answers.
//
//   random_hubs [--seed S] [--hubs N] [--keep DIR]
//
// Hubs S, S+1, ..., S+N-1 (default 1 and HUB_RANDOM_HUBS, else 300).  A hub
// that fails is written to DIR (default: the temporary folder) with the
// command that runs it alone.  Exit status 1 when any hub failed.
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>

#include "hub/store/hubdb.h"
#include "hub/trc.h"
#include "random_hub.h"
#include "sweep_support.h"
#include "watchdog.h"

namespace sweeps {
namespace {

namespace fs = std::filesystem;
using hub::server::QueryReport;

// One hub's answers, to compare the second run with the first.
struct Answers {
  std::vector<std::string> failures;
  std::vector<std::vector<Row>> rows;
  bool operator==(const Answers&) const = default;
};

class HubCheck {
 public:
  HubCheck(const RandomHub& hub, hub::server::Server& server, const std::string& sqlLog)
      : hub_(hub), server_(server), sqlLog_(sqlLog) {}

  std::vector<std::string> run() {
    Answers first = answers();
    checkAtNodes();
    Answers second = answers(false);
    if (!(first == second)) problem("a second run gave other answers");
    return problems_;
  }

 private:
  void problem(const std::string& p) { problems_.push_back(p); }

  QueryReport query(const ViewQuery& q, Answers* a) {
    QueryReport r = server_.runQuery(*q.table, q.predicates);
    if (r.leakedPlans || r.leakedRequests || r.leakedCursors || r.leakedPaths) problem(q.label + " left objects alive");
    if (r.callLimitHit) problem(q.label + " did not end");
    a->failures.push_back(r.error);
    a->rows.push_back(r.rows);
    return r;
  }

  Answers answers(bool judge = true) {
    Answers a;
    std::vector<std::string> online = hub_.plexhubThrus;
    std::sort(online.begin(), online.end());
    for (const ViewQuery& q : summaryQueries()) {
      QueryReport r = query(q, &a);
      if (!judge) continue;
      if (r.failed()) {
        problem(q.label + " failed: " + r.error);
        continue;
      }
      std::vector<std::string> thrus;
      for (const Row& row : r.rows) thrus.push_back(field(*q.table, row, "THRUNODE"));
      std::sort(thrus.begin(), thrus.end());
      if (thrus != online)
        problem(q.label + ": " + std::to_string(r.rows.size()) + " rows for " + std::to_string(online.size()) +
                " online PlexHubs, not one each");
    }
    ViewQuery report = reportQuery();
    QueryReport r = query(report, &a);
    if (judge && !hub_.configValid && !(r.failed() && r.processRc == VIEW_ABANDONED))
      problem("the report " + (r.failed() ? "failed (" + r.error + ")" : std::string("succeeded")) +
              " on a configuration the rules refuse (" + hub_.configError + "): it should abandon the query (71)");
    if (judge && hub_.configValid && r.failed()) problem("the report failed: " + r.error);
    if (r.failed()) return a;
    const auto& t = *report.table;
    std::set<std::string> keys;
    for (const Row& row : r.rows) {
      std::string major = field(t, row, "MAJORNAME"), minor = field(t, row, "MINORNAME"),
                  enqplex = field(t, row, "ENQPLEX");
      if (judge && !keys.insert(major + '\0' + minor + '\0' + enqplex).second)
        problem("the report has " + major + " " + minor + " of " + enqplex + " twice");
      // A value that begins with a blank counts as absent to the view.
      if (major.empty() || minor.empty() || major[0] == ' ' || minor[0] == ' ') continue;
      ViewQuery detail = detailQuery(major, minor, enqplex);
      QueryReport d = query(detail, &a);
      if (!judge) continue;
      std::string what = "resource " + major + " " + minor.substr(0, 40) + " of " + enqplex;
      if (d.failed()) {
        problem("the detail query of " + what + " failed: " + d.error);
        continue;
      }
      int64_t owners = 0, waiters = 0;
      for (const Row& dr : d.rows) {
        (intField(t, dr, "TRUEOWNER") == 0x40 ? waiters : owners)++;
        if (field(t, dr, "MAJORNAME") != major || field(t, dr, "MINORNAME") != minor ||
            field(t, dr, "ENQPLEX") != enqplex)
          problem("the detail query of " + what + " gave a row of another resource");
      }
      if (owners != intField(t, row, "OWNTASKCT") || waiters != intField(t, row, "WAITTASKCT"))
        problem(what + ": the report counts " + field(t, row, "OWNTASKCT") + " owners and " +
                field(t, row, "WAITTASKCT") + " waiters, the detail query has " + std::to_string(owners) + " and " +
                std::to_string(waiters));
    }
    return a;
  }

  // Every statement the views prepared AT a node names an online NODE or
  // THRUNODE of the node directory.
  void checkAtNodes() {
    std::set<std::string> online;
    sqlite3_stmt* s = nullptr;
    sqlite3_prepare_v2(server_.db(), "SELECT rtrim(NODE), rtrim(THRUNODE) FROM INODESTS WHERE Q9ONLINE = 'Y'", -1, &s,
                       nullptr);
    while (sqlite3_step(s) == SQLITE_ROW)
      for (int i = 0; i < 2; ++i)
        if (const unsigned char* t = sqlite3_column_text(s, i)) online.insert(reinterpret_cast<const char*>(t));
    sqlite3_finalize(s);
    std::ifstream log(sqlLog_);
    std::string line;
    std::set<std::string> reported;
    while (std::getline(log, line)) {
      auto j = nlohmann::json::parse(line, nullptr, false);
      if (j.is_discarded() || j.value("status", -1) != 0) continue;
      hub::dialect::Translation tr;
      if (hub::dialect::translate(j.value("text", ""), server_.schema(), &tr)) continue;
      if (tr.hasAt && !online.count(tr.atNode) && reported.insert(tr.atNode).second)
        problem(j.value("view", "?") + " sent a statement AT (\"" + tr.atNode + "\"), which is no online node");
    }
  }

  const RandomHub& hub_;
  hub::server::Server& server_;
  std::string sqlLog_;
  std::vector<std::string> problems_;
};

}  // namespace
}  // namespace sweeps

int main(int argc, char** argv) {
  using namespace sweeps;
  uint64_t seed = 1;
  long hubs = std::getenv("HUB_RANDOM_HUBS") ? std::atol(std::getenv("HUB_RANDOM_HUBS")) : 300;
  std::string keep = fs::temp_directory_path().string();
  for (int i = 1; i + 1 < argc; i += 2) {
    std::string a = argv[i];
    if (a == "--seed")
      seed = std::strtoull(argv[i + 1], nullptr, 10);
    else if (a == "--hubs")
      hubs = std::atol(argv[i + 1]);
    else if (a == "--keep")
      keep = argv[i + 1];
    else {
      std::cerr << "usage: random_hubs [--seed S] [--hubs N] [--keep DIR]\n";
      return 2;
    }
  }
  trc_set_output("/dev/null");
  Watchdog watchdog;
  long failed = 0;
  for (long i = 0; i < hubs; ++i) {
    uint64_t s = seed + static_cast<uint64_t>(i);
    RandomHub hub = makeRandomHub(s);
    std::string script = scratchDir() + "/hub-" + std::to_string(s) + ".sql";
    std::string sqlLog = scratchDir() + "/sql-" + std::to_string(s) + ".jsonl";
    std::ofstream(script, std::ios::binary) << hub.script;
    watchdog.arm("random hub seed " + std::to_string(s) + " (random_hubs --seed " + std::to_string(s) +
                     " --hubs 1 --keep DIR writes it to DIR)",
                 300);
    hub::server::Options o;
    o.sqlLogPath = sqlLog;
    o.callLimit = 100000;
    std::vector<std::string> problems;
    if (auto server = openHub(script, o))
      problems = HubCheck(hub, *server, sqlLog).run();
    else
      problems.push_back("the hub did not open");
    watchdog.disarm();
    fs::remove(sqlLog);
    if (problems.empty()) {
      fs::remove(script);
      continue;
    }
    ++failed;
    fs::path kept = fs::path(keep) / ("random-hub-" + std::to_string(s) + ".sql");
    fs::copy_file(script, kept, fs::copy_options::overwrite_existing);
    fs::remove(script);
    std::cout << "FAIL random hub seed " << s << " (" << hub.shape << "), kept as " << kept.string() << ":\n";
    for (size_t k = 0; k < problems.size() && k < 8; ++k) std::cout << "  " << problems[k] << "\n";
    if (problems.size() > 8) std::cout << "  ... and " << problems.size() - 8 << " more\n";
    std::cout << "  alone: random_hubs --seed " << s << " --hubs 1\n";
  }
  std::cout << "random hubs: seeds " << seed << " to " << seed + static_cast<uint64_t>(hubs) - 1 << ": "
            << hubs - failed << " passed, " << failed << " failed\n";
  return failed ? 1 : 0;
}
