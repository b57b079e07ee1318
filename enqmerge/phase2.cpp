/*
 * phase2.cpp - phase II: each system's own enqueue tables.
 *
 * For one system the driver hands DQSQLW the resources the system has not
 * reported yet; DQSQLW packs one predicate per resource into a statement of
 * at most dqBudget characters, running it (DQSQLX) and starting afresh behind
 * the same prefix whenever the next predicate would not fit.  The rows go
 * through ProcessInput like phase I's.
 *
 * Statement text at sqlPtr (the start of the text area):
 *   [0, dqStart)      prefix with the system's through-node
 *   [dqStart, dqEnd)  predicates joined by "OR "
 *   dqEnd             "OR " after the last one, replaced by the closing text
 */
#include <string.h>

#include "enqmerge/enqmerge.h"

namespace {

/* The prefix with the system's through-node (300 characters as stored). */
constexpr char kPrefix[] =
    " SELECT ENQ_RESRC.MAJOR_NAME,  ENQ_RESRC.MINOR_NAME,  ENQ_TASKS.STATUS,  ENQ_TASKS.JOBNAME,  ENQ_TASKS.SWAPPED,  "
    "ENQ_TASKS.TYPE,  ENQ_TASKS.ASID,  ENQ_TASKS.SYSNAME,  ENQ_TASKS.WAIT_TIME,  ENQ_TASKS.ENQPFLAG  FROM "
    "RZ4.ENQ_RESRC,  RZ4.ENQ_TASKS  AT (\"%s\")  WHERE ENQ_RESRC.RIB = ENQ_TASKS.RIB  AND  ( ";
static_assert(sizeof(kPrefix) - 1 == 300);
static_assert(frameSelectColumns(kPrefix) == ENQSTUFF_COLUMNS);

const char kClosing[] = " )  AND  SYSTEM.PARMA(\"REQ_TYPE\", \"GENQ\", 4) ;";
static_assert(sizeof(kClosing) - 1 == dqCloseLen);

const char kSeparator[] = "OR ";
const int32_t kSeparatorLen = 3;

/* Longest predicate: 26 + 16 + 5 + 25 + 510 + 4 with every character of both
 * names an apostrophe. */
enum { MAX_PREDICATE = 26 + 16 + 5 + 25 + 510 + 4 };

/* Build the predicate of a resource into p[MAX_PREDICATE + 1]; its length. */
int32_t buildPredicate(char *p, const SORow *sor) {
  p[0] = '\0';
  strcat(p, "( ENQ_RESRC.MAJOR_NAME = '");
  frameAppendQuoted(p, MAX_PREDICATE + 1, sor->majorname, 8, '\'');
  strcat(p, "' AND ENQ_RESRC.MINOR_NAME = '");
  int32_t minorLen = 255;
  while (minorLen > 0 && sor->minorname[minorLen - 1] == ' ') minorLen--;
  frameAppendQuoted(p, MAX_PREDICATE + 1, sor->minorname, minorLen, '\'');
  strcat(p, "' ) ");
  return (int32_t)strlen(p);
}

/* Write the closing text with its terminator at dqEnd. */
void closeStatement(EnqWorkArea *workA) { memcpy(frameStatementText(workA) + workA->dqEnd, kClosing, sizeof kClosing); }

}  // namespace

/* DQSQLI: begin the statement for system l of entry e. */
int32_t DQSQLI(EnqWorkArea *workA, int32_t e, int32_t l) {
  VIEW_ROUTINE("DQSQLI");
  /* 330 with a through-node free of double quotes; each doubled quote
   * lengthens the prefix by one. */
  int32_t prefixLen =
      frameFormatAt(frameStatementText(workA), frameTextRoom(workA), kPrefix, workA->Enqplxs[e].SysThruNodes[l]);
  workA->dqStart = prefixLen;
  workA->dqNext = workA->dqStart;
  workA->dqEnd = workA->dqStart;
  workA->dqRoom = dqBudget - workA->dqNext;
  TRC_RETURN(0);
}

/* DQSQLW: with a summary row, add its predicate (running the statement first
 * when the predicate would not fit); with none, finish the statement.  0, or
 * the non-zero result of a run. */
int32_t DQSQLW(EnqWorkArea *workA, int32_t e, int32_t l, const SORow *sor) {
  VIEW_ROUTINE("DQSQLW");
  char *sql = frameStatementText(workA);
  if (sor == nullptr) {
    if (sql[0] == '\0') {
      TRC_DETAIL("DQSQLW called with NULL pointer but SQL string is empty.");
      TRC_RETURN(0);
    }
    closeStatement(workA);
    int32_t rc = DQSQLX(workA);
    sql[0] = '\0';
    TRC_RETURN(rc);
  }

  char predicate[MAX_PREDICATE + 1];
  int32_t p = buildPredicate(predicate, sor);
  if (sql[0] == '\0') DQSQLI(workA, e, l);
  if (p + dqCloseLen > workA->dqRoom) {
    closeStatement(workA);
    int32_t rc = DQSQLX(workA);
    if (rc != 0) TRC_RETURN(rc);
    workA->dqNext = workA->dqStart;
  }
  memcpy(sql + workA->dqNext, predicate, (size_t)p);
  workA->dqEnd = workA->dqNext + p;
  memcpy(sql + workA->dqEnd, kSeparator, kSeparatorLen);
  workA->dqNext = workA->dqEnd + kSeparatorLen;
  workA->dqRoom = dqBudget - workA->dqNext;
  TRC_RETURN(0);
}

/* DQSQLX: run the statement in the text, merging every row.  0, or 1 on any
 * failure (after a createReq or fetch failure everything is released and the
 * path dropped). */
int32_t DQSQLX(EnqWorkArea *workA) {
  VIEW_ROUTINE("DQSQLX");
  const char *sql = frameStatementText(workA);
  TRC_DETAIL("DQSQLX: The SQL buffer is ||%s||", sql);
  int32_t rc = createReq(workA);
  if (rc != 0) {
    TRC_MSG("createReq failure(%d)", rc);
    TRC_MSG("DQSQLX: The SQL buffer is ||%s||", sql);
    frameReleaseAll(workA);
    TRC_RETURN(1);
  }
  for (;;) {
    rc = fetchEnqStuff(workA);
    if (rc != 0) break;
    if (ProcessInput(workA) != 0) {
      TRC_MSG("ProcessInput() failed, error return");
      TRC_RETURN(1);
    }
  }
  if (rc == HOST_END_OF_DATA) {
    int32_t slot = Get_SQL(workA, "ENQSTUFF");
    if (slot >= 0) Drop_SQLii(workA, slot);
    TRC_RETURN(0);
  }
  TRC_MSG("fetchEnqStuff failed status %d", rc);
  frameReleaseAll(workA);
  TRC_RETURN(1);
}

/* fetchEnqStuff: the next task row of the phase II statement into EnqInRow;
 * STATUS 1 makes JOBNAME the owner, anything else the waiter. */
int32_t fetchEnqStuff(EnqWorkArea *workA) {
  VIEW_ROUTINE("fetchEnqStuff");
  int32_t slot = frameFetchSlot(&trc_, workA, "fetchEnqStuff", "ENQSTUFF");
  if (slot < 0) TRC_RETURN(HOST_END_OF_DATA);
  EnqInRow *r = &workA->enqInRow;
  resetEnqInRow(r);
  uint8_t status[4] = {0, 0, 0, 0};
  char jobname[8];
  fieldBlank(jobname, 8);
  const FetchColumn cols[] = {{r->majorname, 8}, {r->minorname, 255}, {status, 4},   {jobname, 8},
                              {&r->swapped, 1},  {&r->type, 1},       {&r->asid, 2}, {r->sysname, 8},
                              {&r->waittime, 4}, {&r->enqpflag, 1}};
  static_assert(sizeof cols / sizeof cols[0] == ENQSTUFF_COLUMNS);
  int32_t rc = frameFetchInto(&trc_, workA, slot, "fetchEnqStuff", "ENQSTUFF", cols, ENQSTUFF_COLUMNS);
  if (rc != 0) TRC_RETURN(rc);
  if (status[0] == 1)
    memcpy(r->owningas, jobname, 8);
  else
    memcpy(r->waitingas, jobname, 8);
  memcpy(r->plxname, workA->plxName, 8);
  if (TRC_IS_DETAIL()) logRow("ENQSTUFF", workA);
  TRC_RETURN(0);
}
