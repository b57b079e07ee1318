/*
 * deliverable.h - what every deliverable unit registers: the trace unit
 * record and sync counter, the version and build-information routines, the
 * view vector, the component record and its one entry, the only export
 * cnt1entd and, on Windows, the library entry.
 *
 * A unit defines its three protocol routines and g_frameProfile, then
 * instantiates the rest with one line:
 *
 *     FRAME_DELIVERABLE("PLEXCFSV", pcfmlcss, pcfmlcpr, pcfmlcts)
 *
 * The compile date and time in the unit record and in viewVersion are the
 * unit's own (__DATE__ and __TIME__ expand where the macro is used).
 */
#ifndef FRAME_DELIVERABLE_H
#define FRAME_DELIVERABLE_H

#include "frame/frame.h"
#include "hub/dsq.h"
#include "hub/svc.h"

#if defined(_WIN32)
#include <windows.h>
#define FRAME_LIBRARY_ENTRY_                                                              \
  extern "C" BOOL WINAPI DllMain(HINSTANCE module, DWORD reason, LPVOID) {                \
    if (reason == DLL_PROCESS_ATTACH) DisableThreadLibraryCalls(module);                  \
    return TRUE;                                                                          \
  }
#else
#define FRAME_LIBRARY_ENTRY_
#endif

/* The one build record of the frame (build_record.cpp). */
extern const BuildRecord frameBuildRecord;

enum { FRAME_VIEW_VECTOR_WORDS = 23, FRAME_VIEW_VERSION = 130 };

#define FRAME_DELIVERABLE(UNIT, CREATE, PROCESS, TERMINATE)                                           \
  static const char frameCompileDate_[] = __DATE__;                                                   \
  static const char frameCompileTime_[] = __TIME__;                                                   \
  extern "C" const TrcUnitRecord g_trcUnit = {400,                                                    \
                                              0x8000,                                                 \
                                              UNIT,                                                   \
                                              (int32_t)sizeof(UNIT) - 1,                              \
                                              frameCompileDate_,                                      \
                                              (int32_t)sizeof(frameCompileDate_) - 1,                 \
                                              frameCompileTime_,                                      \
                                              (int32_t)sizeof(frameCompileTime_) - 1,                 \
                                              UNIT,                                                   \
                                              (int32_t)sizeof(UNIT) - 1,                              \
                                              "*",                                                    \
                                              1,                                                      \
                                              0,                                                      \
                                              0};                                                     \
  extern "C" {                                                                                        \
  volatile int32_t g_trcSync = 1; /* the unit's sync counter, from 1 */                               \
  }                                                                                                   \
  /* "V130" and the unit's compile date and time. */                                                  \
  static void HUB_CALL viewVersion(const char **version, const char **date, const char **time) {      \
    *version = "V130";                                                                                \
    *date = frameCompileDate_;                                                                        \
    *time = frameCompileTime_;                                                                        \
  }                                                                                                   \
  /* Not part of the view protocol: only the data word below refers to it. */                        \
  static void HUB_CALL buildInfo(const BuildRecord **record) { *record = &frameBuildRecord; }         \
  extern "C" __attribute__((used)) void(HUB_CALL *const g_buildInfoWord)(const BuildRecord **) =      \
      buildInfo;                                                                                      \
  static const ViewVector frameViewVector_ = {                                                        \
      FRAME_VIEW_VECTOR_WORDS, /* 1: word count */                                                    \
      FRAME_VIEW_VERSION,      /* 2: version, as in "V130" */                                         \
      0,                                                                                              \
      0,                                                                                              \
      CREATE, /* 5 */                                                                                 \
      0,                                                                                              \
      PROCESS, /* 7 */                                                                                \
      0,                                                                                              \
      0,                                                                                              \
      TERMINATE, /* 10 */                                                                             \
      0,                                                                                              \
      0,                                                                                              \
      viewVersion, /* 13 */                                                                           \
      {0, 0, 0, 0, 0, 0, 0, 0, 0, 0}};                                                                \
  static const ComponentEntry frameComponentEntry_ = {UNIT, &frameViewVector_};                       \
  static const ComponentRecord frameComponentRecord_ = {UNIT, &frameComponentEntry_, 1,               \
                                                        svc_component_dispatch};                      \
  /* The only export: mounts the component and returns the mount's result. */                        \
  extern "C" HUB_EXPORT int32_t HUB_CALL cnt1entd(void) {                                             \
    return svc_component_mount(&frameComponentRecord_, 0);                                            \
  }                                                                                                   \
  FRAME_LIBRARY_ENTRY_

#endif /* FRAME_DELIVERABLE_H */
