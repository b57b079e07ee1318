/*
 * config.cpp - enqplex configuration discovery.
 *
 * FigConfig reads the PlexHubs from the node directory, each PlexHub's
 * MXCFSYS table (one row per system, naming its enqplex and MIM job), and
 * then the "W" nodes that give each system's own through-node.  Any
 * inconsistency abandons the query: merging enqueues of systems that do not
 * share them would report contention that does not exist.
 *
 * The steps of FigConfig and DoMxcfsysRow write their messages under the
 * caller's entry point (the TrcCall it hands down), so they carry its name.
 */
#include <stdio.h>
#include <string.h>

#include "enqmerge/enqmerge.h"

namespace {

/* The affinity constant; the PlexHub selection uses its first 8 characters. */
const char kPlexHubAffinity[] = "1000000000000000000000000000000000000000000";
static_assert(sizeof(kPlexHubAffinity) - 1 == 43);

constexpr char kPlexHubTemplate[] =
    "SELECT    INODESTS.NODE ,                                INODESTS.THRUNODE                    FROM      "
    "Q9SRV.INODESTS                       WHERE     INODESTS.AFFINITIES LIKE '%s*'             AND "
    "INODESTS.Q9ONLINE = 'Y';             ";
static_assert(sizeof(kPlexHubTemplate) - 1 == 235);
static_assert(frameSelectColumns(kPlexHubTemplate) == FRAME_NODE_COLUMNS);

constexpr char kWNodeStatement[] =
    "SELECT    INODESTS.NODE ,                                    INODESTS.THRUNODE                        FROM      "
    "Q9SRV.INODESTS                           WHERE     SUBSTR(INODESTS.AFFINITIES,1,1) = \"W\"        AND "
    "INODESTS.Q9ONLINE = 'Y';               ";
static_assert(sizeof(kWNodeStatement) - 1 == 251);
static_assert(frameSelectColumns(kWNodeStatement) == FRAME_NODE_COLUMNS);

constexpr char kMxcfsysTemplate[] =
    "SELECT  MXCFSYS.SYS_NAME,              MXCFSYS.MON_INTVL,             MXCFSYS.OPR_INTVL,             "
    "MXCFSYS.STATUS,                MXCFSYS.MVSVERS,               MXCFSYS.ORIGINNODE,            MXCFSYS.ENQPLEX "
    "       FROM    RZ4.MXCFSYS            AT      (\"%s\")               ";
static_assert(sizeof(kMxcfsysTemplate) - 1 == 277);
static_assert(frameSelectColumns(kMxcfsysTemplate) == MXCFSYS_COLUMNS);

bool isMimJob(const char mim[8]) { return mim[0] != ' '; }

/* ---- FigConfig's steps ---------------------------------------------------- */

/* Install a node directory statement and prepare it; 0, or 1 after the
 * failure path (everything released, path dropped). */
int32_t installNodeStatement(const TrcCall *trc, EnqWorkArea *workA, const char *text) {
  int32_t rc = frameOpenNodeStatement(trc, workA, text);
  if (rc != 0) {
    TRC_ERROR_AT(trc, "createReq failure(%d)", rc);
    frameReleaseAll(workA);
    return 1;
  }
  return 0;
}

/* Read the MXCFSYS table of the PlexHub in InodeRow and place every row;
 * 0, or 1 on a configuration error or a failure. */
int32_t readMxcfsys(const TrcCall *trc, EnqWorkArea *workA) {
  const InodeRow *inode = &workA->inodeRow;
  frameNameFromNode(workA->plxName, inode->NODE);
  char node[33], thru[33];
  TRC_DETAIL_AT(trc, "About to access MXCFSYS for Node \"%s\" Thrunode \"%s\"       ",
                fieldString(node, inode->NODE, 32), fieldString(thru, inode->THRUNODE, 32));

  /* Behind the directory statement; sqlPtr and sqlCount stay, so each
   * PlexHub's text overwrites the previous one's. */
  SqlSlot *slot = framePlaceStatement(workA, "MXCFSYS", MXCFSYS_COLUMNS);
  frameFormatAt(slot->text, frameTextRoom(workA), kMxcfsysTemplate, inode->THRUNODE);
  TRC_DETAIL_AT(trc, "MXCFSYS SQL(%s)", slot->text);
  int32_t rc = createReq(workA);
  if (rc != 0) {
    TRC_ERROR_AT(trc, "createReq failure(%d)", rc);
    frameReleaseAll(workA);
    return 1;
  }

  for (;;) {
    rc = fetchPxsmRow(workA);
    if (rc != 0) break;
    if (DoMxcfsysRow(workA) != 0) {
      TRC_MSG_AT(trc, "DoMxcfsysRow indicated the configuration error cited above; abandoning view\n");
      return 1;
    }
  }
  if (TRC_IS_DETAIL_AT(trc)) {
    TRC_MSG_AT(trc, "At end of one PlexHub's MXCFSYS table ...");
    logEnqplxsAll(workA);
  }
  if (rc != HOST_END_OF_DATA) {
    TRC_MSG_AT(trc, "fetchPxsmRow failed status %d", rc);
    return 1;
  }
  int32_t mxcfsys = Get_SQL(workA, "MXCFSYS");
  if (mxcfsys >= 0) Drop_SQLii(workA, mxcfsys);
  return 0;
}

/* Every PlexHub of the node directory and its MXCFSYS table; 0 or 1. */
int32_t readPlexHubs(const TrcCall *trc, EnqWorkArea *workA) {
  char prefix[9];
  memcpy(prefix, kPlexHubAffinity, 8);
  prefix[8] = '\0';
  char plexHubSql[sizeof kPlexHubTemplate + 8];
  snprintf(plexHubSql, sizeof plexHubSql, kPlexHubTemplate, prefix);
  if (installNodeStatement(trc, workA, plexHubSql) != 0) return 1;
  for (;;) {
    int32_t rc = fetchInodeRow(workA);
    if (rc == HOST_END_OF_DATA) return 0;
    if (rc != 0) {
      TRC_DETAIL_AT(trc, "fetchInodeRow failed status %d", rc);
      return 1;
    }
    if (readMxcfsys(trc, workA) != 0) return 1;
  }
}

/* Every "W" node gives the systems of its name their own through-node; when
 * several carry one name, the last fetched wins.  0 or 1. */
int32_t readSystemNodes(const TrcCall *trc, EnqWorkArea *workA) {
  if (installNodeStatement(trc, workA, kWNodeStatement) != 0) return 1;
  for (;;) {
    int32_t rc = fetchInodeRow(workA);
    if (rc == HOST_END_OF_DATA) return 0;
    if (rc != 0) {
      TRC_DETAIL_AT(trc, "fetchInodeRow failed status %d", rc);
      return 1;
    }
    char sysName[8];
    frameNameFromNode(sysName, workA->inodeRow.NODE);
    for (int32_t i = 0; i < workA->numEnqplexes; i++) {
      Enqplx *e = &workA->Enqplxs[i];
      for (int32_t l = 0; l < e->numSys; l++) {
        if (memcmp(e->SysNames[l], sysName, 8) == 0) {
          memcpy(e->SysThruNodes[l], workA->inodeRow.THRUNODE, 32);
          e->SysFlags[l] |= SYS_THRU_KNOWN;
        }
      }
    }
  }
}

/* ---- DoMxcfsysRow's steps ------------------------------------------------- */

/* What one MXCFSYS row says, as DoMxcfsysRow's steps use it. */
struct SystemRow {
  char sysname[9];  /* SYS_NAME, terminated, for the messages */
  char column[33];  /* the ENQPLEX column, terminated */
  char enqpName[8]; /* the enqplex name, blank-padded; "*DEFAULT" for none */
  char enqpText[9]; /* the same, terminated */
  char mim[8];      /* the MIM job name, or blanks */
};

/* Parse the ENQPLEX column: the enqplex name up to '.', a blank or NUL, at
 * most 8, then the MIM job behind the point.  0, or 1 when the name is
 * longer than 8. */
int32_t parseEnqplexColumn(const TrcCall *trc, const PxsmRow *r, SystemRow *row) {
  fieldString(row->sysname, r->sysname, 8);
  fieldString(row->column, r->enqplex, 32);

  int32_t n = 0;
  while (n < 8 && r->enqplex[n] != '.' && r->enqplex[n] != ' ' && r->enqplex[n] != '\0') {
    row->enqpName[n] = r->enqplex[n];
    n++;
  }
  if (n == 8 && r->enqplex[8] != '.' && r->enqplex[8] != ' ' && r->enqplex[8] != '\0') {
    TRC_MSG_AT(trc, "Configuration Error: System '%s' ENQPLEX name exceeds 8 characters (\"%s\")\n", row->sysname,
               row->column);
    return 1;
  }
  for (int32_t k = n; k < 8; k++) row->enqpName[k] = ' ';

  /* The MIM job: the 8 characters after the point, when copying stopped there. */
  if (r->enqplex[n] == '.') {
    int32_t k = 0;
    for (; k < 8 && r->enqplex[n + 1 + k] != '\0'; k++) row->mim[k] = r->enqplex[n + 1 + k];
    for (; k < 8; k++) row->mim[k] = ' ';
  } else {
    fieldBlank(row->mim, 8);
  }
  if (row->enqpName[0] == ' ') memcpy(row->enqpName, "*DEFAULT", 8);
  fieldString(row->enqpText, row->enqpName, 8);
  return 0;
}

/* The entry of the row's enqplex, taken when it is new; -1 past the limit. */
int32_t addEnqplex(const TrcCall *trc, EnqWorkArea *workA, const SystemRow *row) {
  TRC_DETAIL_AT(trc, "Looking for Enqplxs entry for Enqplex %s\n", row->enqpText);
  int32_t ei = 0;
  for (; ei < maxENQP; ei++) {
    Enqplx *e = &workA->Enqplxs[ei];
    if (e->EnqpName[0] == ' ') {
      TRC_DETAIL_AT(trc, "Slot %d is available\n", ei);
      workA->numEnqplexes += 1;
      InitEnqplxsI(ei, workA);
      memcpy(e->EnqpName, row->enqpName, 8);
      break;
    }
    if (memcmp(e->EnqpName, row->enqpName, 8) == 0) {
      TRC_DETAIL_AT(trc, "Slot %d is already assigned to the enqplex we're looking for\n", ei);
      break;
    }
  }
  if (ei == maxENQP) {
    TRC_MSG_AT(trc, "HALVORIX architectural limit exceeded - more than %d Enqplex names have been encountered\n",
               maxENQP);
    logEnqplxsAll(workA);
    return -1;
  }
  if (TRC_IS_DETAIL_AT(trc)) logEnqplxs(workA, ei);
  return ei;
}

/* The PlexHub in plxName (its directory row in InodeRow) joins entry ei
 * unless it is there already.  PlexHubs 0 to numPHs - 1 are in use whatever
 * their names hold (a node beginning with ':' gives a blank one); a new one
 * takes the next index.  0, or 1 past the limit. */
int32_t addPlexHub(const TrcCall *trc, EnqWorkArea *workA, int32_t ei, const SystemRow *row) {
  Enqplx *e = &workA->Enqplxs[ei];
  char plx[9];
  TRC_DETAIL_AT(trc, "Wanting to add info for PlexHub %s to Enqplxs\n", fieldString(plx, workA->plxName, 8));
  for (int32_t k = 0; k < maxPHs; k++) {
    if (TRC_IS_DETAIL_AT(trc)) {
      char ph[9];
      TRC_MSG_AT(trc, "Looking at Enqplxs[%d] PHNames[%d]: \"%s\"\n", ei, k, fieldString(ph, e->PHNames[k], 8));
    }
    if (k == e->numPHs) {
      e->numPHs += 1;
      memcpy(e->PHNames[k], workA->plxName, 8);
      memcpy(e->PHNodes[k], workA->inodeRow.NODE, 32);
      memcpy(e->PHThruNodes[k], workA->inodeRow.THRUNODE, 32);
      return 0;
    }
    if (memcmp(e->PHNames[k], workA->plxName, 8) == 0) return 0;
  }
  TRC_MSG_AT(trc,
             "Tormal architectural limit exceeded - more than %d PlexHub names have been encountered for Enqplex "
             "%s\n",
             maxPHs, row->enqpText);
  logEnqplxsAll(workA);
  return 1;
}

/* The system of PxsmRow joins entry ei.  Systems 0 to numSys - 1 are in
 * use, blank names included (a null or blank-led SYS_NAME), and a blank
 * name is compared like any other.  0, or 1 when the entry has it already,
 * past the limit, or when its enqueue management disagrees with the entry's. */
int32_t addSystem(const TrcCall *trc, EnqWorkArea *workA, int32_t ei, const SystemRow *row) {
  Enqplx *e = &workA->Enqplxs[ei];
  const PxsmRow *r = &workA->pxsmRow;
  TRC_DETAIL_AT(trc, "Wanting to add info for System %s to Enqplxs\n", row->sysname);
  for (int32_t s = 0; s < e->numSys; s++) {
    if (memcmp(e->SysNames[s], r->sysname, 8) == 0) {
      TRC_MSG_AT(trc, "Configuration Error: System %s occurs multiple times\n", row->sysname);
      logEnqplxsAll(workA);
      return 1;
    }
  }
  if (e->numSys == maxSys) {
    TRC_MSG_AT(trc,
               "Tormal architectural limit exceeded - more than %d System names have been encountered for Enqplex "
               "%s\n",
               maxSys, row->enqpText);
    logEnqplxsAll(workA);
    return 1;
  }
  int32_t l = e->numSys++;
  memcpy(e->SysNames[l], r->sysname, 8);
  memcpy(e->SysPlexHubs[l], workA->plxName, 8);
  memcpy(e->SysEnqplexText[l], r->enqplex, 32);
  memcpy(e->SysEnqplexes[l], row->enqpName, 8);
  memset(e->SysThruNodes[l], '?', 32);
  e->SysFlags[l] = 0;
  memcpy(e->MIMJbNm[l], row->mim, 8);

  /* The first system decides whether the enqplex is MIM managed. */
  if (l == 0) {
    if (isMimJob(row->mim)) e->EnqpFlags = ENQP_MIM;
  } else if (isMimJob(row->mim) != ((e->EnqpFlags & ENQP_MIM) != 0)) {
    TRC_ERROR_AT(trc,
                 "Configuration Error: System %s (in Enqplex %s) specifies Enqueue management inconsistent with other "
                 "Systems in this Enqplex.",
                 row->sysname, row->enqpText);
    return 1;
  }
  return 0;
}

/* The system just placed, looked for in every entry: 0 when only its own
 * holds it, else 1 after the message naming every entry that does. */
int32_t reportSystemInOtherEnqplexes(const TrcCall *trc, EnqWorkArea *workA, const SystemRow *row) {
  const char *sysname = workA->pxsmRow.sysname;
  int32_t holders[maxENQP];
  int32_t holderCount = 0;
  for (int32_t i = 0; i < workA->numEnqplexes; i++) {
    const Enqplx *o = &workA->Enqplxs[i];
    TRC_DETAIL_AT(trc, "Looking for duplicate system name in Enqplxs[%d]\n", i);
    bool holds = false;
    for (int32_t s = 0; s < o->numSys; s++) {
      TRC_DETAIL_AT(trc, "Looking at system entry %d\n", s);
      if (memcmp(o->SysNames[s], sysname, 8) == 0) holds = true;
    }
    if (holds) holders[holderCount++] = i;
  }
  if (holderCount < 2) return 0;

  /* Cells of 10: the name, ", " and blanks; the last one the name and a blank. */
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
  TRC_MSG_AT(trc, "Configuration Error: System %s occurs in more than one Enqplex.  The Enqplexes are: %s\n",
             row->sysname, list);
  logEnqplxsAll(workA);
  return 1;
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
  if (readPlexHubs(&trc_, workA) != 0) TRC_RETURN(1);
  /* The PlexHubs are known; now each system's own through-node. */
  Drop_SQL(workA);
  if (readSystemNodes(&trc_, workA) != 0) TRC_RETURN(1);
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
  const FetchColumn cols[] = {{r->sysname, 8},  {&r->monintvl, 4},   {&r->oprintvl, 4}, {r->status, 16},
                              {r->mvsvers, 16}, {r->originnode, 32}, {r->enqplex, 32}};
  static_assert(sizeof cols / sizeof cols[0] == MXCFSYS_COLUMNS);
  int32_t rc = frameFetchInto(&trc_, workA, slot, "fetchPxsmRow", "MXCFSYS", cols, MXCFSYS_COLUMNS);
  if (rc != 0) TRC_RETURN(rc);
  if (TRC_IS_DETAIL()) logRowPxsmRow(workA);
  TRC_RETURN(0);
}

/* DoMxcfsysRow: place the system of PxsmRow, reported by the PlexHub in
 * plxName (its directory row in InodeRow).  0, or 1 on a configuration error
 * or limit. */
int32_t DoMxcfsysRow(EnqWorkArea *workA) {
  VIEW_ROUTINE("DoMxcfsysRow");
  SystemRow row;
  if (parseEnqplexColumn(&trc_, &workA->pxsmRow, &row) != 0) TRC_RETURN(1);
  int32_t ei = addEnqplex(&trc_, workA, &row);
  if (ei < 0) TRC_RETURN(1);
  if (addPlexHub(&trc_, workA, ei, &row) != 0) TRC_RETURN(1);
  if (addSystem(&trc_, workA, ei, &row) != 0) TRC_RETURN(1);
  TRC_RETURN(reportSystemInOtherEnqplexes(&trc_, workA, &row));
}
