/*
 * enqmerge.cpp - the ENQMERGE deliverable: the enqueue merge view of table
 * MENTRENQ on the frame.  Its work area, its dump tables and its protocol
 * routines (enqmlcss, enqmlcpr, enqmlcts) come from enqmerge/.
 */
#include "enqmerge/enqmerge.h"
#include "frame/deliverable.h"

extern "C" const FrameProfile g_frameProfile = {
    "ENQMERGE",
    FRAME_LAYOUT_OF(EnqWorkArea),
    1,    /* call state: the first-call flag */
    true, /* createReq releases everything before it fails */
    &frameStandardTexts,
    enqDumpTables, /* "MGLBLENQ", "ENQSTUFF" */
    ENQ_DUMP_TABLES};

FRAME_DELIVERABLE("ENQMERGE", enqmlcss, enqmlcpr, enqmlcts)
