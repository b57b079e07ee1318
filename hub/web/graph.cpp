// graph.cpp - nodes, edges and grid places of the contention graph.
#include "graph.h"

#include <algorithm>
#include <set>
#include <utility>
#include <vector>

namespace hub::web {
namespace {

using hub::server::Analysis;
using hub::server::EnqResource;
using nlohmann::json;

// Grid places, band by band.
class Grid {
 public:
  explicit Grid(size_t nodes) : col_(nodes, -1), row_(nodes, -1) {}
  bool placed(int node) const { return col_[static_cast<size_t>(node)] >= 0; }
  // Adds `node` to the current band at `depth`, unless it has a place.
  void add(int node, int depth) {
    if (placed(node)) return;
    if (static_cast<size_t>(depth) >= used_.size()) used_.resize(static_cast<size_t>(depth) + 1, 0);
    col_[static_cast<size_t>(node)] = depth;
    row_[static_cast<size_t>(node)] = bandStart_ + used_[static_cast<size_t>(depth)]++;
    columns_ = std::max(columns_, depth + 1);
  }
  // Ends the current band; `about` describes it, with its rows added.  An
  // empty band is dropped.
  void endBand(json about) {
    int height = used_.empty() ? 0 : *std::max_element(used_.begin(), used_.end());
    if (height > 0) {
      about["row"] = bandStart_;
      about["rows"] = height;
      bands_.push_back(std::move(about));
    }
    bandStart_ += height;
    used_.clear();
  }
  json takeBands() { return std::move(bands_); }
  int col(int node) const { return col_[static_cast<size_t>(node)]; }
  int row(int node) const { return row_[static_cast<size_t>(node)]; }
  int rows() const { return bandStart_; }
  int columns() const { return columns_; }

 private:
  std::vector<int> col_, row_, used_;
  int bandStart_ = 0, columns_ = 0;
  json bands_ = json::array();
};

// A chain's band: the resource its root is waited for on (a ring's start:
// the one it waits for), how many resources the chain takes in, its longest
// wait and whether it is a deadlock.  `first` and `end` bound its rows.
json chainBand(const Analysis& a, size_t first, size_t end) {
  std::set<int> resources;
  int named = -1;
  int64_t longest = 0;
  for (size_t i = first; i < end; ++i) {
    const int w = a.chains[i].wait;
    if (w < 0) continue;
    const auto& wait = a.waits[static_cast<size_t>(w)];
    if (named < 0) named = wait.resource;
    resources.insert(wait.resource);
    longest = std::max(longest, wait.waittime);
  }
  const EnqResource& res = a.contention.resources[static_cast<size_t>(std::max(named, 0))];
  return {{"kind", "chain"},
          {"CHAIN", a.chains[first].chain},
          {"ENQPLEX", a.tasks[static_cast<size_t>(a.chains[first].task)].enqplex},
          {"MAJORNAME", res.major},
          {"MINORNAME", res.minor},
          {"resources", resources.size()},
          {"WAITTIME", longest},
          {"DEADLOCK", a.chains[first].deadlock ? 1 : 0}};
}

// The graph cut to its first `most` bands: the nodes placed in them and the
// edges between those; "bandCount" says how many there are in all.
json firstBands(json graph, size_t most) {
  json& bands = graph["bands"];
  graph["bandCount"] = bands.size();
  if (bands.size() <= most) return graph;
  const int rows = bands[most]["row"].get<int>();
  bands.erase(bands.begin() + static_cast<std::ptrdiff_t>(most), bands.end());
  std::set<int> shown;
  json nodes = json::array();
  for (json& n : graph["nodes"])
    if (n["row"].get<int>() < rows) {
      shown.insert(n["id"].get<int>());
      nodes.push_back(std::move(n));
    }
  json edges = json::array();
  for (json& e : graph["edges"])
    if (shown.count(e["from"].get<int>()) && shown.count(e["to"].get<int>())) edges.push_back(std::move(e));
  graph["nodes"] = std::move(nodes);
  graph["edges"] = std::move(edges);
  graph["rows"] = rows;
  return graph;
}

// Every node, edge and band.
json wholeGraph(const Analysis& a) {
  const auto& rows = a.contention.rows;
  const auto& resources = a.contention.resources;
  const int tasks = static_cast<int>(a.tasks.size());
  auto taskOf = [&](int row) { return a.taskOfRow[static_cast<size_t>(row)]; };

  // The resources waited on with no visible holder, longest wait first; each
  // gets a node after the tasks.
  std::vector<int> ownerless;
  for (size_t r = 0; r < resources.size(); ++r)
    if (resources[r].topBlocker < 0 && !resources[r].waiters.empty()) ownerless.push_back(static_cast<int>(r));
  std::stable_sort(ownerless.begin(), ownerless.end(), [&](int x, int y) {
    return resources[static_cast<size_t>(x)].longestWait > resources[static_cast<size_t>(y)].longestWait;
  });
  Grid grid(static_cast<size_t>(tasks) + ownerless.size());

  // Holders of a resource beside its top blocker, by top blocker task.
  std::vector<std::vector<int>> coholders(static_cast<size_t>(tasks));
  json edges = json::array();
  std::set<std::pair<int, int>> coholdPairs;
  for (const EnqResource& res : resources) {
    if (res.topBlocker < 0) continue;
    const int top = taskOf(res.topBlocker);
    for (int h : res.holders) {
      const int t = taskOf(h);
      if (t == top || !coholdPairs.insert({t, top}).second) continue;
      coholders[static_cast<size_t>(top)].push_back(t);
      edges.push_back(
          {{"from", t}, {"to", top}, {"kind", "coholds"}, {"MAJORNAME", res.major}, {"MINORNAME", res.minor}});
    }
  }

  // Chains first, each a band.
  for (size_t i = 0, first = 0; i < a.chains.size(); ++i) {
    const auto& c = a.chains[i];
    grid.add(c.task, c.depth);
    for (int co : coholders[static_cast<size_t>(c.task)]) grid.add(co, c.depth);
    if (i + 1 == a.chains.size() || a.chains[i + 1].chain != c.chain) {
      grid.endBand(chainBand(a, first, i + 1));
      first = i + 1;
    }
  }

  for (const auto& w : a.waits) {
    const EnqResource& res = resources[static_cast<size_t>(w.resource)];
    edges.push_back({{"from", w.waiter},
                     {"to", w.holder},
                     {"kind", "waits"},
                     {"MAJORNAME", res.major},
                     {"MINORNAME", res.minor},
                     {"WAITTIME", w.waittime},
                     {"DEADLOCK", w.deadlock ? 1 : 0}});
  }

  // Then the resources whose owner is not visible, each a band.
  json nodes = json::array();
  std::vector<json> missingNodes;
  for (size_t k = 0; k < ownerless.size(); ++k) {
    const EnqResource& res = resources[static_cast<size_t>(ownerless[k])];
    const int node = tasks + static_cast<int>(k);
    grid.add(node, 0);
    std::vector<int> waiters = res.waiters;  // longest wait first
    std::stable_sort(waiters.begin(), waiters.end(), [&](int x, int y) {
      return rows[static_cast<size_t>(x)].waittime > rows[static_cast<size_t>(y)].waittime;
    });
    for (int w : waiters) {
      grid.add(taskOf(w), 1);
      const auto& row = rows[static_cast<size_t>(w)];
      edges.push_back({{"from", taskOf(w)},
                       {"to", node},
                       {"kind", "waits"},
                       {"MAJORNAME", res.major},
                       {"MINORNAME", res.minor},
                       {"WAITTIME", row.waittime},
                       {"DEADLOCK", 0}});
    }
    grid.endBand({{"kind", "missing"},
                  {"ENQPLEX", res.enqplex},
                  {"MAJORNAME", res.major},
                  {"MINORNAME", res.minor},
                  {"resources", 1},
                  {"WAITTIME", res.longestWait},
                  {"DEADLOCK", 0}});
    missingNodes.push_back({{"id", node},
                            {"kind", "missing"},
                            {"ENQPLEX", res.enqplex},
                            {"MAJORNAME", res.major},
                            {"MINORNAME", res.minor}});
  }
  // Last, whoever has no place yet: holders nobody waits on.
  for (int t = 0; t < tasks; ++t) grid.add(t, 0);
  grid.endBand({{"kind", "idle"}, {"resources", 0}, {"WAITTIME", 0}, {"DEADLOCK", 0}});

  for (int t = 0; t < tasks; ++t) {
    const auto& task = a.tasks[static_cast<size_t>(t)];
    json roles = json::array();
    if (task.roles & hub::server::kRoleTrueOwner) roles.push_back("trueowner");
    if (task.roles & hub::server::kRoleHolder) roles.push_back("holder");
    if (task.roles & hub::server::kRoleWaiter) roles.push_back("waiter");
    nodes.push_back({{"id", t},
                     {"kind", "task"},
                     {"ENQPLEX", task.enqplex},
                     {"SYSNAME", task.sysname},
                     {"JOBNAME", task.jobname},
                     {"ASID", task.asid},
                     {"roles", std::move(roles)},
                     {"WAITTIME", task.longestWait},
                     {"DEADLOCK", a.inCycle[static_cast<size_t>(t)] ? 1 : 0},
                     {"col", grid.col(t)},
                     {"row", grid.row(t)}});
  }
  for (json& m : missingNodes) {
    const int id = m["id"].get<int>();
    m["col"] = grid.col(id);
    m["row"] = grid.row(id);
    nodes.push_back(std::move(m));
  }
  // The rings, as the tree names them.
  json deadlocks = json::array();
  for (size_t i = 0; i < a.chains.size(); ++i)
    if (a.chains[i].depth == 0 && a.chains[i].deadlock)
      deadlocks.push_back({{"CHAIN", a.chains[i].chain},
                           {"ENQPLEX", a.tasks[static_cast<size_t>(a.chains[i].task)].enqplex},
                           {"PATH", hub::server::ringPath(a, static_cast<int>(i))}});
  return {{"nodes", std::move(nodes)}, {"deadlocks", std::move(deadlocks)}, {"edges", std::move(edges)},
          {"bands", grid.takeBands()}, {"columns", grid.columns()},         {"rows", grid.rows()}};
}

}  // namespace

json graphJson(const Analysis& a, size_t bands) { return firstBands(wholeGraph(a), bands); }

}  // namespace hub::web
