/*
 * driver.cpp - ENQMERGE's protocol routines.
 *
 * enqmlcss and enqmlcts are the frame's create and terminate.  enqmlcpr does
 * all remote work in its first call (indices, configuration, phase I,
 * phase II, positioning the cursors), then every call steps the cursors and
 * emits one MENTRENQ row.  A failure in the first call returns no row at
 * all.  The steps write their messages under enqmlcpr's entry point.
 */
#include <string.h>

#include "enqmerge/enqmerge.h"

namespace {

/* Is entry e selected: every entry for a report query, the named one for a
 * detail query. */
bool selected(const EnqWorkArea *workA, int32_t e) {
  return workA->idxEnqplex[0] == ' ' || memcmp(workA->Enqplxs[e].EnqpName, workA->idxEnqplex, 8) == 0;
}

/* Phase I for PlexHub j of entry e: its MGLBLENQ rows merged.  0, or the
 * view return code that ends the query. */
int32_t readPlexHubEnqueues(const TrcCall *trc, EnqWorkArea *workA, int32_t e, int32_t j) {
  Enqplx *ep = &workA->Enqplxs[e];
  memcpy(workA->plxName, ep->PHNames[j], 8);
  SqlSlot *slot = framePlaceFirstStatement(workA, "MGLBLENQ", MGLBLENQ_COLUMNS);
  if (TRC_IS_DETAIL_AT(trc)) {
    char node[33], thru[33];
    TRC_MSG_AT(trc, "About to access MGLBLENQ for Node \"%s\" Thrunode \"%s\"   ",
               fieldString(node, ep->PHNodes[j], 32), fieldString(thru, ep->PHThruNodes[j], 32));
  }
  if (setupMglblenqSQL(workA, e, j) != 0) {
    TRC_MSG_AT(trc, "setupMglblenqSQL failed, abandoning view");
    return VIEW_ABANDONED;
  }
  TRC_DETAIL_AT(trc, "MGLBLENQ SQL(%s)", slot->text);
  int32_t rc = createReq(workA);
  if (rc != 0) {
    TRC_ERROR_AT(trc, "createReq failure(%d)", rc);
    frameReleaseAll(workA);
    return VIEW_FAILURE;
  }
  for (;;) {
    rc = fetchMglblenq(workA);
    if (rc != 0) break;
    if (ProcessInput(workA) != 0) {
      TRC_MSG_AT(trc, "ProcessInput() failed, abandoning view");
      return VIEW_ABANDONED;
    }
  }
  int32_t mglblenq = Get_SQL(workA, "MGLBLENQ");
  if (rc != HOST_END_OF_DATA) {
    TRC_MSG_AT(trc, "fetchMglblenq failed status %d", rc);
    if (mglblenq >= 0) Drop_SQLii(workA, mglblenq);
    return VIEW_ABANDONED;
  }
  if (mglblenq >= 0) Drop_SQLii(workA, mglblenq);
  return VIEW_OK;
}

/* Phase I: every PlexHub of every selected enqplex. */
int32_t phaseOne(const TrcCall *trc, EnqWorkArea *workA) {
  for (workA->curEnqpI = 0; workA->curEnqpI < workA->numEnqplexes; workA->curEnqpI++) {
    int32_t e = workA->curEnqpI;
    if (!selected(workA, e)) continue;
    for (int32_t j = 0; j < workA->Enqplxs[e].numPHs; j++) {
      int32_t rc = readPlexHubEnqueues(trc, workA, e, j);
      if (rc != VIEW_OK) return rc;
    }
  }
  return VIEW_OK;
}

/* Phase II for system l of entry e: the resources it has not reported and
 * whose exclusive true owner is not known, in batches.  0, or 71. */
int32_t askSystem(const TrcCall *trc, EnqWorkArea *workA, int32_t e, int32_t l) {
  Enqplx *ep = &workA->Enqplxs[e];
  memcpy(workA->plxName, ep->SysPlexHubs[l], 8);
  char name[9];
  TRC_DETAIL_AT(trc, "           System:  %s", fieldString(name, ep->SysNames[l], 8));
  if ((ep->SysFlags[l] & SYS_THRU_KNOWN) == 0) {
    TRC_ERROR_AT(trc, "                                 No ThruNode info - skipping this System");
    return VIEW_OK;
  }
  framePlaceFirstStatement(workA, "ENQSTUFF", ENQSTUFF_COLUMNS);
  for (SORow *s = ep->SOR1st; s != nullptr; s = s->SORNxt) {
    if (TRC_IS_DETAIL_AT(trc)) {
      char major[9], minor[33];
      TRC_MSG_AT(trc, "               Major: %s  Minor: %s...", fieldString(major, s->majorname, 8),
                 fieldString(minor, s->minorname, 32));
    }
    if (s->SORFlag & SOR_EXCL_OWNER) {
      TRC_DETAIL_AT(trc, "                !! >> Have already seen  exclusive true owner !! <-");
      continue;
    }
    if (sysMaskTest(s->SysRMask, l)) {
      TRC_DETAIL_AT(trc, "                                 nevermind");
      continue;
    }
    if (DQSQLW(workA, e, l, s) != 0) {
      TRC_MSG_AT(trc, "DQSQLW problem; abandoning view.");
      return VIEW_ABANDONED;
    }
  }
  TRC_DETAIL_AT(trc, "Have finished stepping through all SORs; calling DQSQLW (NULL)");
  if (DQSQLW(workA, 0, 0, nullptr) != 0) {
    TRC_MSG_AT(trc, "DQSQLW problem (NULL call); abandoning view");
    return VIEW_ABANDONED;
  }
  return VIEW_OK;
}

/* Phase II: each system with a known through-node of every selected
 * enqplex but one sysplex on its own that is not MIM managed. */
int32_t phaseTwo(const TrcCall *trc, EnqWorkArea *workA) {
  for (int32_t e = 0; e < workA->numEnqplexes; e++) {
    if (!selected(workA, e)) continue;
    workA->curEnqpI = e;
    Enqplx *ep = &workA->Enqplxs[e];
    char name[9];
    TRC_DETAIL_AT(trc, "Phase II  Enqplex: %s  ------------------------------------ Phase II",
                  fieldString(name, ep->EnqpName, 8));
    if (ep->numPHs == 1 && (ep->EnqpFlags & ENQP_MIM) == 0) {
      TRC_DETAIL_AT(trc, "Skipping Phase II for Enqplex %s which is one Sysplex which is not MIM managed",
                    fieldString(name, ep->EnqpName, 8));
      continue;
    }
    for (int32_t l = 0; l < ep->numSys; l++) {
      int32_t rc = askSystem(trc, workA, e, l);
      if (rc != VIEW_OK) return rc;
    }
  }
  return VIEW_OK;
}

/* The cursors on the first summary row of entry 0. */
void positionCursors(EnqWorkArea *workA) {
  workA->loopCount = 0;
  workA->NAEnqpI = 0;
  workA->NASOR = workA->Enqplxs[0].SOR1st;
  workA->NADOR = workA->NASOR ? workA->NASOR->DOR1st : nullptr;
}

/* The first call's remote work; 0, or the view return code that ends the
 * query. */
int32_t collect(const TrcCall *trc, EnqWorkArea *workA) {
  if (setupIndices(workA) != 0) {
    TRC_MSG_AT(trc, "Invalid Indices; Abandoning View");
    return VIEW_ABANDONED;
  }
  if (FigConfig(workA) != 0) {
    TRC_MSG_AT(trc, "FigConfig Problem; Abandoning View");
    logEnqplxsAll(workA);
    return VIEW_ABANDONED;
  }
  if (TRC_IS_DETAIL_AT(trc)) {
    TRC_MSG_AT(trc, "OK, we're back from FigConfig ...");
    logEnqplxsAll(workA);
  }
  int32_t rc = phaseOne(trc, workA);
  if (rc == VIEW_OK) rc = phaseTwo(trc, workA);
  if (rc == VIEW_OK) positionCursors(workA);
  return rc;
}

/* One stepping call: emit the row at the cursors and advance them (0), or
 * end the data (62) or the query (71, the loop control). */
int32_t step(const TrcCall *trc, EnqWorkArea *workA) {
  bool report = workA->idxReport == 'Y';
  TRC_DETAIL_AT(trc, "Normal (i.e. not 1st row) processing ...");
  TRC_DETAIL_AT(trc, "idxReport is -%c-", workA->idxReport);
  int32_t n = workA->loopCount++;
  if (n > loopLimit) {
    TRC_MSG_AT(trc, report ? "MENTRENQ query (Report==Y) being terminated by loop control\n"
                           : "MENTRENQ query (Report!=Y) being terminated by loop control");
    return VIEW_ABANDONED;
  }
  SORstep(workA);
  if (workA->NAEnqpI >= maxENQP) {
    TRC_DETAIL_AT(trc,
                  report ? "Ran Out of Data (Report==Y): %d Rows Were Returned (NAEnqpI >= maxENQP)"
                         : "Ran Out of Data (Report!=Y): %d Rows Were Returned (NAEnqpI >= maxENQP)",
                  workA->rowsReturned);
    return VIEW_END_OF_DATA;
  }
  if (workA->Enqplxs[workA->NAEnqpI].EnqpName[0] == ' ') {
    TRC_DETAIL_AT(trc,
                  report ? "Ran Out of Data (Report==Y): %d Rows Were Returned (Hit an Unused Slot)"
                         : "Ran Out of Data (Report!=Y): %d Rows Were Returned (Hit an Unused Slot)",
                  workA->rowsReturned);
    return VIEW_END_OF_DATA;
  }
  setupMentrenq(workA);
  host_emit_row(workA->procHandle, workA->procRequest, &workA->mentrenq);
  if (TRC_IS_DETAIL_AT(trc)) {
    TRC_MSG_AT(trc, report ? "emitting following MENTRENQ row ... " : "emitting following MENTRENQ row ...");
    logRowMENTRENQ(workA);
  }
  if (report) {
    workA->NASOR = workA->NASOR->SORNxt;
  } else {
    workA->NADOR = workA->NADOR->DORNxt;
    if (workA->NADOR == nullptr) {
      workA->NASOR = workA->NASOR->SORNxt;
      if (workA->NASOR != nullptr) workA->NADOR = workA->NASOR->DOR1st;
      SORstep(workA);
    }
  }
  return VIEW_OK;
}

}  // namespace

extern "C" int32_t HUB_CALL enqmlcss(uint32_t objectId, HostObject *request) {
  VIEW_PROTOCOL("enqmlcss");
  TRC_RETURN(frameCreate(&trc_, objectId, request));
}

extern "C" int32_t HUB_CALL enqmlcts(uint32_t objectId, HostObject *request) {
  VIEW_PROTOCOL("enqmlcts");
  TRC_RETURN(frameTerminate(&trc_, objectId, request));
}

extern "C" int32_t HUB_CALL enqmlcpr(uint32_t objectId, HostObject *request) {
  VIEW_PROTOCOL("enqmlcpr");
  HostParmList *list = nullptr;
  void *found = nullptr;
  int32_t rc = frameFindWorkArea(&trc_, objectId, request, &list, &found);
  if (rc != 0) TRC_RETURN(rc);
  EnqWorkArea *workA = enqWork(found);
  workA->procHandle = objectId;
  workA->procRequest = request;
  *frameParmList(workA) = list;

  int16_t *firstCall = frameCallState(workA);
  if (*firstCall != 0) {
    *firstCall = 0;
    rc = collect(&trc_, workA);
    if (rc != VIEW_OK) TRC_RETURN(rc);
  }
  TRC_RETURN(step(&trc_, workA));
}
