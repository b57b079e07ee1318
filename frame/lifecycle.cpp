/*
 * lifecycle.cpp - create and terminate, shared by every deliverable, finding
 * the work area again through the data server parameter list, and the view
 * storage that the list's storage handle gives.
 *
 * Create obtains the work area (GetSampleStorage), zeroes it, stamps it,
 * hands it to the data server and makes the SQL path to "SRVR01".
 * Terminate releases the statements and the path; the work area belongs to
 * the data server and is never released here.
 */
#include <string.h>

#include "frame/frame.h"
#include "hub/dsq.h"
#include "hub/svc.h"

static const char frameServerName[] = "SRVR01";
enum { PARM_TEXT_SIZE = 21 };

int32_t frameFindWorkArea(const TrcCall *trc, uint32_t objectId, HostObject *request, HostParmList **list,
                          void **workA) {
  *list = nullptr;
  *workA = nullptr;
  /* A mismatch or a failing service shows as a missing list, whatever the status. */
  (void)host_get_parm_list(objectId, request, list);
  if (*list == nullptr) {
    TRC_ERROR_AT(trc, "Data server parameter list not found.");
    return VIEW_NO_PARMLIST;
  }
  *workA = (*list)->workArea;
  if (*workA == nullptr) {
    TRC_ERROR_AT(trc, "Unable to locate workA work area.");
    return VIEW_ABANDONED;
  }
  return VIEW_OK;
}

int32_t frameDropPath(void *workA) {
  HostHandle *path = framePath(workA);
  if (path->obj == nullptr) return HOST_ID_MISMATCH;
  int32_t status = host_drop(path);
  /* Whatever DropPath said, the path is not ours any more: a second drop
   * (terminate after a failure path) must not reach the host. */
  memset(path, 0, sizeof *path);
  return status;
}

int32_t frameViewStorage(void *workA, int32_t size, void **storage) {
  HostParmList *list = *frameParmList(workA);
  return host_view_storage(list ? list->storage : nullptr, size, storage);
}

int32_t frameCreate(const TrcCall *trc, uint32_t objectId, HostObject *request) {
  const FrameProfile *profile = &g_frameProfile;
  svc_view_open();

  HostParmList *list = nullptr;
  (void)host_get_parm_list(objectId, request, &list);
  if (list == nullptr) {
    TRC_ERROR_AT(trc, "Data server parameter list not found.");
    return VIEW_NO_PARMLIST;
  }

  void *workA = nullptr;
  int32_t size = profile->layout.workAreaSize;
  int32_t status = host_sample_storage(list->storage, size, &workA);
  if (status != 0 || workA == nullptr) {
    TRC_ERROR_AT(trc, "Sample storage not available.");
    return VIEW_FAILURE;
  }
  TRC_DETAIL_AT(trc, profile->texts->sampleStorageObtained, workA, size);

  memset(workA, 0, (size_t)size);
  memcpy(workA, "strWorkA", 8);
  *frameParmList(workA) = list;
  char *parmText = frameField(workA, profile->layout.parmText);
  if (list->name) {
    /* Longer names are cut to the field; nothing reads the copy. */
    strncpy(parmText, list->name, PARM_TEXT_SIZE - 1);
    parmText[PARM_TEXT_SIZE - 1] = '\0';
  }
  *frameCallState(workA) = profile->initialCallState;

  (void)host_set_work_area(objectId, request, workA);

  void *context = dsq_path_context();
  HostHandle *path = framePath(workA);
  status = dsq_create_path(frameServerName, context, path);
  if (status != 0) {
    TRC_ERROR_AT(trc, profile->texts->createPathFailed, status);
    memset(path, 0, sizeof *path);
    return VIEW_FAILURE;
  }
  return VIEW_OK;
}

int32_t frameTerminate(const TrcCall *trc, uint32_t objectId, HostObject *request) {
  int32_t rc = VIEW_OK;
  HostParmList *list = nullptr;
  void *workA = nullptr;
  int32_t found = frameFindWorkArea(trc, objectId, request, &list, &workA);
  if (found != VIEW_OK) return found;

  int32_t status = frameReleaseAll(workA);
  TRC_DETAIL_AT(trc, g_frameProfile.texts->dropPathStatus, status);
  TRC_DETAIL_AT(trc, g_frameProfile.texts->returnStatus, rc);
  svc_view_close();
  return rc;
}
