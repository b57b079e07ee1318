/*
 * plexenqv.cpp - deliverable PLEXENQV: table MPLXENQ, one row per online
 * PlexHub with the MGLBLENQ row with the longest MAXWAITTM.
 *
 *     SELECT * FROM MPLXENQ
 */
#include "frame/deliverable.h"
#include "plexviews/plexviews.h"

extern "C" const FrameProfile g_frameProfile = {
    .unitName = "PLEXENQV",
    .layout = FRAME_LAYOUT_OF(PlexEnqWorkArea),
    .initialCallState = 0, /* rowCount */
    .dropAllOnCreateReqFailure = false,
    .texts = &frameStandardTexts,
    .dumpTables = plexEnqDumpTables,
    .dumpTableCount = PLEX_DUMP_TABLES,
};

/* ---- protocol routines ---- */
static int32_t HUB_CALL pnqmlcss(uint32_t objectId, HostObject *request) {
  VIEW_PROTOCOL("pnqmlcss");
  TRC_RETURN(frameCreate(&trc_, objectId, request));
}

static int32_t HUB_CALL pnqmlcpr(uint32_t objectId, HostObject *request) {
  VIEW_PROTOCOL("pnqmlcpr");
  TRC_RETURN(plexProcess(&trc_, &plexViewEnq, objectId, request));
}

static int32_t HUB_CALL pnqmlcts(uint32_t objectId, HostObject *request) {
  VIEW_PROTOCOL("pnqmlcts");
  TRC_RETURN(frameTerminate(&trc_, objectId, request));
}

/* ---- registration ---- */
FRAME_DELIVERABLE("PLEXENQV", pnqmlcss, pnqmlcpr, pnqmlcts)
