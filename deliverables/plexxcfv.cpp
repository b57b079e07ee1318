/*
 * plexxcfv.cpp - deliverable PLEXXCFV: table MPLXXCF, one row per online
 * PlexHub with the XCF_GROUP row with the highest PROBCT.
 *
 *     SELECT * FROM MPLXXCF
 */
#include "frame/deliverable.h"
#include "plexviews/plexviews.h"

extern "C" const FrameProfile g_frameProfile = {
    .unitName = "PLEXXCFV",
    .layout = FRAME_LAYOUT_OF(XcfWorkArea),
    .initialCallState = 0, /* rowCount */
    .dropAllOnCreateReqFailure = false,
    .texts = &frameStandardTexts,
    .dumpTables = plexXcfDumpTables,
    .dumpTableCount = PLEX_DUMP_TABLES,
};

/* ---- protocol routines ---- */
static int32_t HUB_CALL pxcmlcss(uint32_t objectId, HostObject *request) {
  VIEW_PROTOCOL("pxcmlcss");
  TRC_RETURN(frameCreate(&trc_, objectId, request));
}

static int32_t HUB_CALL pxcmlcpr(uint32_t objectId, HostObject *request) {
  VIEW_PROTOCOL("pxcmlcpr");
  TRC_RETURN(plexProcess(&trc_, &plexViewXcf, objectId, request));
}

static int32_t HUB_CALL pxcmlcts(uint32_t objectId, HostObject *request) {
  VIEW_PROTOCOL("pxcmlcts");
  TRC_RETURN(frameTerminate(&trc_, objectId, request));
}

/* ---- registration ---- */
FRAME_DELIVERABLE("PLEXXCFV", pxcmlcss, pxcmlcpr, pxcmlcts)
