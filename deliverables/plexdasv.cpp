/*
 * plexdasv.cpp - deliverable PLEXDASV: table MPLXDAS, one row per online
 * PlexHub with the MDASD_SYS row with the highest HICONTNDX.
 *
 *     SELECT * FROM MPLXDAS
 */
#include "frame/deliverable.h"
#include "plexviews/plexviews.h"

extern "C" const FrameProfile g_frameProfile = {
    .unitName = "PLEXDASV",
    .layout = FRAME_LAYOUT_OF(DasWorkArea),
    .initialCallState = 0, /* rowCount */
    .dropAllOnCreateReqFailure = false,
    .texts = &frameStandardTexts,
    .dumpTables = plexDasDumpTables,
    .dumpTableCount = PLEX_DUMP_TABLES,
};

/* ---- protocol routines ---- */
static int32_t HUB_CALL pdsmlcss(uint32_t objectId, HostObject *request) {
  VIEW_PROTOCOL("pdsmlcss");
  TRC_RETURN(frameCreate(&trc_, objectId, request));
}

static int32_t HUB_CALL pdsmlcpr(uint32_t objectId, HostObject *request) {
  VIEW_PROTOCOL("pdsmlcpr");
  TRC_RETURN(plexProcess(&trc_, &plexViewDas, objectId, request));
}

static int32_t HUB_CALL pdsmlcts(uint32_t objectId, HostObject *request) {
  VIEW_PROTOCOL("pdsmlcts");
  TRC_RETURN(frameTerminate(&trc_, objectId, request));
}

/* ---- registration ---- */
FRAME_DELIVERABLE("PLEXDASV", pdsmlcss, pdsmlcpr, pdsmlcts)
