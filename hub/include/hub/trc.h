/*
 * trc.h - the hub's trace facility (trclib).
 *
 * Each deliverable has one unit record and one sync counter; each traced
 * routine has one entry-point block.  trc_sync() returns the routine's flags
 * and caches them in the block against the unit's sync counter; changing a
 * setting bumps the counter of every known unit, so the next call resyncs.
 *
 * Flags tested by the views: 0x40 flow (entry and exit events), 0x01 detail,
 * 0x80 error.
 */
#ifndef HUB_TRC_H
#define HUB_TRC_H

#include "hub/host.h"

#ifdef TRCLIB_BUILD
#define TRC_API HUB_EXPORT
#else
#define TRC_API HUB_IMPORT
#endif

#ifdef __cplusplus
extern "C" {
#endif

enum { TRC_FLAG_DETAIL = 0x01, TRC_FLAG_FLOW = 0x40, TRC_FLAG_ERROR = 0x80 };
enum { TRC_EVENT_ENTRY = 0, TRC_EVENT_EXIT_RC = 1, TRC_EVENT_EXIT = 2 };
enum { TRC_KIND_PROTOCOL = 0x200, TRC_KIND_ROUTINE = 0x800 };

/* One per deliverable, in this order. */
struct TrcUnitRecord {
  int32_t magic; /* 400 */
  int32_t style; /* 0x8000 */
  const char *unitName;
  int32_t unitNameLen;
  const char *compileDate;
  int32_t compileDateLen; /* "Mmm dd yyyy" */
  const char *compileTime;
  int32_t compileTimeLen; /* "hh:mm:ss" */
  const char *unitName2;
  int32_t unitName2Len;
  const char *component;
  int32_t componentLen; /* "*" */
  int32_t zero1;
  int32_t zero2;
};

/* One per traced routine, in this order. */
struct TrcEntryPoint {
  const struct TrcUnitRecord *unit;
  const char *routine;
  int32_t routineLen;
  int32_t line;                  /* source line where the routine begins */
  volatile int32_t *syncCounter; /* the unit's sync counter, starting at 1 */
  int32_t kind;                  /* TRC_KIND_PROTOCOL or TRC_KIND_ROUTINE */
  int32_t flags;                 /* cached flags */
  int32_t stamp;                 /* sync counter value the flags were cached at */
  int32_t reserved1;
  int32_t reserved2;
};

/* Current flags of the block's routine; caches them with the unit's counter. */
TRC_API int32_t HUB_CALL trc_sync(struct TrcEntryPoint *ep);
/* kind 0 entry, 1 exit with a return code (one further int32 argument), 2 exit. */
TRC_API void HUB_CALL trc_event(struct TrcEntryPoint *ep, int32_t line, int32_t kind, ...);
/* One message, printf conventions. */
TRC_API void HUB_CALL trc_printf(struct TrcEntryPoint *ep, int32_t line, const char *format, ...);

/* ---- host side: settings and output -------------------------------------
 * A setting is a comma-separated list of UNIT=FLAGS or UNIT.ROUTINE=FLAGS
 * items; FLAGS is a number (0x41) or names joined by ',' or '+':
 * flow, detail, error, all, none.  Example: "ENQMERGE=flow,detail,error" or
 * "ENQMERGE.ProcessInput=0x41,PLEXCFSV=error".  Returns 0, or -1 with the
 * setting left unchanged when it does not parse. */
TRC_API int HUB_CALL trc_configure(const char *setting);
/* Messages go to standard error by default; a path sends them to that file
 * (appended), null back to standard error.  Returns 0 or -1. */
TRC_API int HUB_CALL trc_set_output(const char *path);
TRC_API void HUB_CALL trc_flush(void);
/* 0, or the errno of the first write to the trace file that failed since
 * trc_set_output named it (a full disk, say): what was to be written there
 * is not all there.  Call after trc_flush. */
TRC_API int HUB_CALL trc_output_error(void);
/* trc_sync remembers each unit's sync counter so that a new setting can bump
 * it; call this before unloading the unit's library so that its counter is
 * never written after the library is gone.  Returns the number of counters
 * forgotten. */
TRC_API int32_t HUB_CALL trc_forget_unit(const char *unitName);

/* ---- host side: the lines of one query -----------------------------------
 * A view's own messages are those it writes from a routine whose flags the
 * setting leaves all off.  The host opens a scope on the thread that runs a
 * query, for as long as it runs; scopes nest, the innermost counts.  In a
 * scope, own messages bound for standard error past the first `limit` (-1:
 * no limit, 0: none at all) are held back and only counted; with a sink,
 * every line the thread writes goes to the sink instead, none held back.
 * While `mute` points at a non-zero value (the user interrupted the query),
 * no line of the scope goes to standard error at all, the closing line
 * neither; a trace file or a sink still gets them.  The first own message's
 * text (without the unit and routine) is kept in `first`, held or not: it
 * is usually the view's reason when it abandons a query.
 * The host fills limit, sink, context, unit, keepAll and mute; trclib the
 * rest. */
enum { TRC_FIRST_LENGTH = 512 };
typedef void(HUB_CALL *TrcSink)(void *context, const char *text, int32_t length);
struct TrcScope {
  int32_t limit;
  TrcSink sink;                 /* null: the trace output (trc_set_output) */
  void *context;                /* handed to the sink */
  const char *unit;             /* named in the closing line */
  const char *keepAll;          /* in the closing line: how a user keeps every message */
  const volatile int *mute;     /* null: never muted */
  int32_t own;                  /* own messages written in the scope, held ones included */
  int32_t held;                 /* own messages held back */
  struct TrcScope *outer;       /* the scope this one is nested in */
  char first[TRC_FIRST_LENGTH]; /* the first own message, one line, NUL-terminated; "" for none */
};
TRC_API void HUB_CALL trc_scope_begin(struct TrcScope *scope);
/* Closes the thread's innermost scope, which must be `scope`.  When messages
 * were held back and the limit is not 0, writes one line where they would
 * have gone: "UNIT: N more messages not shown; <keepAll> keeps them all". */
TRC_API void HUB_CALL trc_scope_end(struct TrcScope *scope);
/* The flags the current setting gives `unit` itself (its routines' own items
 * aside); 0 for a unit it does not name. */
TRC_API int32_t HUB_CALL trc_unit_flags(const char *unitName);
/* The unit names of a setting, upper case, each once, in name order: copies
 * the `index`th (from 0) into `out` and returns 1; 0 past the last; -1 when
 * the setting does not parse. */
TRC_API int HUB_CALL trc_setting_unit(const char *setting, int32_t index, char *out, int32_t outLength);

#ifdef __cplusplus
} /* extern "C" */
#endif

#endif /* HUB_TRC_H */
