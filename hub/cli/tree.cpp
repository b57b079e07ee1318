// tree.cpp - the contention analysis drawn as a tree.
//
//   PLEXMIM  SYSDSN  PROD.PAYROLL.MASTER  longest wait 905
//     PAYUPDT   SYSE      true owner, exclusive
//     MIMGR1    SYSC      holder (not the true owner), exclusive
//       <- PAYRPT2   SYSD      waits 905, exclusive
//       <- PAYRPT1   SYSC      waits 640, exclusive
//
// A block per resource: its holders, the top blocker first, then its waiters,
// longest wait first.  A waiter that is the top blocker of other resources
// carries their blocks beneath it ("holds ..."), so a chain reads downwards
// from its root.  Deadlocks come first, each with its ring; then the
// resources whose top blocker waits for nothing (or whose owner is not
// visible), by the longest wait beneath them; then resources nobody is seen
// waiting for.  Each resource is drawn once; a second mention refers back.
// The drawing keeps its own stack, so a chain of any length is drawn without
// deep recursion; past a limit its indentation starts again, marked.
#include "tree.h"

#include <algorithm>
#include <cstdio>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "hub/server/explain.h"
#include "hub/text/terminal_text.h"
#include "messages.h"

namespace hubsql {
namespace {

using hub::server::Analysis;
using hub::server::EnqResource;
using hub::server::EnqTaskRow;

// A block nested deeper than kMaxIndent columns starts again at
// kRestartIndent, marked with its level.
constexpr size_t kMaxIndent = 40;
constexpr size_t kRestartIndent = 22;

const char* const kBold = "\x1b[1m";
const char* const kRed = "\x1b[1;31m";
const char* const kYellow = "\x1b[33m";
const char* const kDim = "\x1b[2m";

// A name of the hub's data, control characters shown visibly, padded to
// `width` columns.
std::string padded(const std::string& name, size_t width) {
  std::string s = hub::text::visible(name);
  const size_t n = hub::text::displayWidth(s);
  return n >= width ? s : s + std::string(width - n, ' ');
}

const char* typeName(int type) { return type == 1 ? "shared" : "exclusive"; }

class TreeWriter {
 public:
  TreeWriter(const Analysis& a, std::ostream& out, bool colour)
      : a_(a), out_(out), colour_(colour), drawn_(a.contention.resources.size(), false), topOf_(a.tasks.size()) {
    const auto& resources = a.contention.resources;
    for (size_t r = 0; r < resources.size(); ++r)
      if (resources[r].topBlocker >= 0 && !resources[r].waiters.empty())
        topOf_[static_cast<size_t>(taskOf(resources[r].topBlocker))].push_back(static_cast<int>(r));
  }

  void draw() {
    const auto& resources = a_.contention.resources;
    if (resources.empty()) {
      out_ << "No contended resource is visible.\n";
      return;
    }
    drawDeadlocks();
    // Roots: resources whose owner is not visible or whose top blocker waits
    // for nothing, by the longest wait anywhere beneath them.
    std::vector<int> roots;
    for (size_t r = 0; r < resources.size(); ++r) {
      const EnqResource& res = resources[r];
      if (res.waiters.empty() || drawn_[r]) continue;
      if (res.topBlocker < 0 ||
          !(a_.tasks[static_cast<size_t>(taskOf(res.topBlocker))].roles & hub::server::kRoleWaiter))
        roots.push_back(static_cast<int>(r));
    }
    std::vector<int64_t> longest(resources.size(), 0);
    for (int r : roots) longest[static_cast<size_t>(r)] = longestBeneath(r);
    std::stable_sort(roots.begin(), roots.end(),
                     [&](int x, int y) { return longest[static_cast<size_t>(x)] > longest[static_cast<size_t>(y)]; });
    for (int r : roots) drawRoot(r);
    // Every waited-for resource is reached from a root or a ring: this only
    // guards that none is ever left out.  Then the resources nobody is seen
    // waiting for.
    for (size_t r = 0; r < resources.size(); ++r)
      if (!resources[r].waiters.empty()) drawRoot(static_cast<int>(r));
    for (size_t r = 0; r < resources.size(); ++r) drawRoot(static_cast<int>(r));
  }

 private:
  int taskOf(int row) const { return a_.taskOfRow[static_cast<size_t>(row)]; }
  const EnqTaskRow& row(int r) const { return a_.contention.rows[static_cast<size_t>(r)]; }
  const EnqResource& resource(int r) const { return a_.contention.resources[static_cast<size_t>(r)]; }

  std::string paint(const char* code, const std::string& s) const {
    return colour_ ? std::string(code) + s + "\x1b[0m" : s;
  }

  void line(size_t indent, const std::string& text) { out_ << std::string(indent, ' ') << text << '\n'; }

  std::string resourceName(const EnqResource& res) const {
    return padded(res.major, 8) + "  " + hub::text::visible(res.minor);
  }

  std::string waitText(const EnqResource& res) const {
    return res.waiters.empty() ? "no waiter visible" : "longest wait " + std::to_string(res.longestWait);
  }

  // The largest wait of the resource and of every resource drawn beneath it.
  int64_t longestBeneath(int start) const {
    std::vector<bool> seen(a_.contention.resources.size(), false);
    std::vector<int> queue{start};
    seen[static_cast<size_t>(start)] = true;
    int64_t longest = 0;
    for (size_t i = 0; i < queue.size(); ++i) {
      const EnqResource& res = resource(queue[i]);
      longest = std::max(longest, res.longestWait);
      for (int w : res.waiters)
        for (int next : topOf_[static_cast<size_t>(taskOf(w))])
          if (!seen[static_cast<size_t>(next)]) {
            seen[static_cast<size_t>(next)] = true;
            queue.push_back(next);
          }
    }
    return longest;
  }

  void drawDeadlocks() {
    for (size_t i = 0; i < a_.chains.size(); ++i) {
      const auto& start = a_.chains[i];
      if (start.depth != 0 || !start.deadlock) continue;
      const std::string ring = hub::server::ringPath(a_, static_cast<int>(i));
      const auto& task = a_.tasks[static_cast<size_t>(start.task)];
      if (printed_) out_ << '\n';
      printed_ = true;
      out_ << paint(kRed, "DEADLOCK") << "  " << hub::text::visible(task.enqplex) << "  " << hub::text::visible(ring)
           << '\n';
      for (int r : topOf_[static_cast<size_t>(start.task)])
        if (!drawn_[static_cast<size_t>(r)]) drawBlock(r);
    }
  }

  void drawRoot(int r) {
    if (drawn_[static_cast<size_t>(r)]) return;
    if (printed_) out_ << '\n';
    printed_ = true;
    drawBlock(r);
  }

  // A resource's block and everything beneath it.
  struct Frame {
    bool holds;             // a waiter's list of the resources it holds, else a resource's waiters
    int item;               // the resource, or the waiting task
    size_t indent;          // of the frame's lines
    std::vector<int> list;  // waiter rows, or resources
    size_t next = 0;
    int level = 0;  // of nesting, shown once the indentation stops growing
  };

  void drawBlock(int top) {
    std::vector<Frame> stack;
    openResource(stack, top, 0, -1, 0);
    while (!stack.empty()) {
      Frame& f = stack.back();
      if (f.next >= f.list.size()) {
        stack.pop_back();
        continue;
      }
      const int item = f.list[f.next++];
      if (f.holds) {
        if (drawn_[static_cast<size_t>(item)]) {
          line(f.indent, paint(kDim, "holds " + resourceName(resource(item)) + "  (shown above)"));
          continue;
        }
        const size_t indent = f.indent;  // f goes when the stack grows
        const int task = f.item, level = f.level;
        openResource(stack, item, indent, task, level);
        continue;
      }
      const EnqTaskRow& w = row(item);
      const int task = taskOf(item);
      std::string text = "<- " + padded(w.jobname.empty() ? "(blank)" : w.jobname, 8) + "  " + padded(w.sysname, 8) +
                         "  waits " + std::to_string(w.waittime) + ", " + typeName(w.type);
      const int wait = a_.waitOfRow[static_cast<size_t>(item)];
      if (wait >= 0 && a_.waits[static_cast<size_t>(wait)].deadlock) text += "  " + paint(kRed, "DEADLOCK");
      const size_t indent = f.indent;
      const int level = f.level;
      line(indent, text);
      const auto& held = topOf_[static_cast<size_t>(task)];
      if (!held.empty()) stack.push_back({true, task, indent + 3, held, 0, level + 1});
    }
  }

  // Draws the header and holders of resource `r` and pushes its waiters.
  // Nested under the waiting task `holderTask` (-1 at the top), the header
  // says "holds" and that task is not listed again among the holders.
  void openResource(std::vector<Frame>& stack, int r, size_t indent, int holderTask, int level) {
    const EnqResource& res = resource(r);
    drawn_[static_cast<size_t>(r)] = true;
    std::string head =
        holderTask < 0 ? padded(res.enqplex, 8) + "  " + resourceName(res) : "holds " + resourceName(res);
    head += "  " + waitText(res);
    if (indent > kMaxIndent) {
      indent = kRestartIndent;
      head += "  (level " + std::to_string(level) + ")";
    }
    line(indent, holderTask < 0 ? paint(kBold, head) : head);
    const size_t inner = indent + 2;
    if (res.holders.empty()) line(inner, paint(kYellow, "owner not visible"));
    std::vector<int> holders = res.holders;
    std::stable_partition(holders.begin(), holders.end(), [&](int h) { return h == res.topBlocker; });
    for (int h : holders) {
      if (taskOf(h) == holderTask) continue;
      const EnqTaskRow& o = row(h);
      std::string what = o.trueOwner() ? "true owner" : "holder (not the true owner)";
      line(inner, padded(o.jobname.empty() ? "(blank)" : o.jobname, 8) + "  " + padded(o.sysname, 8) + "  " + what +
                      ", " + typeName(o.type));
    }
    std::vector<int> waiters = res.waiters;
    std::stable_sort(waiters.begin(), waiters.end(), [&](int x, int y) { return row(x).waittime > row(y).waittime; });
    stack.push_back({false, r, holderTask < 0 ? indent + 4 : inner, std::move(waiters), 0, level});
  }

  const Analysis& a_;
  std::ostream& out_;
  bool colour_;
  bool printed_ = false;
  std::vector<bool> drawn_;              // per resource
  std::vector<std::vector<int>> topOf_;  // per task: the waited-for resources it is the top blocker of
};

}  // namespace

void drawTree(const Analysis& analysis, std::ostream& out, bool colour) { TreeWriter(analysis, out, colour).draw(); }

bool drawContentionTree(hub::server::Server& server, std::ostream& out, std::ostream& err, const TreeOptions& options) {
  auto outer = std::move(server.onQueryEnd);
  std::optional<hub::server::QueryReport> failed;
  bool leaked = false;
  server.onQueryEnd = [&](const hub::server::QueryReport& r) {
    if (r.failed()) failed = r;
    if (std::string text = hub::server::notAskedText(r.notAsked); !text.empty()) err << "hubsql: " << text << '\n';
    if (options.leakCheck)
      for (const std::string& leak : leakLines(r)) {
        err << "hubsql: " << leak << '\n';
        leaked = true;
      }
  };
  hub::server::Contention contention;
  std::string error;
  bool ok = hub::server::readContention(server.db(), &contention, &error);
  server.onQueryEnd = std::move(outer);
  if (!ok) {
    err << "hubsql: "
        << hub::text::visible(failed ? hub::server::explainFailure(*failed, server.options().advice) : error) << '\n';
    return false;
  }
  drawTree(hub::server::analyseContention(std::move(contention)), out, options.colour);
  return !leaked;
}

}  // namespace hubsql
