/*
 * plexviews.cpp - the process and fetch routines of the six summary views.
 *
 * A pass walks the node list: its first call installs the INODESTS
 * statement in slot 0; each call then takes PlexHubs until one yields a
 * row.  Per PlexHub the source statement goes into slot 1 AT the hub's
 * through-node, is prepared, fetched once (the remote server orders by the
 * ranking column, so the first row is the top entry) and released within
 * the call.  A PlexHub whose statement fails is skipped.
 */
#include "plexviews/plexviews.h"

#include <string.h>

/* One trace entry point per fetch routine name; the shared body registers
 * the one of its view. */
static TrcEntryPoint plexFetchEntryPoints[PLEX_VIEW_COUNT] = {
#define PLEX_FETCH_EP_(NAME) \
  { &g_trcUnit, NAME, (int32_t)sizeof(NAME) - 1, __LINE__, &g_trcSync, TRC_KIND_ROUTINE, 0, 0, 0, 0 }
    PLEX_FETCH_EP_("fetchMcfstrct"), PLEX_FETCH_EP_("fetchVgrstabl"), PLEX_FETCH_EP_("fetchMglblenq"),
    PLEX_FETCH_EP_("fetchMdasdsys"), PLEX_FETCH_EP_("fetchXcfgroup"), PLEX_FETCH_EP_("fetchMsrv"),
#undef PLEX_FETCH_EP_
};

static void plexResetField(char *field, const PlexField *f) {
  if (f->kind == PLEX_CHARS)
    fieldBlank(field, f->width);
  else
    memset(field, 0, (size_t)f->width);
}

int32_t plexFetchSource(void *workA, const PlexView *view) {
  TrcCall trc = trcBegin(&plexFetchEntryPoints[view->index], __LINE__);
  int32_t slot = frameFetchSlot(&trc, workA, view->fetchName, view->sourceName);
  if (slot < 0) return trcExit(&trc, __LINE__, HOST_END_OF_DATA);

  /* Reset values stand when the statement returns no row: the PlexHub's own
   * name as ORIGINNODE, blanks and zeros elsewhere. */
  FetchColumn cols[PLEX_MAX_FIELDS];
  const InodeRow *inode = frameInodeRow(workA);
  for (int32_t i = 0; i < view->fieldCount; i++) {
    const PlexField *f = &view->fields[i];
    char *field = frameField(workA, f->srcOffset);
    if (i == 0)
      memcpy(field, inode->NODE, sizeof inode->NODE);
    else
      plexResetField(field, f);
    cols[i] = FetchColumn{field, f->width};
  }

  int32_t status = frameFetchInto(&trc, workA, slot, view->fetchName, view->sourceName, cols, view->fieldCount);
  if (status == HOST_END_OF_DATA) return trcExit(&trc, __LINE__, 0);
  if (status != 0) return trcExit(&trc, __LINE__, status);
  if (TRC_IS_DETAIL_AT(&trc)) logRow(view->sourceName, workA);
  return trcExit(&trc, __LINE__, 0);
}

/* The output row from the source row and InodeRow; reserved bytes untouched. */
static void plexFillOutput(void *workA, const PlexView *view) {
  char *out = frameField(workA, view->outOffset);
  const char *origin = frameField(workA, view->fields[0].srcOffset);
  const InodeRow *inode = frameInodeRow(workA);
  frameNameFromNode(out, origin);
  for (int32_t i = 0; i < view->fieldCount; i++) {
    const PlexField *f = &view->fields[i];
    memcpy(out + f->outOffset, frameField(workA, f->srcOffset), (size_t)f->width);
  }
  memcpy(out + view->outThrunode, inode->THRUNODE, sizeof inode->THRUNODE);
}

static void plexResetOutput(void *workA, const PlexView *view) {
  char *out = frameField(workA, view->outOffset);
  fieldBlank(out, 8);
  for (int32_t i = 0; i < view->fieldCount; i++) plexResetField(out + view->fields[i].outOffset, &view->fields[i]);
  fieldBlank(out + view->outThrunode, 32);
}

/* Write the source statement AT the current PlexHub's through-node into the
 * slot behind the node statement; sqlPtr and sqlCount stay, so each
 * PlexHub's text overwrites the previous one. */
static const char *plexPlaceSource(void *workA, const PlexView *view) {
  SqlSlot *slot = framePlaceStatement(workA, view->sourceName, view->fieldCount);
  frameFormatAt(slot->text, frameTextRoom(workA), view->sourceStatement, frameInodeRow(workA)->THRUNODE);
  return slot->text;
}

static void plexReleaseSource(void *workA, const PlexView *view, const TrcCall *trc, bool afterRow) {
  int32_t status = Drop_SQLii(workA, Get_SQL(workA, view->sourceName));
  if (afterRow && status != 0) TRC_DETAIL_AT(trc, view->messages->dropFailed, status);
}

/* The node list failed: nothing of this query can run any more. */
static int32_t plexAbandonPass(void *workA) {
  frameReleaseAll(workA);
  return VIEW_FAILURE;
}

int32_t plexProcess(const TrcCall *trc, const PlexView *view, uint32_t objectId, HostObject *request) {
  HostParmList *list = nullptr;
  void *workA = nullptr;
  int32_t rc = frameFindWorkArea(trc, objectId, request, &list, &workA);
  if (rc != VIEW_OK) return rc;
  int16_t *rowCount = frameCallState(workA);
  uint8_t *passHasRows = plexPassHasRows(workA);

  if (!*passHasRows) {
    /* A new pass after end of data finds the last pass's node request still
     * open: release it before the statement is installed again. */
    Drop_SQL(workA);
    int32_t status = frameOpenNodeStatement(trc, workA, view->nodeStatement);
    if (status != 0) {
      TRC_ERROR_AT(trc, view->messages->createReqFailure, status);
      return plexAbandonPass(workA);
    }
  }

  for (;;) {
    int32_t status = fetchInodeRow(workA);
    if (status == HOST_END_OF_DATA) {
      *rowCount = 0;
      *passHasRows = 0;
      (void)host_emit_row(objectId, request, nullptr);
      return VIEW_END_OF_DATA;
    }
    if (status != 0) {
      TRC_DETAIL_AT(trc, view->messages->inodeFailed, status);
      return plexAbandonPass(workA);
    }

    plexResetOutput(workA, view);
    const char *sourceSql = plexPlaceSource(workA, view);
    TRC_DETAIL_AT(trc, view->msgSourceSql, sourceSql);

    status = createReq(workA);
    if (status != 0) {
      TRC_ERROR_AT(trc, view->messages->createReqFailure, status);
      plexReleaseSource(workA, view, trc, false);
      continue;
    }
    status = plexFetchSource(workA, view);
    if (status != 0) {
      TRC_DETAIL_AT(trc, view->msgFetchFailed, status);
      plexReleaseSource(workA, view, trc, false);
      continue;
    }

    plexFillOutput(workA, view);
    const char *out = frameField(workA, view->outOffset);
    (void)host_emit_row(objectId, request, out);
    if (TRC_IS_DETAIL_AT(trc)) {
      char plxname[8 + 1];
      TRC_DETAIL_AT(trc, view->messages->emit, fieldString(plxname, out, 8));
      logRow(view->outputName, workA);
    }
    *rowCount += 1;
    *passHasRows = 1;
    plexReleaseSource(workA, view, trc, true);
    return VIEW_OK;
  }
}
