/*
 * emit.cpp - turning the collected lists into MENTRENQ rows.
 *
 * Report queries return one row per summary row, detail queries one per
 * detail row carrying its summary row's figures; enqplexes in index order,
 * rows in the order their resources and tasks were first seen.
 */
#include <string.h>

#include "enqmerge/enqmerge.h"

/* SORstep: when NASOR is exhausted, move to the next entry that has summary
 * rows (or to numEnqplexes when none is left). */
void SORstep(EnqWorkArea *workA) {
  VIEW_ROUTINE("SORstep");
  TRC_DETAIL("On entry to SORstep: NAEnqpI is %d, NASOR is " FRAME_ADDR_X8 ", NADOR is " FRAME_ADDR_X8, workA->NAEnqpI,
             frameAddr(workA->NASOR), frameAddr(workA->NADOR));
  TRC_DETAIL("numEnqplexes: %d", workA->numEnqplexes);
  while (workA->NASOR == nullptr && workA->NAEnqpI < workA->numEnqplexes) {
    workA->NAEnqpI += 1;
    if (workA->NAEnqpI < workA->numEnqplexes) {
      workA->NASOR = workA->Enqplxs[workA->NAEnqpI].SOR1st;
      TRC_DETAIL("In loop: NAEnqpI is %d, NASOR is " FRAME_ADDR_X8 ", NADOR is " FRAME_ADDR_X8 " ", workA->NAEnqpI,
                 frameAddr(workA->NASOR), frameAddr(workA->NADOR));
      if (workA->NASOR != nullptr)
        workA->NADOR = workA->NASOR->DOR1st;
      else
        TRC_DETAIL("SOR1st is null");
    }
  }
  TRC_DETAIL("On exit frm SORstep: NAEnqpI is %d, NASOR is " FRAME_ADDR_X8 ", NADOR is " FRAME_ADDR_X8, workA->NAEnqpI,
             frameAddr(workA->NASOR), frameAddr(workA->NADOR));
  TRC_RETURN_VOID();
}

/* setupMentrenq: build the row from NASOR (and NADOR in detail mode).
 * REQUIRES: NASOR set; NADOR set in detail mode. */
int32_t setupMentrenq(EnqWorkArea *workA) {
  VIEW_ROUTINE("setupMentrenq");
  workA->rowsReturned += 1;
  MentrenqRow *row = &workA->mentrenq;
  /* Every field but the reserved byte, which stays as the zeroed work area
   * left it. */
  fieldBlank(row->majorname, 8);
  fieldBlank(row->minorname, 255);
  row->owntaskct = 0;
  row->waittaskct = 0;
  row->maxwaittm = 0;
  fieldBlank(row->owningas, 8);
  fieldBlank(row->waitingas, 8);
  fieldBlank(row->sysname, 8);
  row->swapped = 0;
  row->type = 0;
  row->asid = 0;
  row->waittime = 0;
  fieldBlank(row->report, 3);
  fieldBlank(row->originnode, 32);
  fieldBlank(row->plxname, 8);
  fieldBlank(row->enqplex, 8);
  row->trueowner = 0;

  const SORow *sor = workA->NASOR;
  TRC_DETAIL("Using SORow at " FRAME_ADDR_X8, frameAddr(sor));
  memcpy(row->majorname, sor->majorname, 8);
  memcpy(row->minorname, sor->minorname, 255);
  row->owntaskct = sor->owntaskct;
  row->waittaskct = sor->waittaskct;
  row->maxwaittm = sor->maxwaittm;
  memcpy(row->enqplex, workA->Enqplxs[workA->NAEnqpI].EnqpName, 8);
  if (workA->idxReport == 'Y') {
    memcpy(row->report, "YES", 3);
    TRC_RETURN(0);
  }
  const DORow *dor = workA->NADOR;
  TRC_DETAIL("Using DORow at " FRAME_ADDR_X8, frameAddr(dor));
  memcpy(row->owningas, dor->owningas, 8);
  memcpy(row->waitingas, dor->waitingas, 8);
  memcpy(row->sysname, dor->sysname, 8);
  row->swapped = dor->swapped;
  row->type = dor->type;
  row->asid = dor->asid;
  row->waittime = dor->waittime;
  memcpy(row->originnode, dor->originnode, 32);
  memcpy(row->plxname, dor->plxname, 8);
  row->trueowner = dor->trueowner;
  TRC_RETURN(0);
}
