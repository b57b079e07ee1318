/*
 * fetch.cpp - the common fetch pattern.
 *
 * A fetch routine finds its slot by statement name, resets its fields,
 * fetches one row through the slot's cursor and copies the non-null columns
 * over its fields.  The messages go out under the calling fetch routine's
 * own entry point, so that they carry its name.
 */
#include <string.h>

#include "frame/frame.h"

int32_t frameFetchSlot(const TrcCall *trc, void *workA, const char *routine, const char *statement) {
  int32_t slot = Get_SQL(workA, statement);
  if (slot < 0) TRC_ERROR_AT(trc, g_frameProfile.texts->fetchTableMissing, routine, statement, HOST_END_OF_DATA);
  return slot;
}

int32_t frameFetchInto(const TrcCall *trc, void *workA, int32_t slot, const char *routine, const char *statement,
                       const FetchColumn *cols, int32_t colCount) {
  const FrameTexts *texts = g_frameProfile.texts;
  SqlSlot *s = &frameSlots(workA)[slot];

  int32_t status = host_fetch_row(&s->cursor, s->outputDa);
  TRC_DETAIL_AT(trc, texts->fetchRow, routine, statement, status);
  if (status == HOST_END_OF_DATA) {
    TRC_DETAIL_AT(trc, texts->fetchEod, routine, statement, status);
    return status;
  }
  if (status != 0) {
    TRC_ERROR_AT(trc, texts->fetchError, routine, statement, status);
    return status;
  }

  const unsigned char *da = s->outputDa;
  int32_t got = sqlda_column_count(da);
  if (got != s->expectedCols) {
    TRC_ERROR_AT(trc, texts->fetchColumnCount, routine, statement, s->expectedCols, got);
    return HOST_COLUMN_COUNT;
  }
  for (int32_t c = 0; c < got && c < colCount; c++) {
    if (sqlda_is_null(da, c)) continue;
    int32_t length = sqlda_length(da, c);
    if (length > cols[c].width) length = cols[c].width;
    if (length <= 0) continue;
    memcpy(cols[c].dest, sqlda_data(da, c), (size_t)length);
  }
  return 0;
}
