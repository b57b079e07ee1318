/*
 * host_call.h - calling host services through a handle.
 *
 * Each call first compares the object's identifier with the low 16 bits of
 * the handle's identifier; on a mismatch (or a null object) the service is
 * not called and the caller takes HOST_ID_MISMATCH.
 */
#ifndef HUB_HOST_CALL_H
#define HUB_HOST_CALL_H

#include "hub/host.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Only the low half of the handle's identifier counts: 0x00030012 matches an object whose id is
   0x0012. Dropping an object sets its id to 0, so a handle with a non-zero low half stops matching
   from then on. The test reads obj->id, so the object's memory must still be readable after the
   drop. */
static inline int host_ok(uint32_t id, const struct HostObject *obj) {
  return obj != 0 && obj->id == (uint16_t)(id & 0xFFFFu);
}

/* These cast a generic table entry to the given signature and check nothing themselves. Test the
   object and the entry first, and name the type documented for that entry, since a wrong one still
   compiles. */
#define HOST_GEN(obj, n, type) ((type)(obj)->cls->general[(n)])
#define HOST_SQL(obj, n, type) ((type)(obj)->cls->sql[(n)])

/* General services on a request object given as (identifier, object). */
static inline int32_t host_get_attr(uint32_t id, struct HostObject *obj, int32_t code, void *out) {
  /* host_ok comes first because it rules out a null object before cls is read. An empty table
     entry gives the same status as a mismatch, so the caller can't tell the two apart. */
  if (!host_ok(id, obj) || !obj->cls->general[HOST_GEN_GET_ATTR]) return HOST_ID_MISMATCH;
  return HOST_GEN(obj, HOST_GEN_GET_ATTR, HostGetAttrFn)(id, obj, code, out);
}
static inline int32_t host_set_attr(uint32_t id, struct HostObject *obj, int32_t code, const void *value) {
  if (!host_ok(id, obj) || !obj->cls->general[HOST_GEN_SET_ATTR]) return HOST_ID_MISMATCH;
  return HOST_GEN(obj, HOST_GEN_SET_ATTR, HostSetAttrFn)(id, obj, code, value);
}
/* The host writes a reference to its list through `out`, whereas host_get_parm has the caller's
   own record filled in. */
static inline int32_t host_get_parm_list(uint32_t id, struct HostObject *req, struct HostParmList **out) {
  return host_get_attr(id, req, HOST_ATTR_PARM_LIST, out);
}
/* Each call asks for the next predicate, so a caller repeats it until the status is no longer
   HOST_OK; HOST_NO_PREDICATE marks the end. */
static inline int32_t host_get_parm(uint32_t id, struct HostObject *req, struct HostPredicate *out) {
  return host_get_attr(id, req, HOST_ATTR_PARM, out);
}
static inline int32_t host_set_work_area(uint32_t id, struct HostObject *req, void *workArea) {
  return host_set_attr(id, req, HOST_ATTR_WORK_AREA, workArea);
}
/* A null row is passed on unchanged, because it is how end of data is signalled. */
static inline int32_t host_emit_row(uint32_t id, struct HostObject *req, const void *row) {
  return host_set_attr(id, req, HOST_ATTR_EMIT_ROW, row);
}

/* Storage services on the parameter list's storage handle. */
static inline int32_t host_storage(const struct HostHandle *h, int entry, int32_t size, void **out) {
  /* `entry` is not range-checked and must be below HOST_GENERAL_ENTRIES. */
  if (!h || !host_ok(h->id, h->obj) || !h->obj->cls->general[entry]) return HOST_ID_MISMATCH;
  return HOST_GEN(h->obj, entry, HostStorageFn)(h->id, h->obj, size, out);
}
static inline int32_t host_view_storage(const struct HostHandle *h, int32_t size, void **out) {
  return host_storage(h, HOST_GEN_VIEW_STORAGE, size, out);
}
static inline int32_t host_sample_storage(const struct HostHandle *h, int32_t size, void **out) {
  return host_storage(h, HOST_GEN_SAMPLE_STORAGE, size, out);
}

/* SQL services.  `h` is the handle of the object the service belongs to. */
static inline int host_sql_ready(const struct HostHandle *h, int entry) {
  /* A non-zero result doesn't prove the handle's class, since classes share entry numbers: 7 is
     create plan on a path, fetch on a cursor and close on a request. The caller must pass the
     right kind of handle. */
  return h && host_ok(h->id, h->obj) && h->obj->cls->sql[entry] != 0;
}
static inline int32_t host_create_plan(const struct HostHandle *path, const char *text, struct HostHandle *outPlan) {
  if (!host_sql_ready(path, HOST_SQL_CREATE_PLAN)) return HOST_ID_MISMATCH;
  return HOST_SQL(path->obj, HOST_SQL_CREATE_PLAN, HostCreatePlanFn)(path->id, path->obj, text, outPlan);
}
static inline int32_t host_create_request(const struct HostHandle *path, struct HostHandle *outRequest,
                                          int32_t planCount, struct HostHandle *plans, struct HostHandle **cursorList) {
  if (!host_sql_ready(path, HOST_SQL_CREATE_REQUEST)) return HOST_ID_MISMATCH;
  /* The zeros fill the signature's fixed words. Each cursorList entry must already point to a
     writable handle, because the server writes the cursors through them. */
  return HOST_SQL(path->obj, HOST_SQL_CREATE_REQUEST, HostCreateRequestFn)(path->id, path->obj, outRequest, 0, 0, 0, 0,
                                                                           planCount, plans, cursorList, 0);
}
static inline int32_t host_input_sqlda(const struct HostHandle *req, void **outArea) {
  if (!host_sql_ready(req, HOST_SQL_INPUT_SQLDA)) return HOST_ID_MISMATCH;
  return HOST_SQL(req->obj, HOST_SQL_INPUT_SQLDA, HostAreaOutFn)(req->id, req->obj, outArea);
}
static inline int32_t host_open_request(const struct HostHandle *req, void *inputArea) {
  if (!host_sql_ready(req, HOST_SQL_OPEN_REQUEST)) return HOST_ID_MISMATCH;
  return HOST_SQL(req->obj, HOST_SQL_OPEN_REQUEST, HostAreaFn)(req->id, req->obj, inputArea);
}
static inline int32_t host_output_sqlda(const struct HostHandle *cursor, unsigned char **outArea) {
  if (!host_sql_ready(cursor, HOST_SQL_OUTPUT_SQLDA)) return HOST_ID_MISMATCH;
  return HOST_SQL(cursor->obj, HOST_SQL_OUTPUT_SQLDA, HostAreaOutFn)(cursor->id, cursor->obj, (void **)outArea);
}
static inline int32_t host_fetch_row(const struct HostHandle *cursor, unsigned char *outputArea) {
  if (!host_sql_ready(cursor, HOST_SQL_FETCH_ROW)) return HOST_ID_MISMATCH;
  return HOST_SQL(cursor->obj, HOST_SQL_FETCH_ROW, HostAreaFn)(cursor->id, cursor->obj, outputArea);
}
static inline int32_t host_close_request(const struct HostHandle *req) {
  if (!host_sql_ready(req, HOST_SQL_CLOSE_REQUEST)) return HOST_ID_MISMATCH;
  return HOST_SQL(req->obj, HOST_SQL_CLOSE_REQUEST, HostPlainFn)(req->id, req->obj);
}
/* DropRequest, DropPlan, DropPath. */
static inline int32_t host_drop(const struct HostHandle *h) {
  /* The handle itself is left as it was. Once the object's id is 0, a second drop through a handle
     with a non-zero low half ends here with HOST_ID_MISMATCH. */
  if (!host_sql_ready(h, HOST_SQL_DROP)) return HOST_ID_MISMATCH;
  return HOST_SQL(h->obj, HOST_SQL_DROP, HostPlainFn)(h->id, h->obj);
}

#ifdef __cplusplus
} /* extern "C" */
#endif

#endif /* HUB_HOST_CALL_H */
