/*
 * plexwlmv.cpp - deliverable PLEXWLMV: table MPLXWLM, one row per online
 * PlexHub with the period-1 MSRVCLS row with the highest PERHINDX.
 *
 *     SELECT * FROM MPLXWLM
 */
#include "frame/deliverable.h"
#include "plexviews/plexviews.h"

extern "C" const FrameProfile g_frameProfile = {
    .unitName = "PLEXWLMV",
    .layout = FRAME_LAYOUT_OF(WlmWorkArea),
    .initialCallState = 0, /* rowCount */
    .dropAllOnCreateReqFailure = false,
    .texts = &frameWlmTexts,
    .dumpTables = plexWlmDumpTables,
    .dumpTableCount = PLEX_DUMP_TABLES,
};

/* ---- protocol routines ---- */
static int32_t HUB_CALL pwlmlcss(uint32_t objectId, HostObject *request) {
  VIEW_PROTOCOL("pwlmlcss");
  TRC_RETURN(frameCreate(&trc_, objectId, request));
}

static int32_t HUB_CALL pwlmlcpr(uint32_t objectId, HostObject *request) {
  VIEW_PROTOCOL("pwlmlcpr");
  TRC_RETURN(plexProcess(&trc_, &plexViewWlm, objectId, request));
}

static int32_t HUB_CALL pwlmlcts(uint32_t objectId, HostObject *request) {
  VIEW_PROTOCOL("pwlmlcts");
  TRC_RETURN(frameTerminate(&trc_, objectId, request));
}

/* ---- registration ---- */
FRAME_DELIVERABLE("PLEXWLMV", pwlmlcss, pwlmlcpr, pwlmlcts)
