/*
 * logrow.cpp - row dumps: one trace line per field of a work-area row, the
 * node directory row by the frame itself and every other row through the
 * deliverable's dump tables.  Writes whenever called; callers call it under
 * their own detail flag.
 */
#include <string.h>

#include "frame/frame.h"

enum { DUMP_CHARS_MAX = 255 };

void logRow(const char *table, void *workA) {
  VIEW_ROUTINE("logRow");
  const FrameProfile *profile = &g_frameProfile;
  TRC_MSG(profile->texts->dumpRequested, table);
  if (strcmp(table, "INODESTS") == 0) {
    frameDumpInodeRow(&trc_, workA);
    TRC_RETURN_VOID();
  }

  const DumpTable *found = nullptr;
  for (int32_t t = 0; t < profile->dumpTableCount && !found; t++) {
    if (strcmp(profile->dumpTables[t].name, table) == 0) found = &profile->dumpTables[t];
  }
  if (!found) {
    TRC_MSG(profile->texts->dumpUnknown, table);
    TRC_RETURN_VOID();
  }

  for (int32_t l = 0; l < found->lineCount; l++) {
    const DumpLine *line = &found->lines[l];
    const char *field = frameField(workA, line->offset);
    switch (line->kind) {
      case DUMP_CHARS: {
        char text[DUMP_CHARS_MAX + 1];
        int32_t width = line->width > DUMP_CHARS_MAX ? DUMP_CHARS_MAX : line->width;
        TRC_MSG(line->format, fieldString(text, field, width));
        break;
      }
      case DUMP_INT32: {
        int32_t v;
        memcpy(&v, field, sizeof v);
        TRC_MSG(line->format, v);
        break;
      }
      case DUMP_INT16: {
        int16_t v;
        memcpy(&v, field, sizeof v);
        TRC_MSG(line->format, (int32_t)v);
        break;
      }
      case DUMP_UINT16: {
        uint16_t v;
        memcpy(&v, field, sizeof v);
        TRC_MSG(line->format, (uint32_t)v);
        break;
      }
      case DUMP_INT8: {
        /* Widened with its sign: 0x80 shows as FFFFFF80 under %X. */
        int8_t v;
        memcpy(&v, field, sizeof v);
        TRC_MSG(line->format, (int32_t)v);
        break;
      }
    }
  }
  TRC_RETURN_VOID();
}
