// status.h - the host statuses by name and meaning.
#pragma once

#include <cstdint>

namespace hub::server {

struct StatusText {
  const char* name;     // "HOST_SQL_SYNTAX"
  const char* meaning;  // one line
};
// Name and meaning of a host status; null name for a status the host never makes.
StatusText statusText(int32_t status);

}  // namespace hub::server
