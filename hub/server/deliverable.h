// deliverable.h - a loaded deliverable, and where deliverables are found.
#pragma once

#include <string>

#include "hub/svc.h"

namespace hub::server {

struct Deliverable {
  std::string unit;
  std::string path;
  const ViewVector* vector = nullptr;
  std::string version, date, time;
};

// Folder of the running program, and of the module holding `address`.
std::string executableDir();
std::string moduleDirOf(const void* address);
// File name of a deliverable: libUNIT.so, UNIT.dll.
std::string libraryFileName(const std::string& unit);

}  // namespace hub::server
