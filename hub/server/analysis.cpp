// analysis.cpp - tasks, waits, rings, blocked counts and dependency chains
// from the merge view's rows.
//
// Every walk here marks the tasks it has reached, so none revisits one: a
// ring of waits ends the walk where it closes, and a chain of any length is
// walked without recursion.
#include "hub/server/analysis.h"

#include <algorithm>
#include <map>
#include <tuple>
#include <utility>

namespace hub::server {
namespace {

using Key = std::tuple<std::string, std::string, int, std::string>;  // enqplex, system, asid, job

// Waits by task: what each task waits for (out) and who waits on it (in).
struct Links {
  std::vector<std::vector<int>> out, in;
};

Links linksOf(const Analysis& a) {
  Links l;
  l.out.resize(a.tasks.size());
  l.in.resize(a.tasks.size());
  for (size_t w = 0; w < a.waits.size(); ++w) {
    l.out[static_cast<size_t>(a.waits[w].waiter)].push_back(static_cast<int>(w));
    l.in[static_cast<size_t>(a.waits[w].holder)].push_back(static_cast<int>(w));
  }
  return l;
}

void findTasks(Analysis& a) {
  std::map<Key, int> known;
  const auto& rows = a.contention.rows;
  a.taskOfRow.resize(rows.size());
  for (size_t r = 0; r < rows.size(); ++r) {
    const EnqTaskRow& row = rows[r];
    const std::string& enqplex = a.contention.resources[static_cast<size_t>(row.resource)].enqplex;
    auto [at, fresh] =
        known.try_emplace(Key{enqplex, row.sysname, row.asid, row.jobname}, static_cast<int>(a.tasks.size()));
    if (fresh) a.tasks.push_back({enqplex, row.sysname, row.jobname, row.asid, static_cast<int>(r)});
    a.taskOfRow[r] = at->second;
  }
}

void findWaits(Analysis& a) {
  std::map<std::pair<int, int>, int> known;  // (waiter, resource) -> wait
  const auto& rows = a.contention.rows;
  for (size_t r = 0; r < rows.size(); ++r) {
    const EnqTaskRow& row = rows[r];
    const EnqResource& res = a.contention.resources[static_cast<size_t>(row.resource)];
    if (row.holder() || res.topBlocker < 0) continue;
    int waiter = a.taskOfRow[r];
    auto [at, fresh] = known.try_emplace({waiter, row.resource}, static_cast<int>(a.waits.size()));
    if (fresh)
      a.waits.push_back(
          {waiter, a.taskOfRow[static_cast<size_t>(res.topBlocker)], row.resource, row.waittime, static_cast<int>(r)});
    else
      a.waits[static_cast<size_t>(at->second)].waittime =
          std::max(a.waits[static_cast<size_t>(at->second)].waittime, row.waittime);
  }
}

// Strongly connected components of the waits (Tarjan's algorithm with an
// explicit stack); a component of two or more tasks, or of one that waits
// on itself, is a ring.  Returns the component of each task.
std::vector<int> findRings(Analysis& a, const Links& l) {
  const size_t n = a.tasks.size();
  std::vector<int> index(n, -1), low(n, 0), component(n, -1);
  std::vector<bool> onStack(n, false);
  std::vector<int> stack;
  std::vector<std::pair<int, size_t>> walk;  // task, next of its waits to follow
  int counter = 0, components = 0;
  a.inCycle.assign(n, false);
  for (size_t start = 0; start < n; ++start) {
    if (index[start] >= 0) continue;
    walk.push_back({static_cast<int>(start), 0});
    while (!walk.empty()) {
      auto& [t, next] = walk.back();
      const size_t u = static_cast<size_t>(t);
      if (next == 0 && index[u] < 0) {
        index[u] = low[u] = counter++;
        stack.push_back(t);
        onStack[u] = true;
      }
      if (next < l.out[u].size()) {
        const size_t v = static_cast<size_t>(a.waits[static_cast<size_t>(l.out[u][next++])].holder);
        if (index[v] < 0)
          walk.push_back({static_cast<int>(v), 0});
        else if (onStack[v])
          low[u] = std::min(low[u], index[v]);
        continue;
      }
      if (low[u] == index[u]) {
        std::vector<int> members;
        int m;
        do {
          m = stack.back();
          stack.pop_back();
          onStack[static_cast<size_t>(m)] = false;
          component[static_cast<size_t>(m)] = components;
          members.push_back(m);
        } while (m != t);
        const int task = t;  // (a structured binding is not captured by every compiler)
        bool selfWait = std::any_of(l.out[u].begin(), l.out[u].end(),
                                    [&](int w) { return a.waits[static_cast<size_t>(w)].holder == task; });
        if (members.size() > 1 || selfWait)
          for (int member : members) a.inCycle[static_cast<size_t>(member)] = true;
        ++components;
      }
      walk.pop_back();
      if (!walk.empty()) {
        const size_t parent = static_cast<size_t>(walk.back().first);
        low[parent] = std::min(low[parent], low[u]);
      }
    }
  }
  return component;
}

// Rows in ENQWAITERS and ENQBLOCKERS order: longest first, ties in row order.
void orderRows(Analysis& a) {
  const auto& rows = a.contention.rows;
  const auto& res = a.contention.resources;
  for (size_t r = 0; r < rows.size(); ++r)
    (rows[r].holder() ? a.blockerOrder : a.waiterOrder).push_back(static_cast<int>(r));
  std::stable_sort(a.waiterOrder.begin(), a.waiterOrder.end(), [&](int x, int y) {
    return rows[static_cast<size_t>(x)].waittime > rows[static_cast<size_t>(y)].waittime;
  });
  auto blockTime = [&](int r) { return res[static_cast<size_t>(rows[static_cast<size_t>(r)].resource)].longestWait; };
  std::stable_sort(a.blockerOrder.begin(), a.blockerOrder.end(),
                   [&](int x, int y) { return blockTime(x) > blockTime(y); });
}

// A set of tasks that is emptied in constant time.
struct Marks {
  explicit Marks(size_t n) : stamp(n, 0) {}
  void clear() { ++current; }
  bool test(int t) const { return stamp[static_cast<size_t>(t)] == current; }
  void set(int t) { stamp[static_cast<size_t>(t)] = current; }
  std::vector<unsigned> stamp;
  unsigned current = 1;
};

// BLOCKED of every holder row: the tasks that wait on its resource, and
// every task that waits on one of those through others, each once; the
// holder itself (waiting on its own resource through a ring) not counted.
void countBlocked(Analysis& a, const Links& l) {
  const auto& rows = a.contention.rows;
  a.blocked.assign(rows.size(), 0);
  Marks reached(a.tasks.size());
  std::vector<int> queue;
  for (const EnqResource& res : a.contention.resources) {
    if (res.holders.empty()) continue;
    reached.clear();
    queue.clear();
    for (int w : res.waiters) {
      int t = a.taskOfRow[static_cast<size_t>(w)];
      if (!reached.test(t)) {
        reached.set(t);
        queue.push_back(t);
      }
    }
    for (size_t i = 0; i < queue.size(); ++i)
      for (int w : l.in[static_cast<size_t>(queue[i])]) {
        int t = a.waits[static_cast<size_t>(w)].waiter;
        if (!reached.test(t)) {
          reached.set(t);
          queue.push_back(t);
        }
      }
    for (int h : res.holders) {
      int t = a.taskOfRow[static_cast<size_t>(h)];
      a.blocked[static_cast<size_t>(h)] = static_cast<int>(queue.size()) - (reached.test(t) ? 1 : 0);
    }
  }
}

// The rows of the chain starting at `start`, walked level by level from it
// to the tasks that wait on it.  Every wait on a reached task gives a row,
// so a task waiting on two holders shows under each; only a task's first
// row (in chain order) is walked on from, so the walk ends where a ring
// closes.
// `firstRowOf` holds -1 for every task and is left so.
std::vector<ChainRow> walkChain(const Analysis& a, const Links& l, int start, Marks& reached,
                                std::vector<int>& firstRowOf) {
  std::vector<ChainRow> rows;
  reached.clear();
  rows.push_back({0, 0, start, -1, -1, a.inCycle[static_cast<size_t>(start)]});
  reached.set(start);
  firstRowOf[static_cast<size_t>(start)] = 0;
  size_t levelBegin = 0, levelEnd = 1;
  while (levelBegin < levelEnd) {
    for (size_t r = levelBegin; r < levelEnd; ++r) {
      const int holder = rows[r].task;
      if (firstRowOf[static_cast<size_t>(holder)] != static_cast<int>(r)) continue;
      for (int w : l.in[static_cast<size_t>(holder)]) {
        const int waiter = a.waits[static_cast<size_t>(w)].waiter;
        rows.push_back({0, rows[r].depth + 1, waiter, w, static_cast<int>(r), a.inCycle[static_cast<size_t>(waiter)]});
      }
    }
    // The new level: longest wait first, ties in row order.  Parents stay
    // where they are (earlier levels), so sorting keeps them valid.
    auto first = rows.begin() + static_cast<std::ptrdiff_t>(levelEnd);
    std::stable_sort(first, rows.end(), [&](const ChainRow& x, const ChainRow& y) {
      const EnqWait& wx = a.waits[static_cast<size_t>(x.wait)];
      const EnqWait& wy = a.waits[static_cast<size_t>(y.wait)];
      if (wx.waittime != wy.waittime) return wx.waittime > wy.waittime;
      return wx.firstRow < wy.firstRow;
    });
    for (size_t r = levelEnd; r < rows.size(); ++r)
      if (!reached.test(rows[r].task)) {
        reached.set(rows[r].task);
        firstRowOf[static_cast<size_t>(rows[r].task)] = static_cast<int>(r);
      }
    levelBegin = levelEnd;
    levelEnd = rows.size();
  }
  for (const ChainRow& r : rows) firstRowOf[static_cast<size_t>(r.task)] = -1;
  return rows;
}

// The chains: one from each root blocker (a task others wait on that waits
// for nothing), one from each ring, starting at its task with the longest
// wait.  Numbered by their longest wait, longest first.
void buildChains(Analysis& a, const Links& l, const std::vector<int>& component) {
  const size_t n = a.tasks.size();
  auto longestWaitOf = [&](size_t t) {
    int64_t longest = 0;
    for (int w : l.out[t]) longest = std::max(longest, a.waits[static_cast<size_t>(w)].waittime);
    return longest;
  };
  std::vector<int> starts;
  std::map<int, int> ringStart;  // component -> task
  for (size_t t = 0; t < n; ++t) {
    if (a.inCycle[t]) {
      auto [at, fresh] = ringStart.try_emplace(component[t], static_cast<int>(t));
      if (!fresh && longestWaitOf(t) > longestWaitOf(static_cast<size_t>(at->second))) at->second = static_cast<int>(t);
    } else if (l.out[t].empty() && !l.in[t].empty()) {
      starts.push_back(static_cast<int>(t));
    }
  }
  for (const auto& [ring, task] : ringStart) starts.push_back(task);
  std::sort(starts.begin(), starts.end(), [&](int x, int y) {
    return a.tasks[static_cast<size_t>(x)].firstRow < a.tasks[static_cast<size_t>(y)].firstRow;
  });

  struct Chain {
    std::vector<ChainRow> rows;
    int64_t longest = 0;
  };
  std::vector<Chain> chains;
  Marks reached(n);
  std::vector<int> firstRowOf(n, -1);
  for (int start : starts) {
    Chain c{walkChain(a, l, start, reached, firstRowOf)};
    for (const ChainRow& r : c.rows)
      if (r.wait >= 0) c.longest = std::max(c.longest, a.waits[static_cast<size_t>(r.wait)].waittime);
    chains.push_back(std::move(c));
  }
  std::stable_sort(chains.begin(), chains.end(), [](const Chain& x, const Chain& y) { return x.longest > y.longest; });
  for (size_t c = 0; c < chains.size(); ++c) {
    const int offset = static_cast<int>(a.chains.size());
    for (ChainRow r : chains[c].rows) {
      r.chain = static_cast<int>(c) + 1;
      if (r.parent >= 0) r.parent += offset;
      a.chains.push_back(r);
    }
  }
}

}  // namespace

Analysis analyseContention(Contention contention) {
  Analysis a;
  a.contention = std::move(contention);
  findTasks(a);
  findWaits(a);
  const Links links = linksOf(a);
  const std::vector<int> component = findRings(a, links);
  orderRows(a);
  countBlocked(a, links);
  buildChains(a, links, component);
  return a;
}

std::string taskLabel(const EnqTask& task) {
  return (task.jobname.empty() ? std::string("(blank)") : task.jobname) + "@" + task.sysname;
}

std::string chainPath(const Analysis& a, int row) {
  std::vector<int> up;
  for (int r = row; r >= 0; r = a.chains[static_cast<size_t>(r)].parent) up.push_back(r);
  std::string path;
  for (auto it = up.rbegin(); it != up.rend(); ++it) {
    if (!path.empty()) path += " <- ";
    path += taskLabel(a.tasks[static_cast<size_t>(a.chains[static_cast<size_t>(*it)].task)]);
  }
  return path;
}

}  // namespace hub::server
