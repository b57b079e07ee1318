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
  // A column of -1 marks a node without a place. The size is fixed here, so it must count the
  // missing-owner nodes as well as the tasks.
  explicit Grid(size_t nodes) : col_(nodes, -1), row_(nodes, -1) {}
  bool placed(int node) const { return col_[static_cast<size_t>(node)] >= 0; }
  // Adds `node` to the current band at `depth`, unless it has a place.
  void add(int node, int depth) {
    if (placed(node)) return;
    // used_ counts the cells taken in each column of the current band and grows when a deeper
    // column first appears.
    if (static_cast<size_t>(depth) >= used_.size()) used_.resize(static_cast<size_t>(depth) + 1, 0);
    col_[static_cast<size_t>(node)] = depth;
    // Nodes at the same depth stack downwards: with bandStart_ 3 and two cells already used in
    // column 1, the next node there gets row 5.
    row_[static_cast<size_t>(node)] = bandStart_ + used_[static_cast<size_t>(depth)]++;
    columns_ = std::max(columns_, depth + 1);
  }
  void endBand() {
    // A band is as tall as its fullest column: used_ of {1, 3, 2} moves the next band down by 3. A
    // band whose nodes all had places already has height 0 and leaves no blank rows.
    int height = used_.empty() ? 0 : *std::max_element(used_.begin(), used_.end());
    bandStart_ += height;
    used_.clear();
  }
  int col(int node) const { return col_[static_cast<size_t>(node)]; }
  int row(int node) const { return row_[static_cast<size_t>(node)]; }
  // Counts closed bands only, so it is right only after the last endBand().
  int rows() const { return bandStart_; }
  int columns() const { return columns_; }

 private:
  std::vector<int> col_, row_, used_;
  int bandStart_ = 0, columns_ = 0;
};

// Whether `from` reaches `to` along the waits (a task waits on a holder).
bool reaches(const std::vector<std::vector<int>>& waitsOn, int from, int to) {
  // Depth-first search with its own stack. A task is marked when pushed, so it is pushed at most
  // once and a cycle of waits cannot loop forever.
  std::vector<bool> seen(waitsOn.size(), false);
  std::vector<int> stack{from};
  seen[static_cast<size_t>(from)] = true;
  while (!stack.empty()) {
    int t = stack.back();
    stack.pop_back();
    if (t == to) return true;
    for (int next : waitsOn[static_cast<size_t>(t)])
      if (!seen[static_cast<size_t>(next)]) {
        seen[static_cast<size_t>(next)] = true;
        stack.push_back(next);
      }
  }
  return false;
}

}  // namespace

json graphJson(const Analysis& a) {
  const auto& rows = a.contention.rows;
  const auto& resources = a.contention.resources;
  const int tasks = static_cast<int>(a.tasks.size());
  // Holders, waiters and topBlocker are indexes into rows, while the graph's ids are task indexes;
  // several rows may belong to one task.
  auto taskOf = [&](int row) { return a.taskOfRow[static_cast<size_t>(row)]; };

  // The resources waited on with no visible holder, longest wait first; each
  // gets a node after the tasks.
  std::vector<int> ownerless;
  for (size_t r = 0; r < resources.size(); ++r)
    if (resources[r].topBlocker < 0 && !resources[r].waiters.empty()) ownerless.push_back(static_cast<int>(r));
  // The order found here also fixes the ids: with 5 tasks, the longest-waited resource becomes
  // node 5 and the next one node 6.
  std::stable_sort(ownerless.begin(), ownerless.end(), [&](int x, int y) {
    return resources[static_cast<size_t>(x)].longestWait > resources[static_cast<size_t>(y)].longestWait;
  });
  Grid grid(static_cast<size_t>(tasks) + ownerless.size());

  // Holders of a resource beside its top blocker, by top blocker task.
  std::vector<std::vector<int>> coholders(static_cast<size_t>(tasks));
  json edges = json::array();
  // Two tasks may share several resources; one edge is drawn for the pair, labelled with the first
  // resource that joins them.
  std::set<std::pair<int, int>> coholdPairs;
  for (const EnqResource& res : resources) {
    if (res.topBlocker < 0) continue;
    const int top = taskOf(res.topBlocker);
    for (int h : res.holders) {
      const int t = taskOf(h);
      // The top blocker is itself skipped, also when it appears through another of its rows.
      // insert() must come second, as it records the pair.
      if (t == top || !coholdPairs.insert({t, top}).second) continue;
      coholders[static_cast<size_t>(top)].push_back(t);
      edges.push_back({{"from", t}, {"to", top}, {"kind", "coholds"}, {"major", res.major}, {"minor", res.minor}});
    }
  }

  // Chains first, each a band.
  for (size_t i = 0; i < a.chains.size(); ++i) {
    const auto& c = a.chains[i];
    grid.add(c.task, c.depth);
    // Co-holders go into the column of the task they hold with, in the same band, unless an
    // earlier step placed them.
    for (int co : coholders[static_cast<size_t>(c.task)]) grid.add(co, c.depth);
    // The band closes when the next entry belongs to another chain, which relies on the entries of
    // a chain standing together in a.chains.
    if (i + 1 == a.chains.size() || a.chains[i + 1].chain != c.chain) grid.endBand();
  }

  // What each task waits on, for the deadlock test of its edges.
  std::vector<std::vector<int>> waitsOn(static_cast<size_t>(tasks));
  // Filled completely before the edges are built, as reaches() may have to follow any wait,
  // including later ones.
  for (const auto& w : a.waits) waitsOn[static_cast<size_t>(w.waiter)].push_back(w.holder);
  std::vector<int64_t> longestWait(static_cast<size_t>(tasks), 0);
  std::vector<bool> waiting(static_cast<size_t>(tasks), false);
  for (const auto& w : a.waits) {
    // Both ends being in a cycle is not enough. If A and B wait on each other, C and D do too, and
    // B also waits on C, then the edge from B to C joins two deadlocks without being part of one:
    // C never reaches B. The inCycle tests also spare the search for other edges.
    const bool deadlock = a.inCycle[static_cast<size_t>(w.waiter)] && a.inCycle[static_cast<size_t>(w.holder)] &&
                          reaches(waitsOn, w.holder, w.waiter);
    const EnqResource& res = resources[static_cast<size_t>(w.resource)];
    edges.push_back({{"from", w.waiter},
                     {"to", w.holder},
                     {"kind", "waits"},
                     {"major", res.major},
                     {"minor", res.minor},
                     {"wait", w.waittime},
                     {"deadlock", deadlock}});
  }

  // Then the resources whose owner is not visible, each a band.
  json nodes = json::array();
  std::vector<json> missingNodes;
  for (size_t k = 0; k < ownerless.size(); ++k) {
    const EnqResource& res = resources[static_cast<size_t>(ownerless[k])];
    const int node = tasks + static_cast<int>(k);
    // The missing owner takes column 0 and its waiters column 1. A waiter already placed in a
    // chain stays there, and its edge then crosses bands.
    grid.add(node, 0);
    std::vector<int> waiters = res.waiters;  // longest wait first
    std::stable_sort(waiters.begin(), waiters.end(), [&](int x, int y) {
      return rows[static_cast<size_t>(x)].waittime > rows[static_cast<size_t>(y)].waittime;
    });
    for (int w : waiters) {
      grid.add(taskOf(w), 1);
      const auto& row = rows[static_cast<size_t>(w)];
      // One edge for each waiting row, even when two rows share a task. It is never a deadlock,
      // since no edge leaves a missing-owner node.
      edges.push_back({{"from", taskOf(w)},
                       {"to", node},
                       {"kind", "waits"},
                       {"major", res.major},
                       {"minor", res.minor},
                       {"wait", row.waittime},
                       {"deadlock", false}});
    }
    grid.endBand();
    // Held back until the tasks are written, so that a node's position in the array equals its id.
    missingNodes.push_back(
        {{"id", node}, {"kind", "missing"}, {"enqplex", res.enqplex}, {"major", res.major}, {"minor", res.minor}});
  }
  // Last, whoever has no place yet: holders nobody waits on.
  for (int t = 0; t < tasks; ++t) grid.add(t, 0);
  grid.endBand();

  // Each task's roles, from its rows.
  std::vector<bool> trueOwner(static_cast<size_t>(tasks), false), mimHolder(static_cast<size_t>(tasks), false);
  // Roles add up over a task's rows, so one task can be holder and waiter at once. Its wait is the
  // longest of its waiting rows, or 0 without one.
  for (size_t r = 0; r < rows.size(); ++r) {
    const size_t t = static_cast<size_t>(a.taskOfRow[r]);
    if (rows[r].trueowner == 128) trueOwner[t] = true;
    if (rows[r].trueowner == 0) mimHolder[t] = true;
    if (!rows[r].holder()) {
      waiting[t] = true;
      longestWait[t] = std::max(longestWait[t], rows[r].waittime);
    }
  }
  for (int t = 0; t < tasks; ++t) {
    const auto& task = a.tasks[static_cast<size_t>(t)];
    const size_t i = static_cast<size_t>(t);
    nodes.push_back({{"id", t},
                     {"kind", "task"},
                     {"enqplex", task.enqplex},
                     {"sysname", task.sysname},
                     {"jobname", task.jobname},
                     {"asid", task.asid},
                     {"trueOwner", bool(trueOwner[i])},
                     {"mimHolder", bool(mimHolder[i])},
                     {"waiting", bool(waiting[i])},
                     {"wait", longestWait[i]},
                     {"deadlock", bool(a.inCycle[i])},
                     {"col", grid.col(t)},
                     {"row", grid.row(t)}});
  }
  for (json& m : missingNodes) {
    const int id = m["id"].get<int>();
    m["col"] = grid.col(id);
    m["row"] = grid.row(id);
    nodes.push_back(std::move(m));
  }
  return {{"nodes", std::move(nodes)}, {"edges", std::move(edges)}, {"columns", grid.columns()}, {"rows", grid.rows()}};
}

}  // namespace hub::web
