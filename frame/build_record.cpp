/*
 * build_record.cpp - the build stamp: the facts of the build that made the
 * library, as the deliverable's buildInfo hands them out.  Nothing in the
 * system reads them.
 */
#include "frame/build_stamp.h"
#include "frame/deliverable.h"

static const char *const frameBuildFacts[18 + 1] = {
    FRAME_BUILD_DATE,
    FRAME_BUILD_TIME,
    FRAME_BUILD_STAMP_SOURCE,
    "",
    FRAME_PLATFORM,
    FRAME_PLATFORM,
    FRAME_ACCOUNT,
    "",
    "",
    "",
    FRAME_HOST,
    "",
    "",
    "",
    FRAME_ID_PROJECT,
    FRAME_ID_VERSION,
    FRAME_ID_BUILD_TYPE,
    FRAME_ID_COMPILER,
    nullptr,
};

static const char *const frameCompilerNotes[8 + 1] = {
    "_CC=" FRAME_CC,
    "_CC_OPT=" FRAME_CC_OPT,
    "_CXX=",
    "_CXX_OPT=",
    "_MACROS=" FRAME_MACROS,
    "Copyright the hub view authors.",
    "All rights reserved.",
    "",
    nullptr,
};

const BuildRecord frameBuildRecord = {
    .factCount = 18, .noteCount = 8, .facts = frameBuildFacts, .notes = frameCompilerNotes};
