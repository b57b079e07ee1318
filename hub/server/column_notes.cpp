// column_notes.cpp - the notes on the tables' columns.
//
// The agents publish their figures without units: a time or an index is in
// the agent's own unit, and a note says so rather than name one.  A count
// says what it counts.
#include "hub/server/column_notes.h"

namespace hub::server {
namespace {

// One entry of the table that columnNote searches. The members are bare pointers to string
// literals, so an entry owns nothing and a note can be handed out without a copy.
struct ColumnNote {
  // Null stands for a family of tables rather than for a missing name: columnNote then asks
  // isSummary instead of comparing. It must be tested before use, since a string_view cannot be
  // made from a null pointer.
  const char* table;  // null: a column every summary table has
  // Matched exactly, upper case included, so it has to be spelled as in the catalog; a misspelt
  // entry is never found and its column gets null.
  const char* column;
  const char* note;
};

// The order carries meaning in two ways. The search takes the first match, so a summary table that
// needed its own text for PLXNAME would have to stand before the null entries. Within a table the
// entries follow the column order, and many notes lean on an earlier one: "its members" under
// MEMBERCT means the group named by GRP_NAME. Moving an entry can therefore leave its "its"
// pointing at the wrong thing. Where a note is split over two literals the compiler joins them, so
// the first part ends in a blank. A column added to the catalog needs an entry here too.
const ColumnNote kNotes[] = {
    // Every summary table.
    {nullptr, "PLXNAME", "the PlexHub's sysplex: its node name up to the first ':'"},
    {nullptr, "ORIGINNODE", "the agent node that gave the row"},
    {nullptr, "THRUNODE", "the node the view's statement for this PlexHub went AT"},

    {"MPLXCF", "STRUCTNAME", "the coupling facility structure with the most problem users"},
    {"MPLXCF", "CFSYSTEM", "the coupling facility that holds it"},
    {"MPLXCF", "PRBLMUSERS", "its connected users in a problem state (a count; the view ranks by it)"},
    {"MPLXCF", "TOTALUSERS", "all its connected users (a count)"},

    {"MPLXGRS", "GRSMVSNAME", "the system slowest to answer GRS requests"},
    {"MPLXGRS", "GRSACRSPTM", "its GRS response time over all requests, in the agent's unit (the view ranks by it)"},
    {"MPLXGRS", "GRSEXRSPTM", "its GRS response time for exclusive requests, in the agent's unit"},
    {"MPLXGRS", "GRSRESMIL", "the agent's GRS resource figure for the system, in the agent's unit"},

    {"MPLXENQ", "MAXWAITTM", "the longest wait on the resource, in the agent's unit (the view ranks by it)"},
    {"MPLXENQ", "MAJORNAME", "the resource waited on longest: its major name"},
    {"MPLXENQ", "MINORNAME", "its minor name"},
    {"MPLXENQ", "WAITTASKCT", "the tasks waiting for it (a count)"},

    {"MPLXDAS", "GROUPNAME", "the DASD group with the most contended volume"},
    {"MPLXDAS", "HICONTNDX",
     "the highest contention index of a volume of the group, as the agent computes it "
     "(the view ranks by it)"},
    {"MPLXDAS", "HICONDXVOL", "the volume with that index"},
    {"MPLXDAS", "AVGCONTNDX", "the group's average contention index"},

    {"MPLXXCF", "GRP_NAME", "the XCF group with the most members in trouble"},
    {"MPLXXCF", "MEMBERCT", "its members (a count)"},
    {"MPLXXCF", "PROBCT", "its members with a problem (a count; the view ranks by it)"},

    {"MPLXWLM", "CLSNAME", "the service class whose period 1 is furthest from its goal"},
    {"MPLXWLM", "PERHINDX", "period 1's performance index, as the agent gives it (the view ranks by it)"},
    {"MPLXWLM", "PERHACT", "period 1's achieved figure, in the unit of its goal type"},
    {"MPLXWLM", "PERGOAL", "period 1's goal, as the agent words it"},
    {"MPLXWLM", "PERGIMP", "the goal's importance"},
    {"MPLXWLM", "PERGLTYP", "the goal type, the agent's code"},
    {"MPLXWLM", "PERUNIT", "the unit of the goal, the agent's code"},

    {"MENTRENQ", "MAJORNAME", "the resource: its major name (index predicate)"},
    {"MENTRENQ", "MINORNAME", "its minor name (index predicate)"},
    {"MENTRENQ", "OWNTASKCT", "the resource's owners over the enqplex, each task once (a count)"},
    {"MENTRENQ", "WAITTASKCT", "its waiters over the enqplex, each task once (a count)"},
    {"MENTRENQ", "MAXWAITTM", "the longest WAITTIME of its detail rows, 0 when none is above 0; the agent's unit"},
    {"MENTRENQ", "OWNINGAS", "detail: the owner's job name (blank for a waiter)"},
    {"MENTRENQ", "WAITINGAS", "detail: the waiter's job name (blank for an owner)"},
    {"MENTRENQ", "SYSNAME", "detail: the task's system"},
    {"MENTRENQ", "SWAPPED", "detail: the agent's swapped flag"},
    {"MENTRENQ", "TYPE", "detail: the request, 0 exclusive, 1 shared"},
    {"MENTRENQ", "ASID", "detail: the task's address space"},
    {"MENTRENQ", "WAITTIME", "detail: how long the task has waited, in the agent's unit"},
    {"MENTRENQ", "REPORT", "YES on a report row, blank on a detail row (index predicate)"},
    {"MENTRENQ", "ORIGINNODE", "detail: the agent node that reported the task (blank: only its system did)"},
    {"MENTRENQ", "PLXNAME", "detail: the PlexHub the task came through"},
    {"MENTRENQ", "ENQPLEX", "the enqplex (index predicate)"},
    {"MENTRENQ", "TRUEOWNER", "detail: 128 a true owner, 0 an owner that is not (the MIM job), 64 a waiter"},

    {"ENQWAITERS", "ENQPLEX", "the enqplex"},
    {"ENQWAITERS", "PLXNAME", "the PlexHub that reported the waiter"},
    {"ENQWAITERS", "SYSNAME", "the waiter's system"},
    {"ENQWAITERS", "JOBNAME", "its job name"},
    {"ENQWAITERS", "ASID", "its address space"},
    {"ENQWAITERS", "TYPE", "its request, 0 exclusive, 1 shared"},
    {"ENQWAITERS", "WAITTIME", "how long it has waited, in the agent's unit"},
    {"ENQWAITERS", "MAJORNAME", "the resource it waits for: its major name"},
    {"ENQWAITERS", "MINORNAME", "its minor name"},
    {"ENQWAITERS", "HOLDERS", "the resource's owners (a count of its detail rows)"},
    {"ENQWAITERS", "WAITERS", "the resource's waiters (a count of its detail rows)"},
    {"ENQWAITERS", "BLOCKER",
     "the job name of the resource's top blocker, whom the waiter waits on "
     "(blank: no owner is visible)"},
    {"ENQWAITERS", "BLOCKERSYS", "the top blocker's system"},

    {"ENQBLOCKERS", "ENQPLEX", "the enqplex"},
    {"ENQBLOCKERS", "PLXNAME", "the PlexHub that reported the owner"},
    {"ENQBLOCKERS", "SYSNAME", "the owner's system"},
    {"ENQBLOCKERS", "JOBNAME", "its job name"},
    {"ENQBLOCKERS", "ASID", "its address space"},
    {"ENQBLOCKERS", "TYPE", "its request, 0 exclusive, 1 shared"},
    {"ENQBLOCKERS", "TRUEOWNER", "128 a true owner, 0 an owner that is not (the MIM job), as in MENTRENQ"},
    {"ENQBLOCKERS", "MAJORNAME", "the resource it holds: its major name"},
    {"ENQBLOCKERS", "MINORNAME", "its minor name"},
    {"ENQBLOCKERS", "BLOCKTIME",
     "the longest WAITTIME of the resource's waiters, 0 when none is above 0; "
     "the agent's unit"},
    {"ENQBLOCKERS", "WAITERS", "the resource's waiters (a count of its detail rows)"},
    {"ENQBLOCKERS", "BLOCKED", "the tasks waiting on the resource directly or through others, each once (a count)"},

    {"ENQCHAINS", "CHAIN", "the chain, numbered from 1 by its longest wait, longest first"},
    {"ENQCHAINS", "DEPTH", "0 for the chain's root blocker or a ring's start, then the waits from it"},
    {"ENQCHAINS", "ENQPLEX", "the task's enqplex"},
    {"ENQCHAINS", "SYSNAME", "its system"},
    {"ENQCHAINS", "JOBNAME", "its job name"},
    {"ENQCHAINS", "ASID", "its address space"},
    {"ENQCHAINS", "MAJORNAME", "the resource it waits for: its major name (blank at a root blocker)"},
    {"ENQCHAINS", "MINORNAME", "its minor name"},
    {"ENQCHAINS", "WAITTIME", "how long it has waited for it, in the agent's unit (0 at a root blocker)"},
    {"ENQCHAINS", "BLOCKER", "the job name of whom it waits on, the resource's top blocker"},
    {"ENQCHAINS", "BLOCKERSYS", "the top blocker's system"},
    {"ENQCHAINS", "PATH", "the chain from its root to the task: ROOT@SYS <- ... <- JOB@SYS"},
    {"ENQCHAINS", "DEADLOCK", "1 for a task in a ring of waits, else 0"},
};

// Tells the summary tables by prefix alone: MPLXCF and MPLXWLM pass, while MENTRENQ and the ENQ
// tables do not, which is why those carry their own entries for PLXNAME and the like. substr stops
// at the end of a shorter name, so an empty or three-letter name simply gives false. Lower case
// does not pass.
bool isSummary(std::string_view table) { return table.substr(0, 4) == "MPLX"; }

}  // namespace

// Unlike findTable, this is case-sensitive, so a name typed by a user should first be turned into
// the catalog's spelling. The result points to a string literal: it stays valid for the whole run
// and must not be freed. The table is not checked to exist: any name starting with MPLX gets the
// shared note for THRUNODE.
const char* columnNote(std::string_view table, std::string_view column) {
  // For MENTRENQ and PLXNAME the first entry matches by column, but its table is null and
  // isSummary is false, so the search goes on to MENTRENQ's own entry. For MPLXCF and PLXNAME the
  // same first entry answers at once.
  for (const ColumnNote& n : kNotes)
    if (column == n.column && (n.table ? table == n.table : isSummary(table))) return n.note;
  // Reached for an unknown column and also for a known column under the wrong table, such as
  // MAJORNAME under MPLXCF. Callers have to test for null before using the text.
  return nullptr;
}

}  // namespace hub::server
