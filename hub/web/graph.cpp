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

// A wait edge from node `from` to node `to`.
json waitEdge(int from, int to, const EnqResource& res, int64_t waittime, bool deadlock) {
  return {{"from", from},
          {"to", to},
          {"kind", "waits"},
          {"MAJORNAME", res.major},
          {"MINORNAME", res.minor},
          {"WAITTIME", waittime},
          {"DEADLOCK", deadlock ? 1 : 0}};
}

// The graph as it is built: its grid, its edges and the nodes of the
// resources whose owner is not visible (numbered after the tasks).
class GraphBuilder {
 public:
  explicit GraphBuilder(const Analysis& a) : a_(a), tasks_(static_cast<int>(a.tasks.size())) {
    const auto& resources = a.contention.resources;
    for (size_t r = 0; r < resources.size(); ++r)
      if (resources[r].topBlocker < 0 && !resources[r].waiters.empty()) ownerless_.push_back(static_cast<int>(r));
    std::stable_sort(ownerless_.begin(), ownerless_.end(), [&](int x, int y) {
      return resources[static_cast<size_t>(x)].longestWait > resources[static_cast<size_t>(y)].longestWait;
    });
    grid_ = Grid(static_cast<size_t>(tasks_) + ownerless_.size());
  }

  json build() {
    const std::vector<std::vector<int>> coholders = addCoholds();
    placeChains(coholders);
    for (const auto& w : a_.waits)
      edges_.push_back(waitEdge(w.waiter, w.holder, a_.contention.resources[static_cast<size_t>(w.resource)],
                                w.waittime, w.deadlock));
    placeOwnerless();
    // Last, whoever has no place yet: holders nobody waits on.
    for (int t = 0; t < tasks_; ++t) grid_.add(t, 0);
    grid_.endBand({{"kind", "idle"}, {"resources", 0}, {"WAITTIME", 0}, {"DEADLOCK", 0}});
    return {{"nodes", nodes()},           {"deadlocks", deadlocks()},   {"edges", std::move(edges_)},
            {"bands", grid_.takeBands()}, {"columns", grid_.columns()}, {"rows", grid_.rows()}};
  }

 private:
  int taskOf(int row) const { return a_.taskOfRow[static_cast<size_t>(row)]; }

  // The "coholds" edges: a holder of a resource beside its top blocker.
  // Returns them by top blocker task.
  std::vector<std::vector<int>> addCoholds() {
    std::vector<std::vector<int>> coholders(static_cast<size_t>(tasks_));
    std::set<std::pair<int, int>> pairs;
    for (const EnqResource& res : a_.contention.resources) {
      if (res.topBlocker < 0) continue;
      const int top = taskOf(res.topBlocker);
      for (int h : res.holders) {
        const int t = taskOf(h);
        if (t == top || !pairs.insert({t, top}).second) continue;
        coholders[static_cast<size_t>(top)].push_back(t);
        edges_.push_back(
            {{"from", t}, {"to", top}, {"kind", "coholds"}, {"MAJORNAME", res.major}, {"MINORNAME", res.minor}});
      }
    }
    return coholders;
  }

  // Each chain a band, its co-holders beside the tasks they hold with.
  void placeChains(const std::vector<std::vector<int>>& coholders) {
    for (size_t i = 0, first = 0; i < a_.chains.size(); ++i) {
      const auto& c = a_.chains[i];
      grid_.add(c.task, c.depth);
      for (int co : coholders[static_cast<size_t>(c.task)]) grid_.add(co, c.depth);
      if (i + 1 == a_.chains.size() || a_.chains[i + 1].chain != c.chain) {
        grid_.endBand(chainBand(a_, first, i + 1));
        first = i + 1;
      }
    }
  }

  // Each resource whose owner is not visible a band: its node, then its
  // waiters, longest wait first.
  void placeOwnerless() {
    const auto& rows = a_.contention.rows;
    for (size_t k = 0; k < ownerless_.size(); ++k) {
      const EnqResource& res = a_.contention.resources[static_cast<size_t>(ownerless_[k])];
      const int node = tasks_ + static_cast<int>(k);
      grid_.add(node, 0);
      std::vector<int> waiters = res.waiters;
      std::stable_sort(waiters.begin(), waiters.end(), [&](int x, int y) {
        return rows[static_cast<size_t>(x)].waittime > rows[static_cast<size_t>(y)].waittime;
      });
      for (int w : waiters) {
        grid_.add(taskOf(w), 1);
        edges_.push_back(waitEdge(taskOf(w), node, res, rows[static_cast<size_t>(w)].waittime, false));
      }
      grid_.endBand({{"kind", "missing"},
                     {"ENQPLEX", res.enqplex},
                     {"MAJORNAME", res.major},
                     {"MINORNAME", res.minor},
                     {"resources", 1},
                     {"WAITTIME", res.longestWait},
                     {"DEADLOCK", 0}});
    }
  }

  // The tasks, then the missing-owner nodes, each with its grid place.
  json nodes() const {
    json nodes = json::array();
    for (int t = 0; t < tasks_; ++t) {
      const auto& task = a_.tasks[static_cast<size_t>(t)];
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
                       {"DEADLOCK", a_.inCycle[static_cast<size_t>(t)] ? 1 : 0},
                       {"col", grid_.col(t)},
                       {"row", grid_.row(t)}});
    }
    for (size_t k = 0; k < ownerless_.size(); ++k) {
      const EnqResource& res = a_.contention.resources[static_cast<size_t>(ownerless_[k])];
      const int id = tasks_ + static_cast<int>(k);
      nodes.push_back({{"id", id},
                       {"kind", "missing"},
                       {"ENQPLEX", res.enqplex},
                       {"MAJORNAME", res.major},
                       {"MINORNAME", res.minor},
                       {"col", grid_.col(id)},
                       {"row", grid_.row(id)}});
    }
    return nodes;
  }

  // The rings, as the tree names them.
  json deadlocks() const {
    json deadlocks = json::array();
    for (size_t i = 0; i < a_.chains.size(); ++i)
      if (a_.chains[i].depth == 0 && a_.chains[i].deadlock)
        deadlocks.push_back({{"CHAIN", a_.chains[i].chain},
                             {"ENQPLEX", a_.tasks[static_cast<size_t>(a_.chains[i].task)].enqplex},
                             {"PATH", hub::server::ringPath(a_, static_cast<int>(i))}});
    return deadlocks;
  }

  const Analysis& a_;
  const int tasks_;
  std::vector<int> ownerless_;  // resources, longest wait first
  Grid grid_{0};
  json edges_ = json::array();
};

}  // namespace

json graphJson(const Analysis& a, size_t bands) { return firstBands(GraphBuilder(a).build(), bands); }

}  // namespace hub::web
