// analysis.h - contention analysis over the merge view's rows: who waits on
// whom, across every enqplex.
//
// The input is MENTRENQ's report joined with its detail rows (readContention).
// A task is (enqplex, system, asid, job name).  A waiter waits on the top
// blocker of its resource: the resource's first true owner in detail-row
// order, else its first holder; a resource without a holder has no top
// blocker (its owner is not visible).  A task that waits for one resource
// and is the top blocker of another links two waits into a chain.
//
// The analysis is finite on any input: every walk marks what it has visited,
// so a ring of waits (a deadlock) or a chain of any length ends.
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <string>
#include <vector>

namespace hub::server {

// ---- the rows analysed ---------------------------------------------------------

// TRUEOWNER of a MENTRENQ detail row, as the merge view sets it; an owner
// that is not the true owner (the MIM job) has 0.
constexpr int kTrueOwnerFlag = 128;
constexpr int kWaiterFlag = 64;

// One owner or waiter of a contended resource (a MENTRENQ detail row).
struct EnqTaskRow {
  int resource = 0;     // in Contention::resources
  std::string jobname;  // OWNINGAS of a holder, WAITINGAS of a waiter
  std::string sysname, plxname;
  int asid = 0, type = 0;
  int64_t waittime = 0;
  int trueowner = 0;  // kTrueOwnerFlag, kWaiterFlag or 0
  bool holder() const { return trueowner != kWaiterFlag; }
  bool trueOwner() const { return trueowner == kTrueOwnerFlag; }
};

struct EnqResource {
  std::string enqplex, major, minor;
  std::vector<int> holders, waiters;  // rows, in detail-row order
  int topBlocker = -1;                // row; -1: no holder is visible
  int64_t longestWait = 0;            // the longest WAITTIME of its waiters, 0 at least
};

struct Contention {
  std::vector<EnqResource> resources;  // in the report's order
  std::vector<EnqTaskRow> rows;        // resource by resource, each in detail-row order
};

// MENTRENQ's report with the columns a report row fills, in the order the
// view returns it: ENQPLEX, MAJORNAME, MINORNAME, OWNTASKCT, WAITTASKCT,
// MAXWAITTM.
extern const char* const kReportQuery;

// Reads the report joined with its detail rows through `db`'s view tables:
// one report query and one detail query per resource.  False and the
// failing query's message when a view query fails.
bool readContention(sqlite3* db, Contention* out, std::string* error);

// Adds one detail row to the last resource of `out` (row.resource is set
// here): a holder or a waiter, the top blocker and the longest wait as
// readContention finds them.  REQUIRES: out->resources is not empty.
void addContentionRow(Contention* out, EnqTaskRow row);

// ---- the analysis ----------------------------------------------------------------

// What a task is seen doing, over all its rows (EnqTask::roles).
enum TaskRole : unsigned {
  kRoleTrueOwner = 1,  // the true owner of some resource
  kRoleHolder = 2,     // an owner that is not the true owner (the MIM job)
  kRoleWaiter = 4,     // waits for some resource
};

struct EnqTask {
  std::string enqplex, sysname, jobname;
  int asid = 0;
  int firstRow = 0;         // its first row: ties between tasks go by it
  unsigned roles = 0;       // TaskRole bits
  int64_t longestWait = 0;  // the longest WAITTIME of its waits, 0 at least
};

// A task waiting for a resource on the resource's top blocker.  A task
// reported twice for one resource (by two PlexHubs) waits once, for the
// longer of the two times.
struct EnqWait {
  int waiter = 0, holder = 0;  // tasks
  int resource = 0;
  int64_t waittime = 0;
  int firstRow = 0;       // the waiter's first row for the resource
  bool deadlock = false;  // the holder waits on the waiter, directly or through others
};

// One row of a dependency chain: one per task of the chain.
struct ChainRow {
  int chain = 0;  // from 1, in order of the chains' longest wait
  int depth = 0;
  int task = 0;
  // What the task waits for (EnqWait): -1 at depth 0, except at a ring's
  // start, which carries its own wait on the ring.
  int wait = -1;
  int parent = -1;  // the chain row of its holder; -1 at depth 0
  bool deadlock = false;
};

struct Analysis {
  Contention contention;
  std::vector<EnqTask> tasks;
  std::vector<int> taskOfRow;     // per row of the contention
  std::vector<int> waitOfRow;     // per row: its EnqWait, -1 for a holder or an owner not visible
  std::vector<EnqWait> waits;     // in the order of their first rows
  std::vector<bool> inCycle;      // per task: it waits on itself through others
  std::vector<int> waiterOrder;   // waiter rows by WAITTIME, longest first
  std::vector<int> blockerOrder;  // holder rows by their resource's longest wait
  std::vector<int> blocked;       // per row (holders): tasks that wait on it, directly or not
  std::vector<ChainRow> chains;   // by chain, then depth, then longest wait
};

Analysis analyseContention(Contention contention);

// "JOBNAME@SYSNAME"; a blank job name shows as "(blank)".
std::string taskLabel(const EnqTask& task);
// The chain from its root down to the task of `row`: "ROOT@SYS <- ... <- TASK@SYS".
std::string chainPath(const Analysis& analysis, int row);
// The ring of the chain starting at chain row `start` (a depth-0 row of a
// deadlock), closed at its start: "A@SYS <- B@SYS <- A@SYS".
std::string ringPath(const Analysis& analysis, int start);

// ---- the analysis tables -----------------------------------------------------------

struct AnalysisColumn {
  const char* name;
  bool integer;  // else text
};

struct AnalysisTableDef {
  const char* name;  // "ENQWAITERS"
  std::vector<AnalysisColumn> columns;
};

// ENQWAITERS, ENQBLOCKERS and ENQCHAINS.
const std::vector<AnalysisTableDef>& analysisTables();

// Registers the analysis tables as eponymous virtual tables on `db`, which
// must serve MENTRENQ.  Returns an SQLite result code.
int registerAnalysisTables(sqlite3* db);

}  // namespace hub::server
