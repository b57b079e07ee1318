/*
 * texts.cpp - the frame's messages: as the five top-entry views and the
 * enqueue merge view write them, and as PLEXWLMV writes them (with its
 * prefixes).
 */
#include "frame/frame.h"

const FrameTexts frameStandardTexts = {
    "Obtained Sample storage at %p of size %d.",
    "Create Path call failed with status %d",
    "Drop Path Handle(%d)",
    "Return status(%d)",
    "Close/Drop Request(%d) sqlStatus(%d)",
    "Close Request(%d) sqlStatus(%d)",
    "Drop Request(%d) sqlStatus(%d)",
    "Drop plan(%d) sqlStatus(%d)",
    "%s error %s table missing",
    "%s fetch %s row sqlStatus(%d)",
    "%s EOD %s",
    "%s error %s sqlStatus(%d)",
    "%s unexpected column count %s: expected(%d), got(%d)",
    "INODESTS SQL(%s)",
    "    node       = %s",
    "    thrunode   = %s",
    "Dump requested for %s row",
    "Dump requested for unknown table %s",
    false,
};

const FrameTexts frameWlmTexts = {
    "Got Sample storage at %p of size %d",
    "PWLMLCSS: Create Path call bad status %d",
    "PWLMLCTS: drop pathHdl(%d)",
    "PWLMLCTS: return status(%d)",
    "Drop_SQL: close req(%d) sqlStatus(%d)",
    "Drop_SQLii: close req(%d) sqlStatus(%d)",
    "Drop_SQLii: drop req(%d) sqlStatus(%d)",
    "Drop_SQLii: drop plan(%d) sqlStatus(%d)",
    "PLEXWLMV: %s error %s table missing sqlStatus(%d)",
    "%s fetch %s row sqlStatus(%d)",
    "PLEXWLMV: %s EOD %s sqlStatus(%d)",
    "PLEXWLMV: %s error %s sqlStatus(%d)",
    "PLEXWLMV: %s unexpected column count %s: expected(%d), got(%d)",
    "PWLMLCPR INODESTS SQL(%s)",
    "node      = %s",
    "thrunode  = %s",
    "logRow: Dump requested for %s row",
    "logRow: Dump ask for unknown table %s",
    true,
};
