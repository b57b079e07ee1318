// Test records for the trace facility: a unit with its sync counter, and
// entry-point blocks as the views lay them out.
#ifndef TESTS_LIBS_TRC_SUPPORT_H
#define TESTS_LIBS_TRC_SUPPORT_H

#include <cstring>

#include "hub/trc.h"

struct TestUnit {
  volatile int32_t counter = 1;
  TrcUnitRecord rec;

  explicit TestUnit(const char *name)
      : rec{400,        0x8000, name, (int32_t)std::strlen(name), "Jan  1 2024", 11,
            "00:00:00", 8,      name, (int32_t)std::strlen(name), "*",           1,
            0,          0} {}
  TestUnit(const TestUnit &) = delete;
  // As the server does before unloading a deliverable.
  ~TestUnit() { trc_forget_unit(rec.unitName); }

  TrcEntryPoint entry(const char *routine) {
    return TrcEntryPoint{&rec, routine, (int32_t)std::strlen(routine), 1, &counter, TRC_KIND_ROUTINE, 0, 0, 0, 0};
  }
};

#endif
