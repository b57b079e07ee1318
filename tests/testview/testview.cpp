// testview.cpp - a small view for testing the data server through the view
// protocol.  It stands in for unit PLEXCFSV (table MPLXCF, 104-byte rows) and
// is built into its own folder, bin/testview, so a server pointed there
// loads it instead of the real deliverable.
//
// A query reads RZ4.MCFSTRCT AT the node given by the predicate
// THRUNODE = 'node' (PLEXA:GATEWAY without one) and emits one row per
// fetched row; the statement is prepared, opened, fetched and released
// through the host services.  PLXNAME = 'mode' picks a misbehaviour.  The
// data server hands a summary table no predicates from SQL, so a test that
// goes through SQL sets the environment variables TESTVIEW_NODE and
// TESTVIEW_MODE instead (a predicate wins).  The modes:
//   FAIL  process returns 64
//   LOOP  process returns 0 forever without a row
//   LEAK  the request and plan are never dropped
//   STALE after dropping, the plan is dropped again through its stale handle
//         and the status (2 from the caller) is put into PRBLMUSERS of an extra row
//   BIG   asks GetViewStorage for 1 MiB and returns 64 when refused
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "frame/trace.h"
#include "hub/dsq.h"
#include "hub/host_call.h"
#include "hub/svc.h"

extern "C" {
const TrcUnitRecord g_trcUnit = {400, 0x8000, "PLEXCFSV", 8, __DATE__, 11, __TIME__, 8, "PLEXCFSV", 8, "*", 1, 0, 0};
volatile int32_t g_trcSync = 1;
}

namespace {

enum { ROW_SIZE = 104 };

struct TestWork {
  char eyeCatcher[8];
  HostParmList *parmList;
  HostHandle path;
  HostHandle plan;
  HostHandle request;
  HostHandle cursor;
  HostHandle *cursorList;
  void *inputDa;
  unsigned char *outputDa;
  int32_t state;  // 0 first call, 1 open, 2 released
  int32_t rowCount;
  char mode[9];
  char node[33];
  char text[512];
  unsigned char row[ROW_SIZE];
};

void copyField(unsigned char *to, int width, const unsigned char *da, int col) {
  memset(to, ' ', (size_t)width);
  int16_t len = sqlda_length(da, col);
  memcpy(to, sqlda_data(da, col), (size_t)(len < width ? len : width));
}

int32_t intField(const unsigned char *da, int col) {
  int32_t v;
  memcpy(&v, sqlda_data(da, col), 4);
  return v;
}

void release(TestWork *w) {
  if (w->state == 1) host_close_request(&w->request);
  if (strcmp(w->mode, "LEAK") != 0) {
    host_drop(&w->request);
    host_drop(&w->plan);
  }
  w->state = 2;
}

// Reads the predicates, then prepares and opens the statement.
int32_t tvOpen(TestWork *w, uint32_t id, HostObject *req) {
  VIEW_ROUTINE("tvOpen");
  const char *node = getenv("TESTVIEW_NODE");
  const char *mode = getenv("TESTVIEW_MODE");
  snprintf(w->node, sizeof w->node, "%s", node ? node : "PLEXA:GATEWAY");
  snprintf(w->mode, sizeof w->mode, "%s", mode ? mode : "");
  HostPredicate p;
  while (host_get_parm(id, req, &p) == 0) {
    TRC_DETAIL("predicate %d %s %s", *p.op, p.column, p.value);
    if (*p.op == HOST_OP_EQ && strcmp(p.column, "THRUNODE") == 0) snprintf(w->node, sizeof w->node, "%s", p.value);
    if (*p.op == HOST_OP_EQ && strcmp(p.column, "PLXNAME") == 0) snprintf(w->mode, sizeof w->mode, "%s", p.value);
  }
  if (strcmp(w->mode, "FAIL") == 0) TRC_RETURN(64);
  if (strcmp(w->mode, "BIG") == 0) {
    void *block = nullptr;
    if (host_view_storage(w->parmList->storage, 1 << 20, &block) != 0) TRC_RETURN(64);
  }
  snprintf(w->text, sizeof w->text,
           "SELECT    MCFSTRCT.ORIGINNODE , MCFSTRCT.STRUCTNAME , MCFSTRCT.CFSYSTEM , MCFSTRCT.PRBLMUSERS , "
           "MCFSTRCT.TOTALUSERS FROM RZ4.MCFSTRCT AT (\"%s\") ORDER BY MCFSTRCT.PRBLMUSERS DESC; ",
           w->node);
  int32_t st = host_create_plan(&w->path, w->text, &w->plan);
  if (st == 0) {
    w->cursorList = &w->cursor;
    st = host_create_request(&w->path, &w->request, 1, &w->plan, &w->cursorList);
    if (st != 0) host_drop(&w->plan);
  }
  if (st == 0) st = host_input_sqlda(&w->request, &w->inputDa);
  if (st == 0) st = host_open_request(&w->request, w->inputDa);
  if (st == 0) {
    w->state = 1;
    st = host_output_sqlda(&w->cursor, &w->outputDa);
  }
  if (st != 0 && w->request.obj) release(w);
  TRC_DETAIL("open status(%d)", st);
  TRC_RETURN(st);
}

int32_t HUB_CALL tvCreate(uint32_t id, HostObject *req) {
  VIEW_PROTOCOL("tvCreate");
  svc_view_open();
  HostParmList *list = nullptr;
  host_get_parm_list(id, req, &list);
  if (!list) TRC_RETURN(60);
  TestWork *w = nullptr;
  if (host_sample_storage(list->storage, (int32_t)sizeof(TestWork), (void **)&w) != 0 || !w) TRC_RETURN(64);
  memset(w, 0, sizeof *w);
  memcpy(w->eyeCatcher, "strWorkA", 8);
  w->parmList = list;
  host_set_work_area(id, req, w);
  if (dsq_create_path("SRVR01", dsq_path_context(), &w->path) != 0) TRC_RETURN(64);
  TRC_RETURN(0);
}

int32_t HUB_CALL tvProcess(uint32_t id, HostObject *req) {
  VIEW_PROTOCOL("tvProcess");
  HostParmList *list = nullptr;
  host_get_parm_list(id, req, &list);
  if (!list) TRC_RETURN(60);
  TestWork *w = (TestWork *)list->workArea;
  if (!w) TRC_RETURN(71);
  if (w->state == 0) {
    if (tvOpen(w, id, req) != 0) TRC_RETURN(64);
  }
  if (strcmp(w->mode, "LOOP") == 0) TRC_RETURN(0);
  if (w->state == 2) {
    host_emit_row(id, req, nullptr);
    TRC_RETURN(62);
  }
  int32_t st = host_fetch_row(&w->cursor, w->outputDa);
  memset(w->row, ' ', ROW_SIZE);
  if (st == HOST_END_OF_DATA) {
    release(w);
    if (strcmp(w->mode, "STALE") != 0) {
      host_emit_row(id, req, nullptr);
      TRC_RETURN(62);
    }
    // A second drop through the stale handle: the caller's check refuses it.
    int32_t again = host_drop(&w->plan);
    memset(w->row + 64, 0, 8);
    memcpy(w->row + 64, &again, 4);
    host_emit_row(id, req, w->row);
    TRC_RETURN(0);
  }
  if (st != 0) TRC_RETURN(64);
  if (sqlda_column_count(w->outputDa) != 5) TRC_RETURN(64);
  copyField(w->row + 8, 32, w->outputDa, 0);
  const char *colon = (const char *)memchr(w->row + 8, ':', 8);
  memcpy(w->row, w->row + 8, colon ? (size_t)(colon - (const char *)(w->row + 8)) : 8);
  copyField(w->row + 40, 16, w->outputDa, 1);
  copyField(w->row + 56, 8, w->outputDa, 2);
  int32_t v = intField(w->outputDa, 3);
  memcpy(w->row + 64, &v, 4);
  v = intField(w->outputDa, 4);
  memcpy(w->row + 68, &v, 4);
  memcpy(w->row + 72, w->node, strlen(w->node));
  ++w->rowCount;
  TRC_DETAIL("emit row %d", w->rowCount);
  host_emit_row(id, req, w->row);
  TRC_RETURN(0);
}

int32_t HUB_CALL tvTerminate(uint32_t id, HostObject *req) {
  VIEW_PROTOCOL("tvTerminate");
  HostParmList *list = nullptr;
  host_get_parm_list(id, req, &list);
  if (!list) TRC_RETURN(60);
  TestWork *w = (TestWork *)list->workArea;
  if (!w) TRC_RETURN(71);
  if (w->state == 1) release(w);
  if (w->path.obj) host_drop(&w->path);
  svc_view_close();
  TRC_RETURN(0);
}

void HUB_CALL tvVersion(const char **version, const char **date, const char **time) {
  *version = "V130";
  *date = __DATE__;
  *time = __TIME__;
}

const ViewVector kVector = {23, 130, 0, 0, tvCreate, 0, tvProcess, 0, 0, tvTerminate, 0, 0, tvVersion, {}};
const ComponentEntry kEntry = {"PLEXCFSV", &kVector};
const ComponentRecord kRecord = {"PLEXCFSV", &kEntry, 1, svc_component_dispatch};

}  // namespace

extern "C" HUB_EXPORT int32_t HUB_CALL cnt1entd(void) { return svc_component_mount(&kRecord, 0); }
