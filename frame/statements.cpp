/*
 * statements.cpp - placing statements in the slots and writing their text:
 * the statement text area, the room left in it, and the quoting of a node
 * name for an AT clause (and of any value between quotes).
 */
#include <stdio.h>
#include <string.h>

#include "frame/frame.h"

// Resets only the states, the write position and the count; host handles are not released, so open
// slots must go through Drop_SQL first.
void frameBeginStatements(void *workA) {
  SqlSlot *slots = frameSlots(workA);
  for (int i = 0; i < SQL_SLOT_COUNT; i++) slots[i].state = SLOT_FREE;
  *frameSqlPtr(workA) = frameSqlText(workA);
  *frameSqlCount(workA) = 0;
}

// Returns null when all slots are taken. The slot's text starts at the current write position; the
// caller writes it there and then calls frameAdvanceStatement, or the next statement would get the
// same slot.
SqlSlot *framePlaceStatement(void *workA, const char *name, int32_t expectedCols) {
  int32_t index = *frameSqlCount(workA);
  if (index < 0 || index >= SQL_SLOT_COUNT) return nullptr;
  SqlSlot *slot = &frameSlots(workA)[index];
  memset(slot->name, 0, sizeof slot->name);
  strncpy(slot->name, name, sizeof slot->name - 1);
  slot->text = *frameSqlPtr(workA);
  slot->state = SLOT_PREPARE;
  slot->expectedCols = expectedCols;
  return slot;
}

SqlSlot *framePlaceFirstStatement(void *workA, const char *name, int32_t expectedCols) {
  frameBeginStatements(workA);
  frameSqlText(workA)[0] = '\0';
  return framePlaceStatement(workA, name, expectedCols);
}

// Steps over the terminator too: after "ABC" the next text starts 4 bytes on.
void frameAdvanceStatement(void *workA) {
  char **sqlPtr = frameSqlPtr(workA);
  *sqlPtr += strlen(*sqlPtr) + 1;
  *frameSqlCount(workA) += 1;
}

int32_t frameTextRoom(void *workA) { return (int32_t)(frameSqlText(workA) + SQL_TEXT_SIZE - *frameSqlPtr(workA)); }

int32_t frameAppendQuoted(char *dest, int32_t destSize, const char *src, int32_t srcLen, char quote) {
  int32_t start = (int32_t)strlen(dest);
  int32_t n = start;
  int32_t len = srcLen > 0 ? (int32_t)strnlen(src, (size_t)srcLen) : 0;
  /* Runs without a quote go in whole: a node name is copied per PlexHub. */
  for (int32_t i = 0; i < len;) {
    const char *q = (const char *)memchr(src + i, quote, (size_t)(len - i));
    int32_t run = q ? (int32_t)(q - src) - i : len - i;
    int32_t fits = destSize - 1 - n;
    if (run > fits) {
      if (fits > 0) {
        memcpy(dest + n, src + i, (size_t)fits);
        n += fits;
      }
      break;
    }
    memcpy(dest + n, src + i, (size_t)run);
    n += run;
    i += run;
    if (i == len) break;
    if (n + 2 >= destSize) break;
    dest[n++] = quote;
    dest[n++] = quote;
    i++;
  }
  dest[n] = '\0';
  return n - start;
}

char *frameQuoteNode(char *dest, int32_t destSize, const char *nodeName) {
  if (destSize <= 0) return dest;
  dest[0] = '\0';
  frameAppendQuoted(dest, destSize, nodeName, (int32_t)strlen(nodeName), '"');
  return dest;
}

int32_t frameFormatAt(char *dest, int32_t room, const char *templ, const char node[32]) {
  char name[32 + 1];
  char quoted[FRAME_QUOTED_NODE_SIZE];
  frameQuoteNode(quoted, (int32_t)sizeof quoted, fieldString(name, node, 32));
  return frameFormatQuotedAt(dest, room, templ, quoted);
}

/* At most what is left of `room` (one byte kept for the NUL) of `src`,
 * appended at `n`; the new length. */
static int32_t appendClipped(char *dest, int32_t room, int32_t n, const char *src, size_t length) {
  size_t fits = (size_t)(room - 1 - n);
  if (length > fits) length = fits;
  memcpy(dest + n, src, length);
  return n + (int32_t)length;
}

/* The templates hold one %s (and perhaps %%): copied here as snprintf would
 * write them, for a fraction of its cost per PlexHub.  Any other conversion
 * is left to snprintf itself. */
int32_t frameFormatQuotedAt(char *dest, int32_t room, const char *templ, const char *quotedNode) {
  if (room <= 0) return 0;
  int32_t n = 0;
  bool argUsed = false;
  const char *t = templ;
  for (const char *percent; (percent = strchr(t, '%')) != nullptr; t = percent + 2) {
    n = appendClipped(dest, room, n, t, (size_t)(percent - t));
    if (percent[1] == '%') {
      n = appendClipped(dest, room, n, "%", 1);
    } else if (percent[1] == 's' && !argUsed) {
      n = appendClipped(dest, room, n, quotedNode, strlen(quotedNode));
      argUsed = true;
    } else {
      snprintf(dest, (size_t)room, templ, quotedNode);
      return (int32_t)strlen(dest);
    }
  }
  n = appendClipped(dest, room, n, t, strlen(t));
  dest[n] = '\0';
  return n;
}
