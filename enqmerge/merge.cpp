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

constexpr char kMglblenqSelect[] =
    "SELECT    MGLBLENQ.MAJORNAME,                 MGLBLENQ.MINORNAME,                 MGLBLENQ.OWNTASKCT,      "
    "           MGLBLENQ.WAITTASKCT,                MGLBLENQ.MAXWAITTM,                 MGLBLENQ.OWNINGAS,       "
    "           MGLBLENQ.WAITINGAS,                 MGLBLENQ.SYSNAME,                   MGLBLENQ.SWAPPED,        "
    "           MGLBLENQ.TYPE,                      MGLBLENQ.ASID,                      MGLBLENQ.WAITTIME,       "
    "           MGLBLENQ.REPORT,                    MGLBLENQ.ORIGINNODE,                MGLBLENQ.ENQPFLAG         ";
static_assert(sizeof(kMglblenqSelect) - 1 == 540);
static_assert(frameSelectColumns(kMglblenqSelect) == MGLBLENQ_COLUMNS);
const int32_t kSelectCost = 541;

const char kMglblenqFrom[] = "FROM      RZ4.MGLBLENQ              ";
static_assert(sizeof(kMglblenqFrom) - 1 == 36);
const int32_t kFromCost = 37;

/* The AT clause, expanded in view storage of the template's length, the
 * quoted node's and one. */
const char kAtTemplate[] = "AT        (\"%s\")                  ";
const int32_t kAtTemplateLen = 34;
static_assert(sizeof(kAtTemplate) - 1 == kAtTemplateLen);

bool blankFirst(const char *field) { return field[0] == ' '; }

}  // namespace

/* setupMglblenqSQL: append the MGLBLENQ statement for PlexHub j of entry e to
 * the (emptied) statement text at sqlPtr.  0, or 1 when it cannot be built. */
int32_t setupMglblenqSQL(EnqWorkArea *workA, int32_t e, int32_t j) {
  VIEW_ROUTINE("setupMglblenqSQL");
  char *sql = frameStatementText(workA);
  TRC_DETAIL("*(workA->sqlPtr) is %d bytes in length (excluding) the null)", (int32_t)strlen(sql));
  int32_t lenrem = mglblenqBudget;

  if (!(lenrem > kSelectCost)) TRC_RETURN(1);
  strcat(sql, kMglblenqSelect);
  lenrem -= kSelectCost;
  if (!(lenrem > kFromCost)) TRC_RETURN(1);
  strcat(sql, kMglblenqFrom);
  lenrem -= kFromCost;

  const char *thru = workA->Enqplxs[e].PHThruNodes[j];
  char name[32 + 1], quoted[FRAME_QUOTED_NODE_SIZE];
  frameQuoteNode(quoted, (int32_t)sizeof quoted, fieldString(name, thru, 32));
  int32_t atSize = kAtTemplateLen + (int32_t)strlen(quoted) + 1;
  void *storage = nullptr;
  if (frameViewStorage(workA, atSize, &storage) != 0 || storage == nullptr) {
    TRC_DETAIL("No storage for AT clause expansion");
    TRC_RETURN(1);
  }
  TRC_DETAIL("Got ATclause storage at " FRAME_ADDR_X8, frameAddr(storage));
  char *atClause = static_cast<char *>(storage);
  int32_t atLen = frameFormatQuotedAt(atClause, atSize, kAtTemplate, quoted);
  if (!(lenrem > atLen)) TRC_RETURN(1);
  strcat(sql, atClause);
  lenrem -= atLen;
  TRC_DETAIL("lenrem is %d; SQL: %s", lenrem, sql);

  if (!blankFirst(workA->idxMajor) || !blankFirst(workA->idxMinor)) {
    if (!(lenrem > (int32_t)strlen(workA->WhereClause))) TRC_RETURN(1);
    strcat(sql, workA->WhereClause);
  }
  strcat(sql, ";");
  TRC_RETURN(0);
}

/* fetchMglblenq: the next MGLBLENQ row into EnqInRow. */
int32_t fetchMglblenq(EnqWorkArea *workA) {
  VIEW_ROUTINE("fetchMglblenq");
  int32_t slot = frameFetchSlot(&trc_, workA, "fetchMglblenq", "MGLBLENQ");
  if (slot < 0) TRC_RETURN(HOST_END_OF_DATA);
  EnqInRow *r = &workA->enqInRow;
  resetEnqInRow(r);
  const FetchColumn cols[] = {{r->majorname, 8},  {r->minorname, 255}, {&r->owntaskct, 4}, {&r->waittaskct, 4},
                              {&r->maxwaittm, 4}, {r->owningas, 8},    {r->waitingas, 8},  {r->sysname, 8},
                              {&r->swapped, 1},   {&r->type, 1},       {&r->asid, 2},      {&r->waittime, 4},
                              {r->report, 3},     {r->originnode, 32}, {&r->enqpflag, 1}};
  static_assert(sizeof cols / sizeof cols[0] == MGLBLENQ_COLUMNS);
  int32_t rc = frameFetchInto(&trc_, workA, slot, "fetchMglblenq", "MGLBLENQ", cols, MGLBLENQ_COLUMNS);
  if (rc != 0) TRC_RETURN(rc);
  memcpy(r->plxname, workA->plxName, 8);
  if (TRC_IS_DETAIL()) logRow("MGLBLENQ", workA);
  TRC_RETURN(0);
}

namespace {

/* The summary row of EnqInRow's resource in entry curEnqpI, made and
 * appended when the resource is new; null when no record can be obtained. */
SORow *summaryRowFor(const TrcCall *trc, EnqWorkArea *workA) {
  Enqplx *e = &workA->Enqplxs[workA->curEnqpI];
  const EnqInRow *in = &workA->enqInRow;
  SORow *last = nullptr;
  if (e->SOR1st == nullptr) {
    TRC_DETAIL_AT(trc, "No 1st SORow, need to get one");
  } else {
    for (SORow *s = e->SOR1st; s != nullptr; s = s->SORNxt) {
      if (memcmp(s->majorname, in->majorname, 8) == 0 && memcmp(s->minorname, in->minorname, 255) == 0) {
        TRC_DETAIL_AT(trc, "qname/rname match found");
        return s;
      }
      last = s;
    }
    TRC_DETAIL_AT(trc, "no qname/rname match found");
  }
  SORow *sor = newSORow(workA);
  if (sor == nullptr) {
    TRC_MSG_AT(trc, "Unable to create new Summary Output Row");
    return nullptr;
  }
  if (last == nullptr)
    e->SOR1st = sor;
  else
    last->SORNxt = sor;
  return sor;
}

/* Add EnqInRow as a detail row of sor unless it is redundant with one, and
 * fold it into sor.  0, or 1 when no record can be obtained. */
int32_t mergeDetailRow(const TrcCall *trc, EnqWorkArea *workA, SORow *sor) {
  const EnqInRow *in = &workA->enqInRow;
  DORow *last = nullptr;
  if (sor->DOR1st == nullptr) {
    TRC_DETAIL_AT(trc, "no 1st DOR for the SOR");
  } else {
    for (DORow *d = sor->DOR1st; d != nullptr; d = d->DORNxt) {
      if (memcmp(d->owningas, in->owningas, 8) == 0 && memcmp(d->waitingas, in->waitingas, 8) == 0 &&
          memcmp(d->sysname, in->sysname, 8) == 0 && memcmp(d->plxname, in->plxname, 8) == 0 && d->asid == in->asid) {
        TRC_DETAIL_AT(trc, "Current info is redundant");
        return 0;
      }
      last = d;
    }
    TRC_DETAIL_AT(trc, "No more DORs; need to get a new one");
  }
  DORow *dor = newDORow(workA);
  if (dor == nullptr) {
    TRC_MSG_AT(trc, "Unable to create new Detail Output Row");
    return 1;
  }
  if (last == nullptr) {
    sor->DOR1st = dor;
    if (TRC_IS_DETAIL_AT(trc)) {
      TRC_MSG_AT(trc, "Just prior to updating the SOR, Enqplxs[%d] is:", workA->curEnqpI);
      logEnqplxs(workA, workA->curEnqpI);
    }
    updateSORow(sor, workA);
    return 0;
  }
  last->DORNxt = dor;
  updateSORow(sor, workA);
  if (TRC_IS_DETAIL_AT(trc)) {
    TRC_MSG_AT(trc, "SORow updated ...");
    logSOR(sor, workA);
    logDOR(dor, workA);
  }
  return 0;
}

/* Storage for one more summary or detail record, counted against
 * maxOutRows even when it is refused; null past the limit or without
 * storage.  Messages under the caller's entry point. */
void *newOutRow(const TrcCall *trc, EnqWorkArea *workA, int32_t size, const char *creating, const char *refused,
                const char *got) {
  int32_t n = workA->outRowsUsed++;
  if (n >= maxOutRows) {
    TRC_MSG_AT(trc, "All available %d output rows used", maxOutRows);
    return nullptr;
  }
  TRC_DETAIL_AT(trc, "%s", creating);
  void *storage = nullptr;
  if (frameViewStorage(workA, size, &storage) != 0 || storage == nullptr) {
    if (refused) TRC_MSG_AT(trc, "%s", refused);
    return nullptr;
  }
  TRC_DETAIL_AT(trc, got, frameAddr(storage));
  memset(storage, 0, (size_t)size);
  return storage;
}

}  // namespace

/* ProcessInput: merge EnqInRow into entry curEnqpI.  0 when merged or dropped
 * as redundant, 1 when a record cannot be obtained. */
int32_t ProcessInput(EnqWorkArea *workA) {
  VIEW_ROUTINE("ProcessInput");
  SORow *sor = summaryRowFor(&trc_, workA);
  if (sor == nullptr) TRC_RETURN(1);
  if (TRC_IS_DETAIL()) {
    TRC_MSG("Halfway through ProcessInput Enqplxs[%d] is:", workA->curEnqpI);
    logEnqplxs(workA, workA->curEnqpI);
  }
  TRC_RETURN(mergeDetailRow(&trc_, workA, sor));
}

/* newSORow: a summary row for the resource of EnqInRow, or null (limit or
 * storage refused).  The count rises even when the request fails. */
SORow *newSORow(EnqWorkArea *workA) {
  VIEW_ROUTINE("newSORow");
  SORow *sor = static_cast<SORow *>(newOutRow(&trc_, workA, (int32_t)sizeof(SORow), "Creating a SORow",
                                              "No (GetView)Storage for SORow.", "Got SORow storage at " FRAME_ADDR_X8));
  if (sor != nullptr) {
    sor->DOR1st = nullptr;
    sor->SORNxt = nullptr;
    memcpy(sor->majorname, workA->enqInRow.majorname, 8);
    memcpy(sor->minorname, workA->enqInRow.minorname, 255);
    sor->SORFlag = SOR_NO_TRUE_OWNER;
    if (TRC_IS_DETAIL()) logSOR(sor, workA);
  }
  trcExitVoid(&trc_, __LINE__);
  return sor;
}

/* newDORow: a detail row from EnqInRow, or null (limit or storage refused). */
DORow *newDORow(EnqWorkArea *workA) {
  VIEW_ROUTINE("newDORow");
  DORow *dor = static_cast<DORow *>(newOutRow(&trc_, workA, (int32_t)sizeof(DORow), "Creating a DORow", nullptr,
                                              "Got DORow storage at " FRAME_ADDR_X8));
  if (dor != nullptr) {
    const EnqInRow *in = &workA->enqInRow;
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
  }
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
