/*
 * texts.cpp - the frame's messages: as the five top-entry views and the
 * enqueue merge view write them, and as PLEXWLMV writes them (with its
 * prefixes).
 */
#include "frame/frame.h"

// Two constant tables hold the frame's message formats under the same field names, so code that
// holds a FrameTexts gets one wording or the other without branching. Each format fixes the
// number, order and types of its arguments: the words around a %s or %d may change freely, the
// conversions only together with the calls that fill them. The initializers have to follow the
// member order of FrameTexts, as C++ requires of designated ones.
const FrameTexts frameStandardTexts = {
    .sampleStorageObtained = "Obtained Sample storage at %p of size %d.",
    .createPathFailed = "Create Path call failed with status %d",
    .dropPathStatus = "Drop Path Handle(%d)",
    .returnStatus = "Return status(%d)",
    .closeDropRequest = "Close/Drop Request(%d) sqlStatus(%d)",
    .closeRequest = "Close Request(%d) sqlStatus(%d)",
    .dropRequest = "Drop Request(%d) sqlStatus(%d)",
    .dropPlan = "Drop plan(%d) sqlStatus(%d)",
    .fetchTableMissing = "%s error %s table missing",
    .fetchRow = "%s fetch %s row sqlStatus(%d)",
    .fetchEod = "%s EOD %s",
    .fetchError = "%s error %s sqlStatus(%d)",
    .fetchColumnCount = "%s unexpected column count %s: expected(%d), got(%d)",
    .inodeSql = "INODESTS SQL(%s)",
    .nodeDumpNode = "    node       = %s",
    .nodeDumpThrunode = "    thrunode   = %s",
    .dumpRequested = "Dump requested for %s row",
    .dumpUnknown = "Dump requested for unknown table %s",
    .wlmCreateReqTrace = false,
};

// fetchTableMissing and fetchEod end in a sqlStatus(%d) here that the standard table lacks. A call
// written for both tables has to pass the status last: under printf rules a surplus argument is
// ignored, a missing one is undefined. wlmCreateReqTrace is the one switch among the texts.
const FrameTexts frameWlmTexts = {
    .sampleStorageObtained = "Got Sample storage at %p of size %d",
    .createPathFailed = "PWLMLCSS: Create Path call bad status %d",
    .dropPathStatus = "PWLMLCTS: drop pathHdl(%d)",
    .returnStatus = "PWLMLCTS: return status(%d)",
    .closeDropRequest = "Drop_SQL: close req(%d) sqlStatus(%d)",
    .closeRequest = "Drop_SQLii: close req(%d) sqlStatus(%d)",
    .dropRequest = "Drop_SQLii: drop req(%d) sqlStatus(%d)",
    .dropPlan = "Drop_SQLii: drop plan(%d) sqlStatus(%d)",
    .fetchTableMissing = "PLEXWLMV: %s error %s table missing sqlStatus(%d)",
    .fetchRow = "%s fetch %s row sqlStatus(%d)",
    .fetchEod = "PLEXWLMV: %s EOD %s sqlStatus(%d)",
    .fetchError = "PLEXWLMV: %s error %s sqlStatus(%d)",
    .fetchColumnCount = "PLEXWLMV: %s unexpected column count %s: expected(%d), got(%d)",
    .inodeSql = "PWLMLCPR INODESTS SQL(%s)",
    .nodeDumpNode = "node      = %s",
    .nodeDumpThrunode = "thrunode  = %s",
    .dumpRequested = "logRow: Dump requested for %s row",
    .dumpUnknown = "logRow: Dump ask for unknown table %s",
    .wlmCreateReqTrace = true,
};
