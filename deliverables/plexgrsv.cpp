/*
 * plexgrsv.cpp - deliverable PLEXGRSV: table MPLXGRS, one row per online
 * PlexHub with the VGRS_TABLE row with the highest GRSACRSPTM.
 *
 *     SELECT * FROM MPLXGRS
 */
#include "frame/deliverable.h"
#include "plexviews/plexviews.h"

extern "C" const FrameProfile g_frameProfile = {
    .unitName = "PLEXGRSV",
    .layout = FRAME_LAYOUT_OF(GrsWorkArea),
    .initialCallState = 0, /* rowCount */
    .dropAllOnCreateReqFailure = false,
    .texts = &frameStandardTexts,
    .dumpTables = plexGrsDumpTables,
    .dumpTableCount = PLEX_DUMP_TABLES,
};

/* ---- protocol routines ---- */
static int32_t HUB_CALL pgrmlcss(uint32_t objectId, HostObject *request) {
  VIEW_PROTOCOL("pgrmlcss");
  TRC_RETURN(frameCreate(&trc_, objectId, request));
}

static int32_t HUB_CALL pgrmlcpr(uint32_t objectId, HostObject *request) {
  VIEW_PROTOCOL("pgrmlcpr");
  TRC_RETURN(plexProcess(&trc_, &plexViewGrs, objectId, request));
}

static int32_t HUB_CALL pgrmlcts(uint32_t objectId, HostObject *request) {
  VIEW_PROTOCOL("pgrmlcts");
  TRC_RETURN(frameTerminate(&trc_, objectId, request));
}

/* ---- registration ---- */
FRAME_DELIVERABLE("PLEXGRSV", pgrmlcss, pgrmlcpr, pgrmlcts)
