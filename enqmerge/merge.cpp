/*
 * merge.cpp - phase I (every PlexHub's MGLBLENQ) and the merge engine that
 * both phases feed: one summary row (SORow) per resource of an enqplex, one
 * detail row (DORow) per distinct owner or waiter of it.
 *
 * Records come one at a time from the data server's view storage and are
 * never released; SORow and DORow together are limited to maxOutRows.
 */
#include <string.h>

#include "enqmerge/enqmerge.h"

namespace {

const char kMglblenqSelect[] =
    "SELECT    MGLBLENQ.MAJORNAME,                 MGLBLENQ.MINORNAME,                 MGLBLENQ.OWNTASKCT,      "
    "           MGLBLENQ.WAITTASKCT,                MGLBLENQ.MAXWAITTM,                 MGLBLENQ.OWNINGAS,       "
    "           MGLBLENQ.WAITINGAS,                 MGLBLENQ.SYSNAME,                   MGLBLENQ.SWAPPED,        "
    "           MGLBLENQ.TYPE,                      MGLBLENQ.ASID,                      MGLBLENQ.WAITTIME,       "
    "           MGLBLENQ.REPORT,                    MGLBLENQ.ORIGINNODE,                MGLBLENQ.ENQPFLAG         ";
static_assert(sizeof(kMglblenqSelect) - 1 == 540);
const int32_t kSelectCost = 541;

const char kMglblenqFrom[] = "FROM      RZ4.MGLBLENQ              ";
static_assert(sizeof(kMglblenqFrom) - 1 == 36);
const int32_t kFromCost = 37;

/* The AT template "AT        (\"%s\")                  " (34 characters)
 * in its two halves around the node name. */
const char kAtHead[] = "AT        (\"";
const char kAtTail[] = "\")                  ";
static_assert(sizeof(kAtHead) - 1 + 2 + sizeof(kAtTail) - 1 == 34);
const int32_t kAtTemplateLen = 34;

bool blankFirst(const char *field) { return field[0] == ' '; }

}  // namespace

/* setupMglblenqSQL: append the MGLBLENQ statement for PlexHub j of entry e to
 * the (emptied) statement text at sqlPtr.  0, or 1 when it cannot be built. */
int32_t setupMglblenqSQL(EnqWorkArea *workA, int32_t e, int32_t j) {
  VIEW_ROUTINE("setupMglblenqSQL");
  char *sql = workA->sqlPtr;
  TRC_DETAIL("*(workA->sqlPtr) is %d bytes in length (excluding) the null)", (int32_t)strlen(sql));
  int32_t lenrem = mglblenqBudget;

  if (!(lenrem > kSelectCost)) TRC_RETURN(1);
  strcat(sql, kMglblenqSelect);
  lenrem -= kSelectCost;
  if (!(lenrem > kFromCost)) TRC_RETURN(1);
  strcat(sql, kMglblenqFrom);
  lenrem -= kFromCost;

  /* The through-node as stored (cut at a terminator), each double quote
   * written twice inside the AT clause. */
  char thru[33];
  fieldString(thru, workA->Enqplxs[e].PHThruNodes[j], 32);
  char quoted[2 * 32 + 1];
  frameQuoteNode(quoted, (int32_t)sizeof quoted, thru);
  int32_t atSize = kAtTemplateLen + (int32_t)strlen(quoted) + 1;
  void *storage = nullptr;
  if (host_view_storage(workA->parmList ? workA->parmList->storage : nullptr, atSize, &storage) != 0 ||
      storage == nullptr) {
    TRC_DETAIL("No storage for AT clause expansion");
    TRC_RETURN(1);
  }
  TRC_DETAIL("Got ATclause storage at " FRAME_ADDR_X8, frameAddr(storage));
  char *atClause = static_cast<char *>(storage);
  strcpy(atClause, kAtHead);
  strcat(atClause, quoted);
  strcat(atClause, kAtTail);
  int32_t atLen = (int32_t)strlen(atClause);
  if (!(lenrem > atLen)) TRC_RETURN(1);
  strcat(sql, atClause);
  lenrem -= atLen;
  TRC_DETAIL("lenrem is %d; SQL: %s", lenrem, sql);

  if (!blankFirst(workA->idxMajor) || !blankFirst(workA->idxMinor)) {
    if (!(lenrem > (int32_t)strlen(workA->WhereClause))) TRC_RETURN(1);
    strcat(sql, workA->WhereClause);
  }
  strcat(sql, ";");
  workA->SQLtbl[workA->sqlCount].expectedCols = 15;
  TRC_RETURN(0);
}

/* fetchMglblenq: the next MGLBLENQ row into EnqInRow. */
int32_t fetchMglblenq(EnqWorkArea *workA) {
  VIEW_ROUTINE("fetchMglblenq");
  int32_t slot = frameFetchSlot(&trc_, workA, "fetchMglblenq", "MGLBLENQ");
  if (slot < 0) TRC_RETURN(HOST_END_OF_DATA);
  EnqInRow *r = &workA->enqInRow;
  resetEnqInRow(r);
  const FetchColumn cols[15] = {{r->majorname, 8},  {r->minorname, 255}, {&r->owntaskct, 4}, {&r->waittaskct, 4},
                                {&r->maxwaittm, 4}, {r->owningas, 8},    {r->waitingas, 8},  {r->sysname, 8},
                                {&r->swapped, 1},   {&r->type, 1},       {&r->asid, 2},      {&r->waittime, 4},
                                {r->report, 3},     {r->originnode, 32}, {&r->enqpflag, 1}};
  int32_t rc = frameFetchInto(&trc_, workA, slot, "fetchMglblenq", "MGLBLENQ", cols, 15);
  if (rc != 0) TRC_RETURN(rc);
  memcpy(r->plxname, workA->plxName, 8);
  if (TRC_IS_DETAIL()) logRow("MGLBLENQ", workA);
  TRC_RETURN(0);
}

/* ProcessInput: merge EnqInRow into entry curEnqpI.  0 when merged or dropped
 * as redundant, 1 when a record cannot be obtained. */
int32_t ProcessInput(EnqWorkArea *workA) {
  VIEW_ROUTINE("ProcessInput");
  Enqplx *e = &workA->Enqplxs[workA->curEnqpI];
  const EnqInRow *in = &workA->enqInRow;

  SORow *sor = nullptr;
  if (e->SOR1st == nullptr) {
    TRC_DETAIL("No 1st SORow, need to get one");
    sor = newSORow(workA);
    if (sor == nullptr) {
      TRC_MSG("Unable to create new Summary Output Row");
      TRC_RETURN(1);
    }
    e->SOR1st = sor;
  } else {
    SORow *last = nullptr;
    for (SORow *s = e->SOR1st; s != nullptr; s = s->SORNxt) {
      if (memcmp(s->majorname, in->majorname, 8) == 0 && memcmp(s->minorname, in->minorname, 255) == 0) {
        sor = s;
        break;
      }
      last = s;
    }
    if (sor != nullptr) {
      TRC_DETAIL("qname/rname match found");
    } else {
      TRC_DETAIL("no qname/rname match found");
      sor = newSORow(workA);
      if (sor == nullptr) {
        TRC_MSG("Unable to create new Summary Output Row");
        TRC_RETURN(1);
      }
      last->SORNxt = sor;
    }
  }
  if (TRC_IS_DETAIL()) {
    TRC_MSG("Halfway through ProcessInput Enqplxs[%d] is:", workA->curEnqpI);
    logEnqplxs(workA, workA->curEnqpI);
  }

  if (sor->DOR1st == nullptr) {
    TRC_DETAIL("no 1st DOR for the SOR");
    DORow *dor = newDORow(workA);
    if (dor == nullptr) {
      TRC_MSG("Unable to create new Detail Output Row");
      TRC_RETURN(1);
    }
    sor->DOR1st = dor;
    if (TRC_IS_DETAIL()) {
      TRC_MSG("Just prior to updating the SOR, Enqplxs[%d] is:", workA->curEnqpI);
      logEnqplxs(workA, workA->curEnqpI);
    }
    updateSORow(sor, workA);
    TRC_RETURN(0);
  }

  DORow *last = nullptr;
  for (DORow *d = sor->DOR1st; d != nullptr; d = d->DORNxt) {
    if (memcmp(d->owningas, in->owningas, 8) == 0 && memcmp(d->waitingas, in->waitingas, 8) == 0 &&
        memcmp(d->sysname, in->sysname, 8) == 0 && memcmp(d->plxname, in->plxname, 8) == 0 &&
        d->asid == in->asid) {
      TRC_DETAIL("Current info is redundant");
      TRC_RETURN(0);
    }
    last = d;
  }
  TRC_DETAIL("No more DORs; need to get a new one");
  DORow *dor = newDORow(workA);
  if (dor == nullptr) {
    TRC_MSG("Unable to create new Detail Output Row");
    TRC_RETURN(1);
  }
  last->DORNxt = dor;
  updateSORow(sor, workA);
  if (TRC_IS_DETAIL()) {
    TRC_MSG("SORow updated ...");
    logSOR(sor, workA);
    logDOR(dor, workA);
  }
  TRC_RETURN(0);
}

/* newSORow: a summary row for the resource of EnqInRow, or null (limit or
 * storage refused).  The count rises even when the request fails. */
SORow *newSORow(EnqWorkArea *workA) {
  VIEW_ROUTINE("newSORow");
  int32_t n = workA->outRowsUsed++;
  if (n >= maxOutRows) {
    TRC_MSG("All available %d output rows used", maxOutRows);
    trcExitVoid(&trc_, __LINE__);
    return nullptr;
  }
  TRC_DETAIL("Creating a SORow");
  void *storage = nullptr;
  if (host_view_storage(workA->parmList ? workA->parmList->storage : nullptr, (int32_t)sizeof(SORow), &storage) !=
          0 ||
      storage == nullptr) {
    TRC_MSG("No (GetView)Storage for SORow.");
    trcExitVoid(&trc_, __LINE__);
    return nullptr;
  }
  TRC_DETAIL("Got SORow storage at " FRAME_ADDR_X8, frameAddr(storage));
  SORow *sor = static_cast<SORow *>(storage);
  memset(sor, 0, sizeof *sor);
  sor->DOR1st = nullptr;
  sor->SORNxt = nullptr;
  memcpy(sor->majorname, workA->enqInRow.majorname, 8);
  memcpy(sor->minorname, workA->enqInRow.minorname, 255);
  sor->SORFlag = SOR_NO_TRUE_OWNER;
  if (TRC_IS_DETAIL()) logSOR(sor, workA);
  trcExitVoid(&trc_, __LINE__);
  return sor;
}

/* newDORow: a detail row from EnqInRow, or null (limit or storage refused). */
DORow *newDORow(EnqWorkArea *workA) {
  VIEW_ROUTINE("newDORow");
  int32_t n = workA->outRowsUsed++;
  if (n >= maxOutRows) {
    TRC_MSG("All available %d output rows used", maxOutRows);
    trcExitVoid(&trc_, __LINE__);
    return nullptr;
  }
  TRC_DETAIL("Creating a DORow");
  void *storage = nullptr;
  if (host_view_storage(workA->parmList ? workA->parmList->storage : nullptr, (int32_t)sizeof(DORow), &storage) !=
          0 ||
      storage == nullptr) {
    trcExitVoid(&trc_, __LINE__);
    return nullptr;
  }
  TRC_DETAIL("Got DORow storage at " FRAME_ADDR_X8, frameAddr(storage));
  const EnqInRow *in = &workA->enqInRow;
  DORow *dor = static_cast<DORow *>(storage);
  memset(dor, 0, sizeof *dor);
  dor->DORNxt = nullptr;
  memcpy(dor->owningas, in->owningas, 8);
  memcpy(dor->waitingas, in->waitingas, 8);
  memcpy(dor->sysname, in->sysname, 8);
  memcpy(dor->plxname, in->plxname, 8);
  dor->swapped = in->swapped;
  dor->type = in->type;
  dor->asid = in->asid;
  dor->waittime = in->waittime;
  memcpy(dor->originnode, in->originnode, 32);
  dor->enqpflag = in->enqpflag;
  if (blankFirst(in->owningas))
    dor->trueowner = DOR_WAITER;
  else if ((uint8_t)in->enqpflag & ENQPFLAG_NOT_TRUE)
    dor->trueowner = 0x00;
  else
    dor->trueowner = DOR_TRUE_OWNER;
  if (TRC_IS_DETAIL()) logDOR(dor, workA);
  trcExitVoid(&trc_, __LINE__);
  return dor;
}

/* updateSORow: fold EnqInRow into its summary row. */
void updateSORow(SORow *sor, EnqWorkArea *workA) {
  VIEW_ROUTINE("updateSORow");
  const EnqInRow *in = &workA->enqInRow;
  const Enqplx *e = &workA->Enqplxs[workA->curEnqpI];
  TRC_DETAIL("Updating SORow at " FRAME_ADDR_X8, frameAddr(sor));
  bool owner = !blankFirst(in->owningas);
  if (owner)
    sor->owntaskct += 1;
  else
    sor->waittaskct += 1;
  if (in->waittime > sor->maxwaittm) sor->maxwaittm = in->waittime;
  if (owner) {
    bool trueOwner = ((uint8_t)in->enqpflag & ENQPFLAG_NOT_TRUE) == 0;
    if (in->type == 0 && trueOwner) sor->SORFlag |= SOR_EXCL_OWNER;
    if (trueOwner) sor->SORFlag &= (uint8_t)~SOR_NO_TRUE_OWNER;
  }
  for (int32_t i = 0; i < e->numSys; i++)
    if (memcmp(e->SysNames[i], in->sysname, 8) == 0) sysMaskSet(sor->SysRMask, i);
  if (TRC_IS_DETAIL()) logSOR(sor, workA);
  TRC_RETURN_VOID();
}
