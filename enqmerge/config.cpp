/*
 * config.cpp - enqplex configuration discovery.
 *
 * FigConfig reads the PlexHubs from the node directory, each PlexHub's
 * MXCFSYS table (one row per system, naming its enqplex and MIM job), and
 * then the "W" nodes that give each system's own through-node.  Any
 * inconsistency abandons the query: merging enqueues of systems that do not
 * share them would report contention that does not exist.
 */
#include <stdio.h>
#include <string.h>

#include "enqmerge/enqmerge.h"

namespace {

/* The affinity constant; the PlexHub selection uses its first 8 characters. */
const char kPlexHubAffinity[] = "1000000000000000000000000000000000000000000";
static_assert(sizeof(kPlexHubAffinity) - 1 == 43);

const char kPlexHubTemplate[] =
    "SELECT    INODESTS.NODE ,                                INODESTS.THRUNODE                    FROM      "
    "Q9SRV.INODESTS                       WHERE     INODESTS.AFFINITIES LIKE '%s*'             AND "
    "INODESTS.Q9ONLINE = 'Y';             ";
static_assert(sizeof(kPlexHubTemplate) - 1 == 235);

const char kWNodeStatement[] =
    "SELECT    INODESTS.NODE ,                                    INODESTS.THRUNODE                        FROM      "
    "Q9SRV.INODESTS                           WHERE     SUBSTR(INODESTS.AFFINITIES,1,1) = \"W\"        AND "
    "INODESTS.Q9ONLINE = 'Y';               ";
static_assert(sizeof(kWNodeStatement) - 1 == 251);

const char kMxcfsysTemplate[] =
    "SELECT  MXCFSYS.SYS_NAME,              MXCFSYS.MON_INTVL,             MXCFSYS.OPR_INTVL,             "
    "MXCFSYS.STATUS,                MXCFSYS.MVSVERS,               MXCFSYS.ORIGINNODE,            MXCFSYS.ENQPLEX "
    "       FROM    RZ4.MXCFSYS            AT      (\"%s\")               ";
static_assert(sizeof(kMxcfsysTemplate) - 1 == 277);

bool isMimJob(const char mim[8]) { return mim[0] != ' '; }

/* Install a node directory statement and prepare it; 0 or 1 after the
 * failure path (everything released, path dropped). */
int32_t installNodeStatement(const TrcCall *trc, EnqWorkArea *workA, const char *text) {
  const char *placed = framePlaceNodeStatement(workA, text);
  TRC_DETAIL_AT(trc, "INODESTS SQL(%s)", placed);
  int32_t rc = createReq(workA);
  if (rc != 0) {
    TRC_ERROR_AT(trc, "createReq failure(%d)", rc);
    Drop_SQL(workA);
    frameDropPath(workA);
    return 1;
  }
  return 0;
}

}  // namespace

/* FigConfig: 0 with Enqplxs complete and consistent, 1 otherwise (reason in
 * the trace).  When it returns 0 no statement is open. */
int32_t FigConfig(EnqWorkArea *workA) {
  VIEW_ROUTINE("FigConfig");
  for (int32_t i = 0; i < maxENQP; i++) {
    Enqplx *e = &workA->Enqplxs[i];
    e->EnqpName[0] = ' ';
    e->SOR1st = nullptr;
    e->numPHs = 0;
    e->numSys = 0;
  }

  char prefix[9];
  memcpy(prefix, kPlexHubAffinity, 8);
  prefix[8] = '\0';
  char plexHubSql[sizeof kPlexHubTemplate + 8];
  snprintf(plexHubSql, sizeof plexHubSql, kPlexHubTemplate, prefix);
  if (installNodeStatement(&trc_, workA, plexHubSql) != 0) TRC_RETURN(1);

  for (;;) {
    int32_t rc = fetchInodeRow(workA);
    if (rc == HOST_END_OF_DATA) break;
    if (rc != 0) {
      TRC_DETAIL("fetchInodeRow failed status %d", rc);
      TRC_RETURN(1);
    }
    nameFromNode(workA->plxName, workA->inodeRow);
    char node[33], thru[33];
    fieldString(node, workA->inodeRow, 32);
    fieldString(thru, workA->inodeRow + 32, 32);
    TRC_DETAIL("About to access MXCFSYS for Node \"%s\" Thrunode \"%s\"       ", node, thru);

    framePlaceStatement(workA, "MXCFSYS", 7);
    char quoted[2 * 32 + 1];
    frameQuoteNode(quoted, (int32_t)sizeof quoted, thru);
    int32_t room = (int32_t)(SQL_TEXT_SIZE - (workA->sqlPtr - workA->sqlText));
    snprintf(workA->sqlPtr, (size_t)room, kMxcfsysTemplate, quoted);
    TRC_DETAIL("MXCFSYS SQL(%s)", workA->sqlPtr);
    rc = createReq(workA);
    if (rc != 0) {
      TRC_ERROR("createReq failure(%d)", rc);
      Drop_SQL(workA);
      frameDropPath(workA);
      TRC_RETURN(1);
    }

    for (;;) {
      rc = fetchPxsmRow(workA);
      if (rc != 0) break;
      if (DoMxcfsysRow(workA) != 0) {
        TRC_MSG("DoMxcfsysRow indicated the configuration error cited above; abandoning view\n");
        TRC_RETURN(1);
      }
    }
    if (TRC_IS_DETAIL()) {
      TRC_MSG("At end of one PlexHub's MXCFSYS table ...");
      logEnqplxsAll(workA);
    }
    if (rc != HOST_END_OF_DATA) {
      TRC_MSG("fetchPxsmRow failed status %d", rc);
      TRC_RETURN(1);
    }
    int32_t slot = Get_SQL(workA, "MXCFSYS");
    if (slot >= 0) Drop_SQLii(workA, slot);
  }

  /* The PlexHubs are known; now each system's own through-node. */
  Drop_SQL(workA);
  if (installNodeStatement(&trc_, workA, kWNodeStatement) != 0) TRC_RETURN(1);
  for (;;) {
    int32_t rc = fetchInodeRow(workA);
    if (rc == HOST_END_OF_DATA) break;
    if (rc != 0) {
      TRC_DETAIL("fetchInodeRow failed status %d", rc);
      TRC_RETURN(1);
    }
    char sysName[8];
    nameFromNode(sysName, workA->inodeRow);
    for (int32_t i = 0; i < workA->numEnqplexes; i++) {
      Enqplx *e = &workA->Enqplxs[i];
      for (int32_t l = 0; l < e->numSys; l++) {
        if (memcmp(e->SysNames[l], sysName, 8) == 0) {
          memcpy(e->SysThruNodes[l], workA->inodeRow + 32, 32);
          e->SysFlags[l] |= SYS_THRU_KNOWN;
        }
      }
    }
  }
  Drop_SQL(workA);
  TRC_RETURN(0);
}

/* fetchPxsmRow: the next MXCFSYS row into PxsmRow (blanks and zeros first). */
int32_t fetchPxsmRow(EnqWorkArea *workA) {
  VIEW_ROUTINE("fetchPxsmRow");
  int32_t slot = frameFetchSlot(&trc_, workA, "fetchPxsmRow", "MXCFSYS");
  if (slot < 0) TRC_RETURN(HOST_END_OF_DATA);
  PxsmRow *r = &workA->pxsmRow;
  fieldBlank(r->sysname, 8);
  r->monintvl = 0;
  r->oprintvl = 0;
  fieldBlank(r->status, 16);
  fieldBlank(r->mvsvers, 16);
  fieldBlank(r->originnode, 32);
  fieldBlank(r->enqplex, 32);
  const FetchColumn cols[7] = {{r->sysname, 8},     {&r->monintvl, 4},    {&r->oprintvl, 4}, {r->status, 16},
                               {r->mvsvers, 16},    {r->originnode, 32},  {r->enqplex, 32}};
  int32_t rc = frameFetchInto(&trc_, workA, slot, "fetchPxsmRow", "MXCFSYS", cols, 7);
  if (rc != 0) TRC_RETURN(rc);
  if (TRC_IS_DETAIL()) logRowPxsmRow(workA);
  TRC_RETURN(0);
}

/* DoMxcfsysRow: place the system of PxsmRow, reported by the PlexHub in
 * plxName (its directory row in InodeRow).  0, or 1 on a configuration error
 * or limit. */
int32_t DoMxcfsysRow(EnqWorkArea *workA) {
  VIEW_ROUTINE("DoMxcfsysRow");
  const PxsmRow *r = &workA->pxsmRow;
  char sysname[9], column[33];
  fieldString(sysname, r->sysname, 8);
  fieldString(column, r->enqplex, 32);

  /* Enqplex name: up to '.', blank or NUL, at most 8. */
  char enqpName[8];
  int32_t n = 0;
  while (n < 8 && r->enqplex[n] != '.' && r->enqplex[n] != ' ' && r->enqplex[n] != '\0') {
    enqpName[n] = r->enqplex[n];
    n++;
  }
  if (n == 8 && r->enqplex[8] != '.' && r->enqplex[8] != ' ' && r->enqplex[8] != '\0') {
    TRC_MSG("Configuration Error: System '%s' ENQPLEX name exceeds 8 characters (\"%s\")\n", sysname, column);
    TRC_RETURN(1);
  }
  for (int32_t k = n; k < 8; k++) enqpName[k] = ' ';

  /* MIM job: the 8 characters after the point, when copying stopped there. */
  char mim[8];
  if (r->enqplex[n] == '.') {
    int32_t k = 0;
    for (; k < 8 && r->enqplex[n + 1 + k] != '\0'; k++) mim[k] = r->enqplex[n + 1 + k];
    for (; k < 8; k++) mim[k] = ' ';
  } else {
    fieldBlank(mim, 8);
  }
  if (enqpName[0] == ' ') memcpy(enqpName, "*DEFAULT", 8);
  char enqpText[9];
  fieldString(enqpText, enqpName, 8);

  TRC_DETAIL("Looking for Enqplxs entry for Enqplex %s\n", enqpText);
  int32_t ei = 0;
  for (; ei < maxENQP; ei++) {
    Enqplx *e = &workA->Enqplxs[ei];
    if (e->EnqpName[0] == ' ') {
      TRC_DETAIL("Slot %d is available\n", ei);
      workA->numEnqplexes += 1;
      InitEnqplxsI(ei, workA);
      memcpy(e->EnqpName, enqpName, 8);
      break;
    }
    if (memcmp(e->EnqpName, enqpName, 8) == 0) {
      TRC_DETAIL("Slot %d is already assigned to the enqplex we're looking for\n", ei);
      break;
    }
  }
  if (ei == maxENQP) {
    TRC_MSG("HALVORIX architectural limit exceeded - more than %d Enqplex names have been encountered\n", maxENQP);
    logEnqplxsAll(workA);
    TRC_RETURN(1);
  }
  if (TRC_IS_DETAIL()) logEnqplxs(workA, ei);
  Enqplx *e = &workA->Enqplxs[ei];

  char plx[9];
  fieldString(plx, workA->plxName, 8);
  TRC_DETAIL("Wanting to add info for PlexHub %s to Enqplxs\n", plx);
  /* PlexHubs 0 to numPHs - 1 are in use whatever their names hold (a node
   * beginning with ':' gives a blank one); a new one takes the next index. */
  int32_t k = 0;
  for (; k < maxPHs; k++) {
    if (TRC_IS_DETAIL()) {
      char ph[9];
      TRC_MSG("Looking at Enqplxs[%d] PHNames[%d]: \"%s\"\n", ei, k, fieldString(ph, e->PHNames[k], 8));
    }
    if (k == e->numPHs) {
      e->numPHs += 1;
      memcpy(e->PHNames[k], workA->plxName, 8);
      memcpy(e->PHNodes[k], workA->inodeRow, 32);
      memcpy(e->PHThruNodes[k], workA->inodeRow + 32, 32);
      break;
    }
    if (memcmp(e->PHNames[k], workA->plxName, 8) == 0) break;
  }
  if (k == maxPHs) {
    TRC_MSG("Tormal architectural limit exceeded - more than %d PlexHub names have been encountered for Enqplex "
            "%s\n",
            maxPHs, enqpText);
    logEnqplxsAll(workA);
    TRC_RETURN(1);
  }

  TRC_DETAIL("Wanting to add info for System %s to Enqplxs\n", sysname);
  /* Systems 0 to numSys - 1 are in use, blank names included (a null or
   * blank-led SYS_NAME), and a blank name is compared like any other. */
  int32_t l = 0;
  for (; l < maxSys; l++) {
    if (l == e->numSys) break;
    if (memcmp(e->SysNames[l], r->sysname, 8) == 0) {
      TRC_MSG("Configuration Error: System %s occurs multiple times\n", sysname);
      logEnqplxsAll(workA);
      TRC_RETURN(1);
    }
  }
  if (l == maxSys) {
    TRC_MSG("Tormal architectural limit exceeded - more than %d System names have been encountered for Enqplex "
            "%s\n",
            maxSys, enqpText);
    logEnqplxsAll(workA);
    TRC_RETURN(1);
  }
  e->numSys += 1;
  memcpy(e->SysNames[l], r->sysname, 8);
  memcpy(e->SysPlexHubs[l], workA->plxName, 8);
  memcpy(e->SysEnqplexText[l], r->enqplex, 32);
  memcpy(e->SysEnqplexes[l], enqpName, 8);
  memset(e->SysThruNodes[l], '?', 32);
  e->SysFlags[l] = 0;
  memcpy(e->MIMJbNm[l], mim, 8);
  if (l == 0) {
    if (isMimJob(mim)) e->EnqpFlags = ENQP_MIM;
  } else if (isMimJob(mim) != ((e->EnqpFlags & ENQP_MIM) != 0)) {
    TRC_ERROR("Configuration Error: System %s (in Enqplex %s) specifies Enqueue management inconsistent with other "
              "Systems in this Enqplex.",
              sysname, enqpText);
    TRC_RETURN(1);
  }

  /* The same system in another enqplex. */
  int32_t holders[maxENQP];
  int32_t holderCount = 0;
  for (int32_t i = 0; i < workA->numEnqplexes; i++) {
    const Enqplx *o = &workA->Enqplxs[i];
    TRC_DETAIL("Looking for duplicate system name in Enqplxs[%d]\n", i);
    bool holds = false;
    for (int32_t s = 0; s < o->numSys; s++) {
      TRC_DETAIL("Looking at system entry %d\n", s);
      if (memcmp(o->SysNames[s], r->sysname, 8) == 0) holds = true;
    }
    if (holds) holders[holderCount++] = i;
  }
  if (holderCount < 2) TRC_RETURN(0);

  char list[maxENQP * 10 + 1];
  int32_t len = 0;
  for (int32_t h = 0; h < holderCount; h++) {
    const char *name = workA->Enqplxs[holders[h]].EnqpName;
    int32_t nameLen = 8;
    while (nameLen > 0 && (name[nameLen - 1] == ' ' || name[nameLen - 1] == '\0')) nameLen--;
    memcpy(list + len, name, (size_t)nameLen);
    if (h + 1 < holderCount) {
      memcpy(list + len + nameLen, ", ", 2);
      for (int32_t c = nameLen + 2; c < 10; c++) list[len + c] = ' ';
      len += 10;
    } else {
      list[len + nameLen] = ' ';
      len += nameLen + 1;
    }
  }
  list[len] = '\0';
  TRC_MSG("Configuration Error: System %s occurs in more than one Enqplex.  The Enqplexes are: %s\n", sysname, list);
  logEnqplxsAll(workA);
  TRC_RETURN(1);
}
