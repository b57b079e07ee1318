// help.cpp - the history's tables, as --help lists them.
#include "history.h"

namespace hub::history {

const char* historyHelp() {
  return R"(The history (--record writes it, --history reads it as schema "history"), version 2:
  SNAPSHOTS        SNAPSHOT, TAKEN (UTC, 2027-01-02T03:10:00Z), TAKEN_MS, DURATION_MS, EVERY_S,
                   STATUS (ok or failed), MESSAGE (the first failure)
  SNAPSHOT_TABLES  SNAPSHOT, TABLENAME, ROWSFROM (the snapshot whose rows it had; NULL: failed),
                   ROWCOUNT, MESSAGE (why the table's query failed)
  MPLXCF_SNAP ... MPLXWLM_SNAP, MENTRENQ_SNAP (the report), ENQDETAIL_SNAP (the detail rows of
  every reported resource), ENQWAITERS_SNAP, ENQBLOCKERS_SNAP, ENQCHAINS_SNAP: SNAPSHOT, TAKEN,
                   STORED, SEQ (the row's place) and the live table's columns, for every snapshot
                   where that table ran (views over T_ROWS, which holds each set of rows once)
  ENQEPISODES      EPISODE, ENQPLEX, MAJORNAME, MINORNAME, STATE (open or closed), FIRSTSEEN,
                   LASTSEEN, ENDED, FIRST_MS, LAST_MS, ENDED_MS, SECONDS (last minus first sight),
                   FIRSTSNAPSHOT, LASTSNAPSHOT, SNAPSHOTS, PEAKWAITERS, PEAKHOLDERS, PEAKWAIT
  ENQEPISODE_TASKS EPISODE, ROLE (holder or blocker), JOBNAME, SYSNAME
  ENQRINGS         RING, ENQPLEX, TASKS (JOB@SYS ... in name order), STATE, FIRSTSEEN, LASTSEEN,
                   ENDED, FIRST_MS, LAST_MS, ENDED_MS, SECONDS, FIRSTSNAPSHOT, LASTSNAPSHOT, SNAPSHOTS
  HISTORY_META     NAME, VALUE (format, version);  HISTORY_LOCK  PID, HOST, STARTED of the recorder
)";
}

}  // namespace hub::history
