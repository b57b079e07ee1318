/*
 * request.cpp - the SQL request layer: createReq (plan, request, input
 * area, open, output area for every waiting slot), Get_SQL, Drop_SQL,
 * Drop_SQLii, releasing everything, and sprintx.
 *
 * Slot states: free 0 -> prepare 0x81 -> plan 0x82 -> request 0x86 ->
 * open 0x8E; Drop_SQLii turns any of them back into 0x81.
 */
#include <string.h>

#include "frame/frame.h"

/* ---- createReq ---------------------------------------------------------- */

namespace {

/* Hex text of a field for createReq's parameter lines. */
enum { HEX_FIELD_MAX = 16 };

/* The handles of a CreateRequest call as hex texts, at their real size;
 * cursorLst with the planCnt that lies behind it. */
struct RequestParms {
  // Each byte takes two digits, so these hold fields of up to 16 bytes plus the terminator, 33
  // characters; sprintx checks no size, so HostHandle must not outgrow HEX_FIELD_MAX.
  char path[2 * HEX_FIELD_MAX + 1], plan[2 * HEX_FIELD_MAX + 1], req[2 * HEX_FIELD_MAX + 1];
  char cursorLst[2 * HEX_FIELD_MAX + 1], planCnt[2 * 4 + 1];
};

void requestParms(RequestParms *p, void *workA, SqlSlot *s) {
  sprintx(p->path, framePath(workA), (int32_t)sizeof(HostHandle));
  sprintx(p->req, &s->reqhdl, (int32_t)sizeof(HostHandle));
  sprintx(p->planCnt, &s->planCnt, 4);
  sprintx(p->plan, &s->planHdl, (int32_t)sizeof(HostHandle));
  // Reads past the pointer into the next member: with 8-byte pointers, 12 bytes become 24 digits.
  // This relies on planCnt directly following cursorLst in SqlSlot.
  sprintx(p->cursorLst, &s->cursorLst, (int32_t)(sizeof(HostHandle *) + sizeof(int32_t)));
}

/* PLEXWLMV shows the parameters before the call. */
void traceRequestBeforeWlm(const TrcCall *trc, void *workA, SqlSlot *s, int32_t i) {
  if (!TRC_IS_DETAIL_AT(trc)) return;
  RequestParms p;
  requestParms(&p, workA, s);
  TRC_DETAIL_AT(trc, "createReq: Create Request %d about to be called", i);
  TRC_DETAIL_AT(trc, "createReq: input parms are: ");
  TRC_DETAIL_AT(trc, "createReq:  pathHdl    =  %s ", p.path);
  TRC_DETAIL_AT(trc, "createReq:  reqhdl     =  %s ", p.req);
  TRC_DETAIL_AT(trc, "createReq:  planCnt    =  %s ", p.planCnt);
  TRC_DETAIL_AT(trc, "createReq:  planHdl    =  %s ", p.plan);
  TRC_DETAIL_AT(trc, "createReq:  cursorLst  =  %s ", p.cursorLst);
}

/* The other views show them after it, with its status. */
void traceRequestAfter(const TrcCall *trc, void *workA, SqlSlot *s, int32_t i, int32_t status) {
  if (!TRC_IS_DETAIL_AT(trc)) return;
  RequestParms p;
  requestParms(&p, workA, s);
  TRC_DETAIL_AT(trc, "Create Request %d was called with parms:", i);
  TRC_DETAIL_AT(trc, "    pathHdl    =  %s ", p.path);
  TRC_DETAIL_AT(trc, "    planHdl    =  %s ", p.plan);
  TRC_DETAIL_AT(trc, "    reqhdl     =  %s ", p.req);
  TRC_DETAIL_AT(trc, "    cursorLst  =  %s ", p.cursorLst);
  TRC_DETAIL_AT(trc, "    planCnt    =  %s ", p.planCnt);
  TRC_DETAIL_AT(trc, "Create Request %d returned with status %d", i, status);
}

// Turns a waiting slot from 0x81 into 0x82. On failure the state is left alone, so the slot still
// counts as waiting and a later createReq tries it again.
int32_t createPlan(const TrcCall *trc, void *workA, SqlSlot *s, int32_t i, bool wlm) {
  int32_t status = host_create_plan(framePath(workA), s->text, &s->planHdl);
  TRC_DETAIL_AT(trc,
                wlm ? "createReq: Create Access Plan %d returned with %d" : "Create Access Plan %d returned with %d", i,
                status);
  if (status != 0) return status;
  s->state = (s->state & ~(uint32_t)SLOT_WAITING) | SLOT_PLAN;
  TRC_DETAIL_AT(trc, wlm ? "createReq: after PLAN workA->SQLtbl(%d) = %X" : "After PLAN workA->SQLtbl(%d) = %X", i,
                s->state);
  return 0;
}

int32_t createRequest(const TrcCall *trc, void *workA, SqlSlot *s, int32_t i, bool wlm) {
  s->planCnt = 1;
  // The host gets a list of one cursor, the slot's own; openRequest later asks that cursor for the
  // output area.
  s->cursorLst = &s->cursor;
  if (wlm) traceRequestBeforeWlm(trc, workA, s, i);
  int32_t status = host_create_request(framePath(workA), &s->reqhdl, s->planCnt, &s->planHdl, &s->cursorLst);
  if (wlm)
    TRC_DETAIL_AT(trc, "createReq: Create Request %d returned with %d.", i, status);
  else
    traceRequestAfter(trc, workA, s, i, status);
  if (status != 0) return status;
  s->state |= SLOT_REQUEST;
  return 0;
}

/* Input area, open, output area. */
int32_t openRequest(const TrcCall *trc, SqlSlot *s, int32_t i, bool wlm) {
  // Fetched before the open, because the open call takes this area as its argument.
  int32_t status = host_input_sqlda(&s->reqhdl, &s->inputDa);
  TRC_DETAIL_AT(trc, wlm ? "createReq: GetInputSQLDA %d returned with %d" : "GetInputSQLDA %d returned with status %d",
                i, status);
  if (status != 0) return status;

  status = host_open_request(&s->reqhdl, s->inputDa);
  TRC_DETAIL_AT(trc, wlm ? "createReq: OpenRequest %d returned with %d" : "Open Request %d returned with status %d", i,
                status);
  if (status != 0) return status;
  // Marked before the output area is asked for, so that a failure there still leaves a slot that
  // Drop_SQLii closes.
  s->state |= SLOT_OPEN;

  status = host_output_sqlda(&s->cursor, &s->outputDa);
  if (!wlm)
    TRC_DETAIL_AT(trc, "GetOutputSQLDA %d returned with status %d", i, status);
  else if (status != 0)
    TRC_DETAIL_AT(trc, "createReq: GetOutputSQLDA %d returned with %d", i, status);
  return status;
}

}  // namespace

// Takes each waiting slot through plan, request and open, and stops at the first failure; later
// slots stay waiting. Slots already past waiting are skipped, so statements opened by an earlier
// call are left as they are.
int32_t createReq(void *workA) {
  VIEW_ROUTINE("createReq");
  const bool wlm = g_frameProfile.texts->wlmCreateReqTrace;
  SqlSlot *slots = frameSlots(workA);
  int32_t status = 0;
  for (int32_t i = 0; i < SQL_SLOT_COUNT && status == 0; i++) {
    SqlSlot *s = &slots[i];
    if (!(s->state & SLOT_WAITING)) continue;
    status = createPlan(&trc_, workA, s, i, wlm);
    if (status == 0) status = createRequest(&trc_, workA, s, i, wlm);
    if (status == 0) status = openRequest(&trc_, s, i, wlm);
  }
  // Drops the slots opened earlier in the loop as well. The caller still gets the status of the
  // failing step, since Drop_SQL's result is ignored.
  if (status != 0 && g_frameProfile.dropAllOnCreateReqFailure) Drop_SQL(workA);
  TRC_RETURN(status);
}

/* ---- finding and releasing statements ------------------------------------ */

int32_t Get_SQL(void *workA, const char *name) {
  VIEW_ROUTINE("Get_SQL");
  SqlSlot *slots = frameSlots(workA);
  for (int32_t i = 0; i < SQL_SLOT_COUNT; i++) {
    // First match in slot order. The state is not looked at, so a statement is still found by name
    // after Drop_SQLii.
    if (strncmp(slots[i].name, name, SQL_SLOT_NAME_SIZE) == 0) TRC_RETURN(i);
  }
  TRC_RETURN(-1);
}

int32_t Drop_SQLii(void *workA, int32_t slot) {
  VIEW_ROUTINE("Drop_SQLii");
  // Accepts the -1 of Get_SQL, which makes dropping an unknown name a quiet success.
  if (slot < 0 || slot >= SQL_SLOT_COUNT) TRC_RETURN(0);
  const FrameTexts *texts = g_frameProfile.texts;
  SqlSlot *s = &frameSlots(workA)[slot];
  // Released in the reverse order of creation, each step only if its bit is set. Host statuses are
  // traced but not returned, and a failing step does not stop the next ones.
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
  // 0x8E becomes 0x81: name and text are kept, so the next createReq can build the same statement
  // again.
  s->state = (s->state & ~(uint32_t)(SLOT_PLAN | SLOT_REQUEST | SLOT_OPEN)) | SLOT_WAITING;
  TRC_RETURN(0);
}

int32_t Drop_SQL(void *workA) {
  VIEW_ROUTINE("Drop_SQL");
  SqlSlot *slots = frameSlots(workA);
  for (int32_t i = 0; i < SQL_SLOT_COUNT; i++) {
    // Leaves free slots out, as Drop_SQLii would mark them waiting and createReq would then try to
    // plan them.
    if (slots[i].state & (SLOT_OPEN | SLOT_REQUEST | SLOT_PLAN)) {
      int32_t status = Drop_SQLii(workA, i);
      TRC_DETAIL(g_frameProfile.texts->closeDropRequest, i, status);
    }
  }
  TRC_RETURN(0);
}

// Statements go first, because their requests and plans were created on this path. The result is
// the path's drop status alone; a second call finds no path and returns HOST_ID_MISMATCH.
int32_t frameReleaseAll(void *workA) {
  Drop_SQL(workA);
  return frameDropPath(workA);
}

// dest needs 2 * count + 1 characters; with a count of 0 or less it is not written at all, not
// even a terminator.
void sprintx(char *dest, const void *bytes, int32_t count) {
  VIEW_ROUTINE("sprintx");
  static const char digits[] = "0123456789ABCDEF";
  const unsigned char *b = static_cast<const unsigned char *>(bytes);
  if (count <= 0) TRC_RETURN_VOID();
  for (int32_t i = 0; i < count; i++) {
    // High half first: the byte 0x3F gives "3F".
    dest[2 * i] = digits[b[i] >> 4];
    dest[2 * i + 1] = digits[b[i] & 0x0F];
  }
  dest[2 * count] = '\0';
  TRC_RETURN_VOID();
}
