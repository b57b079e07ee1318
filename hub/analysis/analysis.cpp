// analysis.cpp - tasks, waits, rings, blocked counts and dependency chains
// from the merge view's rows.
//
// Every walk here marks the tasks it has reached, so none revisits one: a
// ring of waits ends the walk where it closes, and a chain of any length is
// walked without recursion.
#include "hub/analysis/analysis.h"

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
    EnqTask& task = a.tasks[static_cast<size_t>(at->second)];
    if (!row.holder()) {
      task.roles |= kRoleWaiter;
      task.longestWait = std::max(task.longestWait, row.waittime);
    } else {
      task.roles |= row.trueOwner() ? kRoleTrueOwner : kRoleHolder;
    }
  }
}

void findWaits(Analysis& a) {
  std::map<std::pair<int, int>, int> known;  // (waiter, resource) -> wait
  const auto& rows = a.contention.rows;
  a.waitOfRow.assign(rows.size(), -1);
  for (size_t r = 0; r < rows.size(); ++r) {
    const EnqTaskRow& row = rows[r];
    const EnqResource& res = a.contention.resources[static_cast<size_t>(row.resource)];
    if (row.holder() || res.topBlocker < 0) continue;
    int waiter = a.taskOfRow[r];
    auto [at, fresh] = known.try_emplace({waiter, row.resource}, static_cast<int>(a.waits.size()));
    a.waitOfRow[r] = at->second;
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
// on itself, is a ring.  Marks the tasks of rings and the waits inside one;
// returns the component of each task.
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
  for (EnqWait& w : a.waits)
    w.deadlock = a.inCycle[static_cast<size_t>(w.waiter)] &&
                 component[static_cast<size_t>(w.waiter)] == component[static_cast<size_t>(w.holder)];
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

// A wait's time as the chains order by it: a negative one counts as 0.
int64_t orderedWait(const EnqWait& w) { return std::max<int64_t>(0, w.waittime); }

// The rows of the chain starting at `start`, walked level by level from it
// to the tasks that wait on it, one row per task: a task waiting on two
// holders of the chain shows under the one reached first (at the same
// level, the one it waits on longest), and a wait back to a task already
// listed gets no row, so the walk ends where a ring closes.  `startWait` is
// the wait a ring's start carries (-1 for a root blocker).
std::vector<ChainRow> walkChain(const Analysis& a, const Links& l, int start, int startWait, Marks& reached) {
  std::vector<ChainRow> rows;
  reached.clear();
  rows.push_back({0, 0, start, startWait, -1, a.inCycle[static_cast<size_t>(start)]});
  reached.set(start);
  size_t levelBegin = 0, levelEnd = 1;
  while (levelBegin < levelEnd) {
    for (size_t r = levelBegin; r < levelEnd; ++r)
      for (int w : l.in[static_cast<size_t>(rows[r].task)]) {
        const int waiter = a.waits[static_cast<size_t>(w)].waiter;
        if (!reached.test(waiter))
          rows.push_back(
              {0, rows[r].depth + 1, waiter, w, static_cast<int>(r), a.inCycle[static_cast<size_t>(waiter)]});
      }
    // The new level: longest wait first, ties in row order; then each task
    // keeps its first row.  Parents stay where they are (earlier levels).
    auto first = rows.begin() + static_cast<std::ptrdiff_t>(levelEnd);
    std::stable_sort(first, rows.end(), [&](const ChainRow& x, const ChainRow& y) {
      const EnqWait& wx = a.waits[static_cast<size_t>(x.wait)];
      const EnqWait& wy = a.waits[static_cast<size_t>(y.wait)];
      if (orderedWait(wx) != orderedWait(wy)) return orderedWait(wx) > orderedWait(wy);
      return wx.firstRow < wy.firstRow;
    });
    auto kept = std::remove_if(first, rows.end(), [&](const ChainRow& r) {
      if (reached.test(r.task)) return true;
      reached.set(r.task);
      return false;
    });
    rows.erase(kept, rows.end());
    levelBegin = levelEnd;
    levelEnd = rows.size();
  }
  return rows;
}

// The longest of task `t`'s waits on tasks of its own ring (-1 when none),
// ties to the first.
int longestRingWait(const Analysis& a, const Links& l, const std::vector<int>& component, size_t t) {
  int longest = -1;
  for (int w : l.out[t]) {
    const EnqWait& wait = a.waits[static_cast<size_t>(w)];
    if (component[static_cast<size_t>(wait.holder)] != component[t]) continue;
    if (longest < 0 || orderedWait(wait) > orderedWait(a.waits[static_cast<size_t>(longest)])) longest = w;
  }
  return longest;
}

// The chains: one from each root blocker (a task others wait on that waits
// for nothing), one from each ring, starting at its task whose wait inside
// the ring is longest.  Numbered by their longest wait, longest first.
void buildChains(Analysis& a, const Links& l, const std::vector<int>& component) {
  const size_t n = a.tasks.size();
  struct Start {
    int task, wait;
  };
  std::vector<Start> starts;
  std::map<int, Start> ringStart;  // component -> its start
  for (size_t t = 0; t < n; ++t) {
    if (a.inCycle[t]) {
      const Start here{static_cast<int>(t), longestRingWait(a, l, component, t)};
      auto [at, fresh] = ringStart.try_emplace(component[t], here);
      if (!fresh && orderedWait(a.waits[static_cast<size_t>(here.wait)]) >
                        orderedWait(a.waits[static_cast<size_t>(at->second.wait)]))
        at->second = here;
    } else if (l.out[t].empty() && !l.in[t].empty()) {
      starts.push_back({static_cast<int>(t), -1});
    }
  }
  for (const auto& [ring, start] : ringStart) starts.push_back(start);
  std::sort(starts.begin(), starts.end(), [&](const Start& x, const Start& y) {
    return a.tasks[static_cast<size_t>(x.task)].firstRow < a.tasks[static_cast<size_t>(y.task)].firstRow;
  });

  struct Chain {
    std::vector<ChainRow> rows;
    int64_t longest = 0;
  };
  std::vector<Chain> chains;
  Marks reached(n);
  for (const Start& start : starts) {
    Chain c{walkChain(a, l, start.task, start.wait, reached)};
    for (const ChainRow& r : c.rows)
      if (r.wait >= 0) c.longest = std::max(c.longest, orderedWait(a.waits[static_cast<size_t>(r.wait)]));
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

std::string ringPath(const Analysis& a, int start) {
  const ChainRow& first = a.chains[static_cast<size_t>(start)];
  const int closing = a.waits[static_cast<size_t>(first.wait)].holder;
  for (size_t r = static_cast<size_t>(start); r < a.chains.size() && a.chains[r].chain == first.chain; ++r)
    if (a.chains[r].task == closing)
      return chainPath(a, static_cast<int>(r)) + " <- " + taskLabel(a.tasks[static_cast<size_t>(first.task)]);
  return chainPath(a, start);  // not reached: the ring's tasks are all in its chain
}

}  // namespace hub::server
