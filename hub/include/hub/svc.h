/*
 * svc.h - the hub's services library (svclib) and the registration records
 * a deliverable mounts with it.
 */
#ifndef HUB_SVC_H
#define HUB_SVC_H

#include "hub/host.h"

#ifdef SVCLIB_BUILD
#define SVC_API HUB_EXPORT
#else
#define SVC_API HUB_IMPORT
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* The view vector: 23 words (pointer-sized, so 32-bit on i386).  Routine
 * words hold the routine's address; empty words are zero. */
typedef uintptr_t ViewWord;
struct ViewVector {
  ViewWord wordCount; /* 1: 23 */
  ViewWord version;   /* 2: 130 */
  ViewWord empty3, empty4;
  ViewProtocolFn create; /* 5 */
  ViewWord empty6;
  ViewProtocolFn process; /* 7 */
  ViewWord empty8, empty9;
  ViewProtocolFn terminate; /* 10 */
  ViewWord empty11, empty12;
  ViewVersionFn viewVersion; /* 13 */
  ViewWord empty14_23[10];
};

struct ComponentEntry {
  char name[36]; /* the unit name, NUL-padded */
  const struct ViewVector *vector;
};

struct ComponentRecord;
/* The generic component routine: the view vector of the entry so named, or null. */
typedef const struct ViewVector *(HUB_CALL *SvcDispatchFn)(const struct ComponentRecord *rec, const char *entryName);

struct ComponentRecord {
  char name[256]; /* component (unit) name, NUL-padded */
  const struct ComponentEntry *entries;
  int32_t entryCount;     /* 1 */
  SvcDispatchFn dispatch; /* svc_component_dispatch */
};

/* Build information a deliverable keeps (nothing reads it). */
struct BuildRecord {
  int32_t factCount;        /* 18 */
  int32_t noteCount;        /* 8 */
  const char *const *facts; /* 18 texts and a null entry */
  const char *const *notes; /* 8 texts and a null entry */
};

SVC_API int32_t HUB_CALL svc_component_mount(const struct ComponentRecord *rec, int32_t flags);
SVC_API const struct ViewVector *HUB_CALL svc_component_dispatch(const struct ComponentRecord *rec,
                                                                 const char *entryName);
SVC_API int32_t HUB_CALL svc_view_open(void);
SVC_API int32_t HUB_CALL svc_view_close(void);

/* ---- host side ---- */
/* The mounted component of that name (the latest mount wins), or null. */
SVC_API const struct ComponentRecord *HUB_CALL svc_find_component(const char *name);
/* Open views (svc_view_open calls less svc_view_close calls). */
SVC_API int32_t HUB_CALL svc_open_views(void);

#ifdef __cplusplus
} /* extern "C" */
#endif

#ifdef __cplusplus
static_assert(sizeof(ViewVector) == 23 * sizeof(ViewWord), "view vector: 23 words");
static_assert(offsetof(ViewVector, create) == 4 * sizeof(ViewWord), "word 5: create");
static_assert(offsetof(ViewVector, process) == 6 * sizeof(ViewWord), "word 7: process");
static_assert(offsetof(ViewVector, terminate) == 9 * sizeof(ViewWord), "word 10: terminate");
static_assert(offsetof(ViewVector, viewVersion) == 12 * sizeof(ViewWord), "word 13: version");
static_assert(sizeof(void (*)(void)) == sizeof(ViewWord), "routine words hold an address");
static_assert(offsetof(ComponentRecord, entries) == 256, "component name is 256 bytes");
static_assert(offsetof(ComponentEntry, vector) == (sizeof(void *) == 4 ? 36 : 40),
              "entry name is 36 bytes; the reference follows at its natural alignment");
#endif

#endif /* HUB_SVC_H */
