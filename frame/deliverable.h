/*
 * deliverable.h - what every deliverable unit registers: the trace unit
 * record and sync counter, the build-information word, the view vector, the
 * component record and its one entry, the only export cnt1entd and, on
 * Windows, the library entry.
 *
 * A unit defines its three protocol routines and g_frameProfile, then
 * instantiates the rest with one line:
 *
 *     FRAME_DELIVERABLE("PLEXCFSV", pcfmlcss, pcfmlcpr, pcfmlcts)
 *
 * Only what must be defined in the unit itself is the macro: records that
 * carry its name, its routines and its own compile date and time (__DATE__
 * and __TIME__ expand where the macro is used), the export (a static
 * library's member would be linked only when something refers to it) and
 * the library entry.  Their contents are the ordinary routines below and in
 * registration.cpp.
 */
#ifndef FRAME_DELIVERABLE_H
#define FRAME_DELIVERABLE_H

#include "frame/frame.h"
#include "hub/dsq.h"
#include "hub/svc.h"

#if defined(_WIN32)
#include <windows.h>
#define FRAME_LIBRARY_ENTRY_                                               \
  extern "C" BOOL WINAPI DllMain(HINSTANCE module, DWORD reason, LPVOID) { \
    if (reason == DLL_PROCESS_ATTACH) DisableThreadLibraryCalls(module);   \
    return TRUE;                                                           \
  }
#else
#define FRAME_LIBRARY_ENTRY_
#endif

enum { FRAME_VIEW_VECTOR_WORDS = 23, FRAME_VIEW_VERSION = 130 };

/* The one build record of the frame (build_record.cpp). */
extern const BuildRecord frameBuildRecord;

/* ---- registration.cpp ---- */
/* The view vector's word 13: "V130" and the unit's compile date and time
 * (those of its trace unit record). */
void HUB_CALL frameViewVersion(const char **version, const char **date, const char **time);
/* Not part of the view protocol: the deliverable's build-information word
 * refers to it, and nothing in the system reads the record. */
void HUB_CALL frameBuildInfo(const BuildRecord **record);

constexpr int32_t frameTextLength(const char *text) {
  int32_t n = 0;
  while (text[n] != '\0') n++;
  return n;
}

/* The trace unit record of a unit named `unit`, compiled at date and time. */
constexpr TrcUnitRecord frameUnitRecord(const char *unit, const char *date, const char *time) {
  return TrcUnitRecord{.magic = 400,
                       .style = 0x8000,
                       .unitName = unit,
                       .unitNameLen = frameTextLength(unit),
                       .compileDate = date,
                       .compileDateLen = frameTextLength(date),
                       .compileTime = time,
                       .compileTimeLen = frameTextLength(time),
                       .unitName2 = unit,
                       .unitName2Len = frameTextLength(unit),
                       .component = "*",
                       .componentLen = 1,
                       .zero1 = 0,
                       .zero2 = 0};
}

/* The view vector of the three protocol routines; every other word empty. */
constexpr ViewVector frameViewVectorOf(ViewProtocolFn create, ViewProtocolFn process, ViewProtocolFn terminate) {
  return ViewVector{.wordCount = FRAME_VIEW_VECTOR_WORDS,
                    .version = FRAME_VIEW_VERSION, /* as in "V130" */
                    .empty3 = 0,
                    .empty4 = 0,
                    .create = create,
                    .empty6 = 0,
                    .process = process,
                    .empty8 = 0,
                    .empty9 = 0,
                    .terminate = terminate,
                    .empty11 = 0,
                    .empty12 = 0,
                    .viewVersion = frameViewVersion,
                    .empty14_23 = {}};
}

#define FRAME_DELIVERABLE(UNIT, CREATE, PROCESS, TERMINATE)                                                        \
  extern "C" constinit const TrcUnitRecord g_trcUnit = frameUnitRecord(UNIT, __DATE__, __TIME__);                  \
  extern "C" {                                                                                                     \
  volatile int32_t g_trcSync = 1; /* the unit's sync counter, from 1 */                                            \
  }                                                                                                                \
  extern "C" __attribute__((used)) void(HUB_CALL *const g_buildInfoWord)(const BuildRecord **) = frameBuildInfo;   \
  static constinit const ViewVector frameViewVector_ = frameViewVectorOf(CREATE, PROCESS, TERMINATE);              \
  static const ComponentEntry frameComponentEntry_ = {.name = UNIT, .vector = &frameViewVector_};                  \
  static const ComponentRecord frameComponentRecord_ = {                                                           \
      .name = UNIT, .entries = &frameComponentEntry_, .entryCount = 1, .dispatch = svc_component_dispatch};        \
  /* The only export: mounts the component and returns the mount's result. */                                      \
  extern "C" HUB_EXPORT int32_t HUB_CALL cnt1entd(void) { return svc_component_mount(&frameComponentRecord_, 0); } \
  FRAME_LIBRARY_ENTRY_

#endif /* FRAME_DELIVERABLE_H */
