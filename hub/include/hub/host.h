/*
 * host.h - the data server's objects, handles and services as views see them.
 *
 * A view reaches the data server only through host handles.  Every object
 * carries a 16-bit identifier and a class with two numbered service tables,
 * general and SQL.  A service may be called only when the object's identifier
 * equals the low 16 bits of the handle's identifier; otherwise the caller
 * takes HOST_ID_MISMATCH without calling (see host_ok()).
 *
 * Layouts here are shared by the server and the views and must be identical
 * on the 32-bit (Windows i386) and 64-bit builds, apart from the width of
 * references.
 */
#ifndef HUB_HOST_H
#define HUB_HOST_H

#include <stddef.h>
#include <stdint.h>
#include <string.h>

#if defined(_WIN32)
#define HUB_EXPORT __declspec(dllexport)
#define HUB_IMPORT __declspec(dllimport)
#define HUB_CALL __cdecl
#else
#define HUB_EXPORT __attribute__((visibility("default")))
#define HUB_IMPORT
#define HUB_CALL
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* ---- statuses ------------------------------------------------------------
 * 0 and 514 are the only statuses a view relies on besides the ones it makes
 * itself (2, 8).  Every other status the host makes is named here; the data
 * server's messages give its name and meaning (statusText in
 * hub/server/status.h). */
enum HostStatus {
  HOST_OK = 0,                 /* success */
  HOST_ID_MISMATCH = 2,        /* object identifier does not match the handle (made by the caller) */
  HOST_COLUMN_COUNT = 8,       /* fetched row has an unexpected column count (made by the views) */
  HOST_END_OF_DATA = 514,      /* no further row */
  HOST_BAD_ARGUMENT = 600,     /* a required argument was null or out of range */
  HOST_NO_ATTRIBUTE = 601,     /* the attribute code is not known to the object */
  HOST_NO_PREDICATE = 602,     /* GetParm: no further index predicate */
  HOST_NO_STORAGE = 610,       /* storage budget of the query exhausted */
  HOST_NO_SERVER = 620,        /* dsq_create_path: unknown server name or no server registered */
  HOST_SQL_SYNTAX = 630,       /* CreateAccessPlan: the statement text does not parse */
  HOST_SQL_UNKNOWN = 631,      /* CreateAccessPlan: unknown owner, table or column */
  HOST_SQL_EXEC = 632,         /* the hub database failed to run the statement */
  HOST_NODE_UNREACHABLE = 640, /* OpenRequest: the AT node is not online in the node directory */
  HOST_BAD_STATE = 650,        /* the object is not in a state for this service (e.g. fetch before open) */
  HOST_RELEASED = 651,         /* the object was already dropped or closed */
  HOST_FAULT_INJECTED = 699    /* default status of an injected fault */
};

struct HostObject;

/* Every service is called with the handle's identifier and the object, then
 * its own arguments.  The tables hold generic entries; host_call.h casts each
 * entry to its documented signature. */
typedef void (*HostServiceEntry)(void);

#define HOST_GENERAL_ENTRIES 8
#define HOST_SQL_ENTRIES 10

struct HostClass {
  const char *name;                               /* "request", "path", ... */
  HostServiceEntry general[HOST_GENERAL_ENTRIES]; /* numbered from 0 */
  HostServiceEntry sql[HOST_SQL_ENTRIES];         /* numbered from 0 */
};

/* The part of a host object that views may read.  The server's own state
 * follows behind it. */
struct HostObject {
  uint16_t id; /* 0 once the object is dropped */
  uint16_t reserved;
  const struct HostClass *cls;
};

/* 32-bit identifier and a reference to the object: 8 bytes on i386. */
struct HostHandle {
  uint32_t id;
  struct HostObject *obj;
};

/* Data server parameter list (GetParmList). */
struct HostParmList {
  void *workArea;             /* the work area last handed over with SetWorkArea */
  struct HostHandle *storage; /* storage handle: GetViewStorage / GetSampleStorage */
  const char *name;           /* the list's name text */
};

/* Index predicate (GetParm, attribute 19).  Texts are NUL-terminated. */
struct HostPredicate {
  const int16_t *op;  /* operator code: 1 EQ, 2 NE, 3 GE, 4 LE, 5 LT, 6 GT, 10 LIKE */
  const char *column; /* column name, upper case */
  const char *value;  /* value as text */
};

enum HostPredicateOp {
  HOST_OP_EQ = 1,
  HOST_OP_NE = 2,
  HOST_OP_GE = 3,
  HOST_OP_LE = 4,
  HOST_OP_LT = 5,
  HOST_OP_GT = 6,
  HOST_OP_OR = 7,
  HOST_OP_AND = 8,
  HOST_OP_NOT = 9,
  HOST_OP_LIKE = 10
};

/* Attribute codes of general entries 3 (get) and 4 (set). */
enum HostAttribute {
  HOST_ATTR_EMIT_ROW = 2,  /* set: row reference, null for end of data */
  HOST_ATTR_WORK_AREA = 3, /* set: work area */
  HOST_ATTR_PARM = 19,     /* get: next index predicate into a HostPredicate */
  HOST_ATTR_PARM_LIST = 23 /* get: HostParmList reference */
};

/* General service entries. */
enum {
  HOST_GEN_GET_ATTR = 3,      /* (id, obj, int32 code, void *out) */
  HOST_GEN_SET_ATTR = 4,      /* (id, obj, int32 code, const void *value) */
  HOST_GEN_VIEW_STORAGE = 5,  /* (id, obj, int32 size, void **out) */
  HOST_GEN_SAMPLE_STORAGE = 6 /* (id, obj, int32 size, void **out) */
};

/* SQL service entries; the meaning depends on the object's class. */
enum {
  HOST_SQL_DROP = 1,           /* request, plan, path: (id, obj) */
  HOST_SQL_CREATE_REQUEST = 6, /* path: see HostCreateRequestFn */
  HOST_SQL_OPEN_REQUEST = 6,   /* request: (id, obj, void *inputArea) */
  HOST_SQL_CREATE_PLAN = 7,    /* path: (id, obj, const char *text, HostHandle *outPlan) */
  HOST_SQL_FETCH_ROW = 7,      /* cursor: (id, obj, unsigned char *outputArea) */
  HOST_SQL_CLOSE_REQUEST = 7,  /* request: (id, obj) */
  HOST_SQL_INPUT_SQLDA = 8,    /* request: (id, obj, void **outInputArea) */
  HOST_SQL_OUTPUT_SQLDA = 9    /* cursor: (id, obj, unsigned char **outOutputArea) */
};

typedef int32_t(HUB_CALL *HostGetAttrFn)(uint32_t id, struct HostObject *obj, int32_t code, void *out);
typedef int32_t(HUB_CALL *HostSetAttrFn)(uint32_t id, struct HostObject *obj, int32_t code, const void *value);
typedef int32_t(HUB_CALL *HostStorageFn)(uint32_t id, struct HostObject *obj, int32_t size, void **out);
typedef int32_t(HUB_CALL *HostPlainFn)(uint32_t id, struct HostObject *obj);
typedef int32_t(HUB_CALL *HostCreatePlanFn)(uint32_t id, struct HostObject *obj, const char *text,
                                            struct HostHandle *outPlan);
/* CreateRequest: out request handle, four zero words, plan count, plans, cursor list, a zero word.
 * The server writes one cursor handle through each entry of the cursor list. */
typedef int32_t(HUB_CALL *HostCreateRequestFn)(uint32_t id, struct HostObject *obj, struct HostHandle *outRequest,
                                               int32_t z1, int32_t z2, int32_t z3, int32_t z4, int32_t planCount,
                                               struct HostHandle *plans, struct HostHandle **cursorList, int32_t z5);
typedef int32_t(HUB_CALL *HostAreaFn)(uint32_t id, struct HostObject *obj, void *area);
typedef int32_t(HUB_CALL *HostAreaOutFn)(uint32_t id, struct HostObject *obj, void **outArea);

/* ---- output descriptor area ----------------------------------------------
 * 16-bit column count at byte 12; from byte 16 one 68-byte entry per column:
 * 16-bit data length at +2, data reference at +16, reference to a 16-bit null
 * indicator (negative: null) at +32.  Entries are not aligned: read and write
 * references with memcpy. */
enum {
  SQLDA_COUNT_OFFSET = 12,
  SQLDA_HEADER_SIZE = 16,
  SQLDA_ENTRY_SIZE = 68,
  SQLDA_LEN_OFFSET = 2,
  SQLDA_DATA_OFFSET = 16,
  SQLDA_NULL_OFFSET = 32
};

static inline int16_t sqlda_column_count(const unsigned char *da) {
  int16_t n;
  memcpy(&n, da + SQLDA_COUNT_OFFSET, sizeof n);
  return n;
}
static inline const unsigned char *sqlda_entry(const unsigned char *da, int col) {
  return da + SQLDA_HEADER_SIZE + (size_t)col * SQLDA_ENTRY_SIZE;
}
static inline int16_t sqlda_length(const unsigned char *da, int col) {
  int16_t n;
  memcpy(&n, sqlda_entry(da, col) + SQLDA_LEN_OFFSET, sizeof n);
  return n;
}
static inline const void *sqlda_data(const unsigned char *da, int col) {
  const void *p;
  memcpy(&p, sqlda_entry(da, col) + SQLDA_DATA_OFFSET, sizeof p);
  return p;
}
static inline int sqlda_is_null(const unsigned char *da, int col) {
  const int16_t *ind;
  int16_t v;
  memcpy(&ind, sqlda_entry(da, col) + SQLDA_NULL_OFFSET, sizeof ind);
  if (!ind) return 0;
  memcpy(&v, ind, sizeof v);
  return v < 0;
}

/* ---- view protocol -------------------------------------------------------- */
typedef int32_t(HUB_CALL *ViewProtocolFn)(uint32_t objectId, struct HostObject *request);
typedef void(HUB_CALL *ViewVersionFn)(const char **version, const char **date, const char **time);

/* View return codes. */
enum ViewReturnCode {
  VIEW_OK = 0,
  VIEW_NO_PARMLIST = 60,
  VIEW_END_OF_DATA = 62,
  VIEW_FAILURE = 64,
  VIEW_ABANDONED = 71
};

#ifdef __cplusplus
} /* extern "C" */
#endif

#ifdef __cplusplus
static_assert(sizeof(HostHandle) == 4 + sizeof(void *) + (sizeof(void *) == 8 ? 4 : 0), "HostHandle: id, reference");
static_assert(offsetof(HostHandle, obj) == sizeof(void *), "HostHandle reference follows the 32-bit id");
static_assert(sizeof(void *) != 4 || sizeof(HostHandle) == 8, "HostHandle is 8 bytes on i386");
static_assert(offsetof(HostObject, id) == 0, "object identifier first");
static_assert(sizeof(HostParmList) == 3 * sizeof(void *), "parameter list: work area, storage, name");
static_assert(SQLDA_NULL_OFFSET + sizeof(void *) <= SQLDA_ENTRY_SIZE, "references fit an entry");
#endif

#endif /* HUB_HOST_H */
