// tinyview.cpp - the smallest view: built out of the tree against an
// installed package, it stands in for unit PLEXCFSV (table MPLXCF, rows of
// 104 bytes) and answers one row, PLXNAME 'TINY', STRUCTNAME 'OUTOFTREE',
// PRBLMUSERS 42.  Only the installed headers and host libraries are used.
#include <cstring>

#include "hub/dsq.h"
#include "hub/host_call.h"
#include "hub/svc.h"
#include "hub/trc.h"

namespace {

enum { kRowSize = 104 };

struct Work {
  int32_t calls;
  unsigned char row[kRowSize];
};

void put(unsigned char* row, int offset, int width, const char* text) {
  std::memset(row + offset, ' ', static_cast<size_t>(width));
  std::memcpy(row + offset, text, std::strlen(text));
}

int32_t HUB_CALL tinyCreate(uint32_t id, HostObject* req) {
  svc_view_open();
  HostParmList* list = nullptr;
  if (host_get_parm_list(id, req, &list) != 0 || !list) return 60;
  Work* w = nullptr;
  if (host_sample_storage(list->storage, static_cast<int32_t>(sizeof(Work)), reinterpret_cast<void**>(&w)) != 0 || !w)
    return 64;
  std::memset(w, 0, sizeof *w);
  host_set_work_area(id, req, w);
  return 0;
}

int32_t HUB_CALL tinyProcess(uint32_t id, HostObject* req) {
  HostParmList* list = nullptr;
  if (host_get_parm_list(id, req, &list) != 0 || !list || !list->workArea) return 60;
  Work* w = static_cast<Work*>(list->workArea);
  if (w->calls++ > 0) {
    host_emit_row(id, req, nullptr);
    return 62;
  }
  std::memset(w->row, 0, kRowSize);
  put(w->row, 0, 8, "TINY");
  put(w->row, 8, 32, "TINY:VIEW");
  put(w->row, 40, 16, "OUTOFTREE");
  put(w->row, 56, 8, "CF00");
  const int32_t users[2] = {42, 43};
  std::memcpy(w->row + 64, users, sizeof users);
  put(w->row, 72, 32, dsq_path_context() ? "TINY:THRU" : "TINY:NOSERVER");
  host_emit_row(id, req, w->row);
  return 0;
}

int32_t HUB_CALL tinyTerminate(uint32_t, HostObject*) {
  svc_view_close();
  return 0;
}

void HUB_CALL tinyVersion(const char** version, const char** date, const char** time) {
  *version = "V130";
  *date = "Jan  1 2026";
  *time = "00:00:00";
}

const ViewVector kVector = {23, 130, 0, 0, tinyCreate, 0, tinyProcess, 0, 0, tinyTerminate, 0, 0, tinyVersion, {}};
const ComponentEntry kEntry = {"PLEXCFSV", &kVector};
const ComponentRecord kRecord = {"PLEXCFSV", &kEntry, 1, svc_component_dispatch};

}  // namespace

extern "C" HUB_EXPORT int32_t HUB_CALL cnt1entd(void) {
  trc_flush();
  return svc_component_mount(&kRecord, 0);
}
