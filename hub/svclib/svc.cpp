/*
 * svc.cpp - the services library (svclib).
 *
 * Deliverables mount their component record from cnt1entd; the server finds
 * a component by name and reaches its view vector through the record's
 * dispatch routine.  Records are the deliverables' static data: they are
 * referenced, not copied, and must outlive the loaded library's use.
 */
#include "hub/svc.h"

#include <atomic>
#include <cstring>
#include <vector>

#include "liblock.h"

namespace {

struct Mounts {
  hub::LibLock lock;
  std::vector<const ComponentRecord *> records;  // in mount order
};

// Never destroyed: a library may still be mounted while statics unwind.
Mounts &mounts() {
  static Mounts *m = new Mounts;
  return *m;
}

std::atomic<int32_t> g_openViews{0};

}  // namespace

extern "C" {

SVC_API int32_t HUB_CALL svc_component_mount(const ComponentRecord *rec, int32_t flags) {
  (void)flags;  // no mount options are defined
  if (rec == nullptr || rec->entries == nullptr || rec->entryCount < 1) return HOST_BAD_ARGUMENT;
  Mounts &m = mounts();
  hub::LibGuard guard(m.lock);
  m.records.push_back(rec);
  return HOST_OK;
}

SVC_API const ViewVector *HUB_CALL svc_component_dispatch(const ComponentRecord *rec, const char *entryName) {
  if (rec == nullptr || rec->entries == nullptr || entryName == nullptr) return nullptr;
  for (int32_t i = 0; i < rec->entryCount; ++i) {
    const ComponentEntry &entry = rec->entries[i];
    if (std::strncmp(entry.name, entryName, sizeof entry.name) == 0) return entry.vector;
  }
  return nullptr;
}

SVC_API int32_t HUB_CALL svc_view_open(void) {
  g_openViews.fetch_add(1);
  return HOST_OK;
}

// A close without an open is refused rather than letting the count go negative.
SVC_API int32_t HUB_CALL svc_view_close(void) {
  int32_t open = g_openViews.load();
  while (open > 0)
    if (g_openViews.compare_exchange_weak(open, open - 1)) return HOST_OK;
  return HOST_BAD_STATE;
}

SVC_API const ComponentRecord *HUB_CALL svc_find_component(const char *name) {
  if (name == nullptr) return nullptr;
  Mounts &m = mounts();
  hub::LibGuard guard(m.lock);
  for (auto it = m.records.rbegin(); it != m.records.rend(); ++it)
    if (std::strncmp((*it)->name, name, sizeof(*it)->name) == 0) return *it;
  return nullptr;
}

SVC_API int32_t HUB_CALL svc_open_views(void) { return g_openViews.load(); }

}  // extern "C"
