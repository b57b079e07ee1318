// help.cpp - the history's tables, as --help lists them.
#include "history.h"

namespace hub::history {

// The text is one raw string literal, so the pointer stays valid for the whole run and is never
// freed. Line breaks and column padding reach the user exactly as typed here, and a closing
// parenthesis directly followed by a double quote would end the literal early. Nothing ties it to
// the code that makes the tables: version 3 and the column lists are typed by hand, so a new step
// in kSteps, with kSchemaVersion raised, needs the same change here.
const char* historyHelp() {
  return R"(The history (--record writes it; --history reads it as schema "history"),
version 3; times in UTC (2027-01-02T03:10:00Z) and as ms since 1970 (_MS):
  SNAPSHOTS        SNAPSHOT, TAKEN, TAKEN_MS, DURATION_MS, EVERY_S, STATUS (ok,
                   failed), MESSAGE (the first failure)
  SNAPSHOT_TABLES  SNAPSHOT, TABLENAME, ROWSFROM (the snapshot whose rows it
                   had; NULL: its query failed), ROWCOUNT, MESSAGE
  MPLXCF_SNAP ... MPLXWLM_SNAP, MENTRENQ_SNAP (report rows), ENQDETAIL_SNAP
  (detail rows), ENQWAITERS_SNAP, ENQBLOCKERS_SNAP, ENQCHAINS_SNAP
                   SNAPSHOT, TAKEN, STORED, SEQ (the row's place) and the live
                   table's columns (views over T_ROWS: each set of rows once;
                   in an SQLite history T_ROWS keeps ids of HISTORY_TEXTS
                   where the columns hold texts)
  ENQEPISODES      EPISODE, ENQPLEX, MAJORNAME, MINORNAME, STATE (open,
                   closed), FIRSTSEEN, LASTSEEN, ENDED, FIRST_MS, LAST_MS,
                   ENDED_MS, SECONDS (last minus first sight), FIRSTSNAPSHOT,
                   LASTSNAPSHOT, SNAPSHOTS, PEAKWAITERS, PEAKHOLDERS, PEAKWAIT
  ENQEPISODE_TASKS EPISODE, ROLE (holder, blocker), JOBNAME, SYSNAME
  ENQRINGS         RING, ENQPLEX, TASKS (JOB@SYS ..., in name order), STATE,
                   and the times and counts of ENQEPISODES
  HISTORY_META     NAME, VALUE (format, version)
  HISTORY_TEXTS    TEXT_ID, TEXT: each recorded text once (SQLite)
  HISTORY_LOCK     PID, HOST, STARTED of the recorder that holds it
)";
}

}  // namespace hub::history
