// faults.h - the host services by name, and the faults a test injects into them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "hub/host.h"

namespace hub::server {

enum class Service {
  GetParmList,
  GetParm,
  SetWorkArea,
  EmitRow,
  GetViewStorage,
  GetSampleStorage,
  CreateAccessPlan,
  CreateRequest,
  GetInputSQLDA,
  OpenRequest,
  GetOutputSQLDA,
  FetchRow,
  CloseRequest,
  DropRequest,
  DropPlan,
  DropPath,
  CreatePath,
  Count
};
// "GetParmList", ..., "dsq_create_path".
const char* serviceName(Service s);
std::optional<Service> serviceByName(std::string_view name);

// The nth call (from 1) of `service` within each view query returns `status`
// without doing its work.
struct Fault {
  Service service;
  int nth = 1;
  int32_t status = HOST_FAULT_INJECTED;
};
// Parses SERVICE[#N][=STATUS]; nullopt and a message on a bad text.
std::optional<Fault> parseFault(std::string_view text, std::string* error);

}  // namespace hub::server
