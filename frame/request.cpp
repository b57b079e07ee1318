/*
 * request.cpp - the statement slots and the SQL request layer: placing
 * statements, createReq (plan, request, input area, open, output area for
 * every waiting slot), Get_SQL, Drop_SQL, Drop_SQLii and sprintx.
 *
 * Slot states: free 0 -> prepare 0x81 -> plan 0x82 -> request 0x86 ->
 * open 0x8E; Drop_SQLii turns any of them back into 0x81.
 */
#include <stdio.h>
#include <string.h>

#include "frame/frame.h"

char *fieldString(char *dest, const char *field, int32_t width) {
  memcpy(dest, field, (size_t)width);
  dest[width] = '\0';
  return dest;
}

/* ---- placing statements ------------------------------------------------- */

void frameBeginStatements(void *workA) {
  SqlSlot *slots = frameSlots(workA);
  for (int i = 0; i < SQL_SLOT_COUNT; i++) slots[i].state = SLOT_FREE;
  *frameSqlPtr(workA) = frameSqlText(workA);
  *frameSqlCount(workA) = 0;
}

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

void frameAdvanceStatement(void *workA) {
  char **sqlPtr = frameSqlPtr(workA);
  *sqlPtr += strlen(*sqlPtr) + 1;
  *frameSqlCount(workA) += 1;
}

/* Room left in the statement text area behind sqlPtr. */
static size_t frameTextRoom(void *workA) {
  return (size_t)(frameSqlText(workA) + SQL_TEXT_SIZE - *frameSqlPtr(workA));
}

const char *framePlaceNodeStatement(void *workA, const char *text) {
  frameBeginStatements(workA);
  SqlSlot *slot = framePlaceStatement(workA, "INODESTS", 2);
  snprintf(slot->text, frameTextRoom(workA), "%s", text);
  frameAdvanceStatement(workA);
  return slot->text;
}

char *frameQuoteNode(char *dest, int32_t destSize, const char *nodeName) {
  int32_t n = 0;
  for (const char *p = nodeName; *p; p++) {
    int32_t need = (*p == '"') ? 2 : 1;
    if (n + need >= destSize) break;
    dest[n++] = *p;
    if (*p == '"') dest[n++] = '"';
  }
  if (destSize > 0) dest[n] = '\0';
  return dest;
}

/* ---- createReq ---------------------------------------------------------- */

/* Hex text of a field for createReq's parameter lines. */
enum { HEX_FIELD_MAX = 16 };

int32_t createReq(void *workA) {
  VIEW_ROUTINE("createReq");
  const FrameTexts *texts = g_frameProfile.texts;
  const bool wlm = texts->wlmCreateReqTrace;
  HostHandle *path = framePath(workA);
  SqlSlot *slots = frameSlots(workA);
  int32_t status = 0;

  for (int32_t i = 0; i < SQL_SLOT_COUNT; i++) {
    SqlSlot *s = &slots[i];
    if (!(s->state & SLOT_WAITING)) continue;

    status = host_create_plan(path, s->text, &s->planHdl);
    TRC_DETAIL(wlm ? "createReq: Create Access Plan %d returned with %d" : "Create Access Plan %d returned with %d", i,
               status);
    if (status != 0) break;
    s->state = (s->state & ~(uint32_t)SLOT_WAITING) | SLOT_PLAN;
    TRC_DETAIL(wlm ? "createReq: after PLAN workA->SQLtbl(%d) = %X" : "After PLAN workA->SQLtbl(%d) = %X", i,
               s->state);

    s->planCnt = 1;
    s->cursorLst = &s->cursor;

    /* The handles are shown at their real size; cursorLst with the planCnt
     * that lies behind it. */
    char hexPath[2 * HEX_FIELD_MAX + 1], hexPlan[2 * HEX_FIELD_MAX + 1], hexReq[2 * HEX_FIELD_MAX + 1];
    char hexCursorLst[2 * HEX_FIELD_MAX + 1], hexPlanCnt[2 * 4 + 1];
    const int32_t handleSize = (int32_t)sizeof(HostHandle);
    const int32_t cursorLstSize = (int32_t)(sizeof(HostHandle *) + sizeof(int32_t));
    if (wlm && TRC_IS_DETAIL()) {
      sprintx(hexPath, path, handleSize);
      sprintx(hexReq, &s->reqhdl, handleSize);
      sprintx(hexPlanCnt, &s->planCnt, 4);
      sprintx(hexPlan, &s->planHdl, handleSize);
      sprintx(hexCursorLst, &s->cursorLst, cursorLstSize);
      TRC_DETAIL("createReq: Create Request %d about to be called", i);
      TRC_DETAIL("createReq: input parms are: ");
      TRC_DETAIL("createReq:  pathHdl    =  %s ", hexPath);
      TRC_DETAIL("createReq:  reqhdl     =  %s ", hexReq);
      TRC_DETAIL("createReq:  planCnt    =  %s ", hexPlanCnt);
      TRC_DETAIL("createReq:  planHdl    =  %s ", hexPlan);
      TRC_DETAIL("createReq:  cursorLst  =  %s ", hexCursorLst);
    }

    status = host_create_request(path, &s->reqhdl, s->planCnt, &s->planHdl, &s->cursorLst);

    if (wlm) {
      TRC_DETAIL("createReq: Create Request %d returned with %d.", i, status);
    } else if (TRC_IS_DETAIL()) {
      sprintx(hexPath, path, handleSize);
      sprintx(hexPlan, &s->planHdl, handleSize);
      sprintx(hexReq, &s->reqhdl, handleSize);
      sprintx(hexCursorLst, &s->cursorLst, cursorLstSize);
      sprintx(hexPlanCnt, &s->planCnt, 4);
      TRC_DETAIL("Create Request %d was called with parms:", i);
      TRC_DETAIL("    pathHdl    =  %s ", hexPath);
      TRC_DETAIL("    planHdl    =  %s ", hexPlan);
      TRC_DETAIL("    reqhdl     =  %s ", hexReq);
      TRC_DETAIL("    cursorLst  =  %s ", hexCursorLst);
      TRC_DETAIL("    planCnt    =  %s ", hexPlanCnt);
      TRC_DETAIL("Create Request %d returned with status %d", i, status);
    }
    if (status != 0) break;
    s->state |= SLOT_REQUEST;

    status = host_input_sqlda(&s->reqhdl, &s->inputDa);
    TRC_DETAIL(wlm ? "createReq: GetInputSQLDA %d returned with %d" : "GetInputSQLDA %d returned with status %d", i,
               status);
    if (status != 0) break;

    status = host_open_request(&s->reqhdl, s->inputDa);
    TRC_DETAIL(wlm ? "createReq: OpenRequest %d returned with %d" : "Open Request %d returned with status %d", i,
               status);
    if (status != 0) break;
    s->state |= SLOT_OPEN;

    status = host_output_sqlda(&s->cursor, &s->outputDa);
    if (!wlm) {
      TRC_DETAIL("GetOutputSQLDA %d returned with status %d", i, status);
    } else if (status != 0) {
      TRC_DETAIL("createReq: GetOutputSQLDA %d returned with %d", i, status);
    }
    if (status != 0) break;
  }

  if (status != 0 && g_frameProfile.dropAllOnCreateReqFailure) Drop_SQL(workA);
  TRC_RETURN(status);
}

/* ---- finding and releasing statements ------------------------------------ */

int32_t Get_SQL(void *workA, const char *name) {
  VIEW_ROUTINE("Get_SQL");
  SqlSlot *slots = frameSlots(workA);
  for (int32_t i = 0; i < SQL_SLOT_COUNT; i++) {
    if (strncmp(slots[i].name, name, SQL_SLOT_NAME_SIZE) == 0) TRC_RETURN(i);
  }
  TRC_RETURN(-1);
}

int32_t Drop_SQLii(void *workA, int32_t slot) {
  VIEW_ROUTINE("Drop_SQLii");
  if (slot < 0 || slot >= SQL_SLOT_COUNT) TRC_RETURN(0);
  const FrameTexts *texts = g_frameProfile.texts;
  SqlSlot *s = &frameSlots(workA)[slot];
  if (s->state & SLOT_OPEN) {
    int32_t status = host_close_request(&s->reqhdl);
    TRC_DETAIL(texts->closeRequest, slot, status);
  }
  if (s->state & SLOT_REQUEST) {
    int32_t status = host_drop(&s->reqhdl);
    TRC_DETAIL(texts->dropRequest, slot, status);
  }
  if (s->state & SLOT_PLAN) {
    int32_t status = host_drop(&s->planHdl);
    TRC_DETAIL(texts->dropPlan, slot, status);
  }
  s->inputDa = nullptr;
  s->outputDa = nullptr;
  s->state = (s->state & ~(uint32_t)(SLOT_PLAN | SLOT_REQUEST | SLOT_OPEN)) | SLOT_WAITING;
  TRC_RETURN(0);
}

int32_t Drop_SQL(void *workA) {
  VIEW_ROUTINE("Drop_SQL");
  SqlSlot *slots = frameSlots(workA);
  for (int32_t i = 0; i < SQL_SLOT_COUNT; i++) {
    if (slots[i].state & (SLOT_OPEN | SLOT_REQUEST | SLOT_PLAN)) {
      int32_t status = Drop_SQLii(workA, i);
      TRC_DETAIL(g_frameProfile.texts->closeDropRequest, i, status);
    }
  }
  TRC_RETURN(0);
}

void sprintx(char *dest, const void *bytes, int32_t count) {
  VIEW_ROUTINE("sprintx");
  static const char digits[] = "0123456789ABCDEF";
  const unsigned char *b = static_cast<const unsigned char *>(bytes);
  if (count <= 0) TRC_RETURN_VOID();
  for (int32_t i = 0; i < count; i++) {
    dest[2 * i] = digits[b[i] >> 4];
    dest[2 * i + 1] = digits[b[i] & 0x0F];
  }
  dest[2 * count] = '\0';
  TRC_RETURN_VOID();
}
