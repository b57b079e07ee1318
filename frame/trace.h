/*
 * trace.h - how every routine of the views reports through the trace facility.
 *
 * A routine opens with VIEW_ROUTINE("name") (or VIEW_PROTOCOL for create,
 * process and terminate).  That registers its entry-point block, takes its
 * flags once for the whole call and records the entry event under the flow
 * flag; every return then goes through TRC_RETURN(rc) or TRC_RETURN_VOID(),
 * which record the exit event when the entry event was recorded.
 *
 * Each deliverable defines g_trcUnit and g_trcSync (its unit record and sync
 * counter).
 */
#ifndef FRAME_TRACE_H
#define FRAME_TRACE_H

#include "hub/trc.h"

extern "C" const TrcUnitRecord g_trcUnit;
extern "C" volatile int32_t g_trcSync;

struct TrcCall {
  TrcEntryPoint *ep;
  int32_t flags;  // taken once at entry
  bool flowed;    // the entry event was recorded
};

inline TrcCall trcBegin(TrcEntryPoint *ep, int32_t line) {
  TrcCall c{ep, 0, false};
  /* Threads of several queries may reach a block at once while one of them
   * syncs it: trc_sync stores the stamp after the flags it vouches for. */
  const int32_t stamp = __atomic_load_n(&ep->stamp, __ATOMIC_ACQUIRE);
  c.flags = (stamp == __atomic_load_n(ep->syncCounter, __ATOMIC_ACQUIRE))
                ? __atomic_load_n(&ep->flags, __ATOMIC_RELAXED)
                : trc_sync(ep);
  if (c.flags & TRC_FLAG_FLOW) {
    trc_event(ep, line, TRC_EVENT_ENTRY);
    c.flowed = true;
  }
  return c;
}

inline int32_t trcExit(const TrcCall *c, int32_t line, int32_t rc) {
  if (c->flowed) trc_event(c->ep, line, TRC_EVENT_EXIT_RC, rc);
  return rc;
}

inline void trcExitVoid(const TrcCall *c, int32_t line) {
  if (c->flowed) trc_event(c->ep, line, TRC_EVENT_EXIT);
}

#define VIEW_TRACE_BLOCK_(name, kind)                                                         \
  static TrcEntryPoint trcEp_ = {                                                             \
      &g_trcUnit, name, (int32_t)sizeof(name) - 1, __LINE__, &g_trcSync, (kind), 0, 0, 0, 0}; \
  TrcCall trc_ = trcBegin(&trcEp_, __LINE__)

#define VIEW_ROUTINE(name) VIEW_TRACE_BLOCK_(name, TRC_KIND_ROUTINE)
#define VIEW_PROTOCOL(name) VIEW_TRACE_BLOCK_(name, TRC_KIND_PROTOCOL)

#define TRC_ON(flag) ((trc_.flags & (flag)) != 0)
#define TRC_IS_DETAIL() TRC_ON(TRC_FLAG_DETAIL)
#define TRC_IS_ERROR() TRC_ON(TRC_FLAG_ERROR)

/* A message written whenever its path runs. */
#define TRC_MSG(...) trc_printf(trc_.ep, __LINE__, __VA_ARGS__)
/* A message under the detail flag (0x01) or the error flag (0x80). */
#define TRC_DETAIL(...)                                              \
  do {                                                               \
    if (TRC_IS_DETAIL()) trc_printf(trc_.ep, __LINE__, __VA_ARGS__); \
  } while (0)
#define TRC_ERROR(...)                                              \
  do {                                                              \
    if (TRC_IS_ERROR()) trc_printf(trc_.ep, __LINE__, __VA_ARGS__); \
  } while (0)
/* The same through a TrcCall handed down by the caller (shared bodies and
 * the named steps of a routine, whose messages carry its name). */
#define TRC_IS_DETAIL_AT(call) (((call)->flags & TRC_FLAG_DETAIL) != 0)
#define TRC_MSG_AT(call, ...) trc_printf((call)->ep, __LINE__, __VA_ARGS__)
#define TRC_DETAIL_AT(call, ...)                                                        \
  do {                                                                                  \
    if ((call)->flags & TRC_FLAG_DETAIL) trc_printf((call)->ep, __LINE__, __VA_ARGS__); \
  } while (0)
#define TRC_ERROR_AT(call, ...)                                                        \
  do {                                                                                 \
    if ((call)->flags & TRC_FLAG_ERROR) trc_printf((call)->ep, __LINE__, __VA_ARGS__); \
  } while (0)

#define TRC_RETURN(rc) return trcExit(&trc_, __LINE__, (rc))
#define TRC_RETURN_VOID()         \
  do {                            \
    trcExitVoid(&trc_, __LINE__); \
    return;                       \
  } while (0)

#endif /* FRAME_TRACE_H */
