/*
 * node_directory.cpp - the hub's node directory INODESTS as every view reads
 * it: the node statement in slot 0, the current row in InodeRow, its dump,
 * and the PlexHub or system name that a node name yields.
 */
#include <stdio.h>
#include <string.h>

#include "frame/frame.h"

// Frees every slot first, so the node statement lands in slot 0 and any statements placed before
// are forgotten. The returned pointer keeps pointing at the placed text, because advancing moves
// only the work area's write position.
const char *framePlaceNodeStatement(void *workA, const char *text) {
  frameBeginStatements(workA);
  SqlSlot *slot = framePlaceStatement(workA, "INODESTS", FRAME_NODE_COLUMNS);
  snprintf(slot->text, (size_t)frameTextRoom(workA), "%s", text);
  frameAdvanceStatement(workA);
  return slot->text;
}

int32_t frameOpenNodeStatement(const TrcCall *trc, void *workA, const char *text) {
  const char *placed = framePlaceNodeStatement(workA, text);
  TRC_DETAIL_AT(trc, g_frameProfile.texts->inodeSql, placed);
  return createReq(workA);
}

// Returns 0 with the row in InodeRow, HOST_END_OF_DATA when no slot is found, or else the fetch
// status. Columns are matched by position, so cols must keep the order of the statement's select
// list.
int32_t fetchInodeRow(void *workA) {
  VIEW_ROUTINE("fetchInodeRow");
  int32_t slot = frameFetchSlot(&trc_, workA, "fetchInodeRow", "INODESTS");
  if (slot < 0) TRC_RETURN(HOST_END_OF_DATA);
  InodeRow *row = frameInodeRow(workA);
  const FetchColumn cols[] = {{row->NODE, sizeof row->NODE}, {row->THRUNODE, sizeof row->THRUNODE}};
  static_assert(sizeof cols / sizeof cols[0] == FRAME_NODE_COLUMNS);
  int32_t status = frameFetchInto(&trc_, workA, slot, "fetchInodeRow", "INODESTS", cols, FRAME_NODE_COLUMNS);
  if (status != 0) TRC_RETURN(status);
  if (TRC_IS_DETAIL()) logRow("INODESTS", workA);
  TRC_RETURN(0);
}

// Copies up to the colon, the terminator or eight characters: "AB12:XYZ" gives "AB12" and four
// blanks. The result has no terminator.
void frameNameFromNode(char name[8], const char node[32]) {
  int32_t n = 0;
  while (n < 8 && node[n] != ':' && node[n] != '\0') {
    name[n] = node[n];
    n++;
  }
  for (; n < 8; n++) name[n] = ' ';
}

void frameDumpInodeRow(const TrcCall *trc, void *workA) {
  const InodeRow *row = frameInodeRow(workA);
  char text[32 + 1];
  TRC_MSG_AT(trc, g_frameProfile.texts->nodeDumpNode, fieldString(text, row->NODE, 32));
  TRC_MSG_AT(trc, g_frameProfile.texts->nodeDumpThrunode, fieldString(text, row->THRUNODE, 32));
}
