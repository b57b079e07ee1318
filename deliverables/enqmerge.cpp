/*
 * enqmerge.cpp - the ENQMERGE deliverable: the enqueue merge view of table
 * MENTRENQ on the frame.  Its work area, its dump tables and its protocol
 * routines (enqmlcss, enqmlcpr, enqmlcts) come from enqmerge/.
 */
#include "enqmerge/enqmerge.h"

#include "frame/deliverable.h"

extern "C" const FrameProfile g_frameProfile = {
    .unitName = "ENQMERGE",
    .layout = FRAME_LAYOUT_OF(EnqWorkArea),
    .initialCallState = 1, /* the first-call flag */
    .dropAllOnCreateReqFailure = true,
    .texts = &frameStandardTexts,
    .dumpTables = enqDumpTables, /* "MGLBLENQ", "ENQSTUFF" */
    .dumpTableCount = ENQ_DUMP_TABLES,
};

FRAME_DELIVERABLE("ENQMERGE", enqmlcss, enqmlcpr, enqmlcts)
