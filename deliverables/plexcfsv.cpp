/*
 * plexcfsv.cpp - deliverable PLEXCFSV: table MPLXCF, one row per online
 * PlexHub with the MCFSTRCT row with the most PRBLMUSERS.
 *
 *     SELECT * FROM MPLXCF
 */
#include "frame/deliverable.h"
#include "plexviews/plexviews.h"

extern "C" const FrameProfile g_frameProfile = {
    .unitName = "PLEXCFSV",
    .layout = FRAME_LAYOUT_OF(CfWorkArea),
    .initialCallState = 0, /* rowCount */
    .dropAllOnCreateReqFailure = false,
    .texts = &frameStandardTexts,
    .dumpTables = plexCfDumpTables,
    .dumpTableCount = PLEX_DUMP_TABLES,
};

/* ---- protocol routines ---- */
static int32_t HUB_CALL pcfmlcss(uint32_t objectId, HostObject *request) {
  VIEW_PROTOCOL("pcfmlcss");
  TRC_RETURN(frameCreate(&trc_, objectId, request));
}

static int32_t HUB_CALL pcfmlcpr(uint32_t objectId, HostObject *request) {
  VIEW_PROTOCOL("pcfmlcpr");
  TRC_RETURN(plexProcess(&trc_, &plexViewCf, objectId, request));
}

static int32_t HUB_CALL pcfmlcts(uint32_t objectId, HostObject *request) {
  VIEW_PROTOCOL("pcfmlcts");
  TRC_RETURN(frameTerminate(&trc_, objectId, request));
}

/* ---- registration ---- */
FRAME_DELIVERABLE("PLEXCFSV", pcfmlcss, pcfmlcpr, pcfmlcts)
