/*
 * driver.cpp - ENQMERGE's protocol routines.
 *
 * enqmlcss and enqmlcts are the frame's create and terminate.  enqmlcpr does
 * all remote work in its first call (indices, configuration, phase I,
 * phase II), then every call steps the cursors and emits one MENTRENQ row.
 * A failure in the first call returns no row at all.
 */
#include <string.h>

#include "enqmerge/enqmerge.h"

namespace {

/* Is entry e selected: every entry for a report query, the named one for a
 * detail query. */
bool selected(const EnqWorkArea *workA, int32_t e) {
  return workA->idxEnqplex[0] == ' ' || memcmp(workA->Enqplxs[e].EnqpName, workA->idxEnqplex, 8) == 0;
}

/* Free both slots, empty the text and place `name` in slot 0. */
void placeFirstStatement(EnqWorkArea *workA, const char *name) {
  frameBeginStatements(workA);
  workA->sqlText[0] = '\0';
  framePlaceStatement(workA, name, 0);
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
  workA->parmList = list;

  if (workA->callState != 0) {
    workA->callState = 0;

    if (setupIndices(workA) != 0) {
      TRC_MSG("Invalid Indices; Abandoning View");
      TRC_RETURN(VIEW_ABANDONED);
    }
    if (FigConfig(workA) != 0) {
      TRC_MSG("FigConfig Problem; Abandoning View");
      logEnqplxsAll(workA);
      TRC_RETURN(VIEW_ABANDONED);
    }
    if (TRC_IS_DETAIL()) {
      TRC_MSG("OK, we're back from FigConfig ...");
      logEnqplxsAll(workA);
    }

    /* Phase I: every PlexHub of every selected enqplex. */
    for (workA->curEnqpI = 0; workA->curEnqpI < workA->numEnqplexes; workA->curEnqpI++) {
      int32_t e = workA->curEnqpI;
      if (!selected(workA, e)) continue;
      Enqplx *ep = &workA->Enqplxs[e];
      for (int32_t j = 0; j < ep->numPHs; j++) {
        memcpy(workA->plxName, ep->PHNames[j], 8);
        placeFirstStatement(workA, "MGLBLENQ");
        if (TRC_IS_DETAIL()) {
          char node[33], thru[33];
          TRC_MSG("About to access MGLBLENQ for Node \"%s\" Thrunode \"%s\"   ", fieldString(node, ep->PHNodes[j], 32),
                  fieldString(thru, ep->PHThruNodes[j], 32));
        }
        if (setupMglblenqSQL(workA, e, j) != 0) {
          TRC_MSG("setupMglblenqSQL failed, abandoning view");
          TRC_RETURN(VIEW_ABANDONED);
        }
        TRC_DETAIL("MGLBLENQ SQL(%s)", workA->sqlPtr);
        rc = createReq(workA);
        if (rc != 0) {
          TRC_ERROR("createReq failure(%d)", rc);
          Drop_SQL(workA);
          frameDropPath(workA);
          TRC_RETURN(VIEW_FAILURE);
        }
        for (;;) {
          rc = fetchMglblenq(workA);
          if (rc != 0) break;
          if (ProcessInput(workA) != 0) {
            TRC_MSG("ProcessInput() failed, abandoning view");
            TRC_RETURN(VIEW_ABANDONED);
          }
        }
        int32_t slot = Get_SQL(workA, "MGLBLENQ");
        if (rc != HOST_END_OF_DATA) {
          TRC_MSG("fetchMglblenq failed status %d", rc);
          if (slot >= 0) Drop_SQLii(workA, slot);
          TRC_RETURN(VIEW_ABANDONED);
        }
        if (slot >= 0) Drop_SQLii(workA, slot);
      }
    }

    /* Phase II: each system with a known through-node, about the resources
     * it has not reported and whose exclusive true owner is not known. */
    for (int32_t e = 0; e < workA->numEnqplexes; e++) {
      if (!selected(workA, e)) continue;
      workA->curEnqpI = e;
      Enqplx *ep = &workA->Enqplxs[e];
      char name[9];
      TRC_DETAIL("Phase II  Enqplex: %s  ------------------------------------ Phase II",
                 fieldString(name, ep->EnqpName, 8));
      if (ep->numPHs == 1 && (ep->EnqpFlags & ENQP_MIM) == 0) {
        TRC_DETAIL("Skipping Phase II for Enqplex %s which is one Sysplex which is not MIM managed",
                   fieldString(name, ep->EnqpName, 8));
        continue;
      }
      for (int32_t l = 0; l < ep->numSys; l++) {
        memcpy(workA->plxName, ep->SysPlexHubs[l], 8);
        TRC_DETAIL("           System:  %s", fieldString(name, ep->SysNames[l], 8));
        if ((ep->SysFlags[l] & SYS_THRU_KNOWN) == 0) {
          TRC_ERROR("                                 No ThruNode info - skipping this System");
          continue;
        }
        placeFirstStatement(workA, "ENQSTUFF");
        for (SORow *s = ep->SOR1st; s != nullptr; s = s->SORNxt) {
          if (TRC_IS_DETAIL()) {
            char major[9], minor[33];
            TRC_MSG("               Major: %s  Minor: %s...", fieldString(major, s->majorname, 8),
                    fieldString(minor, s->minorname, 32));
          }
          if (s->SORFlag & SOR_EXCL_OWNER) {
            TRC_DETAIL("                !! >> Have already seen  exclusive true owner !! <-");
            continue;
          }
          if (sysMaskTest(s->SysRMask, l)) {
            TRC_DETAIL("                                 nevermind");
            continue;
          }
          if (DQSQLW(workA, e, l, s) != 0) {
            TRC_MSG("DQSQLW problem; abandoning view.");
            TRC_RETURN(VIEW_ABANDONED);
          }
        }
        TRC_DETAIL("Have finished stepping through all SORs; calling DQSQLW (NULL)");
        if (DQSQLW(workA, 0, 0, nullptr) != 0) {
          TRC_MSG("DQSQLW problem (NULL call); abandoning view");
          TRC_RETURN(VIEW_ABANDONED);
        }
      }
    }

    workA->loopCount = 0;
    workA->NAEnqpI = 0;
    workA->NASOR = workA->Enqplxs[0].SOR1st;
    workA->NADOR = workA->NASOR ? workA->NASOR->DOR1st : nullptr;
  }

  /* Stepping. */
  bool report = workA->idxReport == 'Y';
  TRC_DETAIL("Normal (i.e. not 1st row) processing ...");
  TRC_DETAIL("idxReport is -%c-", workA->idxReport);
  int32_t n = workA->loopCount++;
  if (n > loopLimit) {
    if (report)
      TRC_MSG("MENTRENQ query (Report==Y) being terminated by loop control\n");
    else
      TRC_MSG("MENTRENQ query (Report!=Y) being terminated by loop control");
    TRC_RETURN(VIEW_ABANDONED);
  }
  SORstep(workA);
  if (workA->NAEnqpI >= maxENQP) {
    if (report)
      TRC_DETAIL("Ran Out of Data (Report==Y): %d Rows Were Returned (NAEnqpI >= maxENQP)", workA->rowsReturned);
    else
      TRC_DETAIL("Ran Out of Data (Report!=Y): %d Rows Were Returned (NAEnqpI >= maxENQP)", workA->rowsReturned);
    TRC_RETURN(VIEW_END_OF_DATA);
  }
  if (workA->Enqplxs[workA->NAEnqpI].EnqpName[0] == ' ') {
    if (report)
      TRC_DETAIL("Ran Out of Data (Report==Y): %d Rows Were Returned (Hit an Unused Slot)", workA->rowsReturned);
    else
      TRC_DETAIL("Ran Out of Data (Report!=Y): %d Rows Were Returned (Hit an Unused Slot)", workA->rowsReturned);
    TRC_RETURN(VIEW_END_OF_DATA);
  }
  setupMentrenq(workA);
  host_emit_row(workA->procHandle, workA->procRequest, &workA->mentrenq);
  if (TRC_IS_DETAIL()) {
    TRC_MSG(report ? "emitting following MENTRENQ row ... " : "emitting following MENTRENQ row ...");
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
  TRC_RETURN(VIEW_OK);
}
