// status.cpp - names of host statuses and services, and fault texts.
#include "hub/server/status.h"

#include <charconv>

#include "hub/server/faults.h"

namespace hub::server {

// Turns host statuses and services into names for messages, and fault texts into Fault values. A
// status without a case gives two null pointers, so a caller must test the name before printing
// it. One table serves both directions of service naming: serviceName indexes it and serviceByName
// searches it. parseFault takes a text apart, resolves the service through that search and reads
// both numbers with parseInt; the functions share nothing but the constant table.
StatusText statusText(int32_t status) {
  switch (status) {
    case HOST_OK:
      return {"HOST_OK", "success"};
    case HOST_ID_MISMATCH:
      return {"HOST_ID_MISMATCH", "object identifier does not match the handle"};
    case HOST_COLUMN_COUNT:
      return {"HOST_COLUMN_COUNT", "fetched row has an unexpected column count"};
    case HOST_END_OF_DATA:
      return {"HOST_END_OF_DATA", "no further row"};
    case HOST_BAD_ARGUMENT:
      return {"HOST_BAD_ARGUMENT", "a required argument was null or out of range"};
    case HOST_NO_ATTRIBUTE:
      return {"HOST_NO_ATTRIBUTE", "the attribute code is not known to the object"};
    case HOST_NO_PREDICATE:
      return {"HOST_NO_PREDICATE", "no further index predicate"};
    case HOST_NO_STORAGE:
      return {"HOST_NO_STORAGE", "storage budget of the query exhausted"};
    case HOST_NO_SERVER:
      return {"HOST_NO_SERVER", "unknown server name or no server registered"};
    case HOST_SQL_SYNTAX:
      return {"HOST_SQL_SYNTAX", "the statement text does not parse"};
    case HOST_SQL_UNKNOWN:
      return {"HOST_SQL_UNKNOWN", "unknown owner, table or column"};
    case HOST_SQL_EXEC:
      return {"HOST_SQL_EXEC", "the hub database failed to run the statement"};
    case HOST_NODE_UNREACHABLE:
      return {"HOST_NODE_UNREACHABLE", "the AT node is not online in the node directory"};
    case HOST_BAD_STATE:
      return {"HOST_BAD_STATE", "the object is not in a state for this service"};
    case HOST_RELEASED:
      return {"HOST_RELEASED", "the object was already dropped or closed"};
    case HOST_FAULT_INJECTED:
      return {"HOST_FAULT_INJECTED", "injected fault"};
    default:
      return {nullptr, nullptr};
  }
}

namespace {
// Entry i names the Service of value i, so the order must follow the enum. The assertion below
// catches a wrong count, but not two names swapped.
constexpr const char* kServiceNames[] = {
    "GetParmList",      "GetParm",       "SetWorkArea",   "EmitRow",     "GetViewStorage", "GetSampleStorage",
    "CreateAccessPlan", "CreateRequest", "GetInputSQLDA", "OpenRequest", "GetOutputSQLDA", "FetchRow",
    "CloseRequest",     "DropRequest",   "DropPlan",      "DropPath",    "dsq_create_path"};
static_assert(std::size(kServiceNames) == static_cast<size_t>(Service::Count), "a name per service");

// Reads a whole text as decimal or, after 0x, hexadecimal: "-0x10" loses its sign, then its
// prefix, and gives -16. `out` is written on success alone.
bool parseInt(std::string_view s, int64_t* out) {
  int base = 10;
  bool negative = false;
  if (!s.empty() && s[0] == '-') {
    negative = true;
    s.remove_prefix(1);
  }
  // A bare "0x" stays decimal and fails below, because the x is left over.
  if (s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
    base = 16;
    s.remove_prefix(2);
  }
  if (s.empty()) return false;
  int64_t v = 0;
  auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v, base);
  // The error code covers overflow and a missing number; the end pointer refuses trailing
  // characters, as in "12x".
  if (ec != std::errc() || p != s.data() + s.size()) return false;
  *out = negative ? -v : v;
  return true;
}
}  // namespace

// The index is not checked: `s` must be a real service, not Service::Count.
const char* serviceName(Service s) { return kServiceNames[static_cast<size_t>(s)]; }

std::optional<Service> serviceByName(std::string_view name) {
  for (size_t i = 0; i < std::size(kServiceNames); ++i)
    if (name == kServiceNames[i]) return static_cast<Service>(i);
  return std::nullopt;
}

// Reads name[#call][=status]: "FetchRow#3=0x10" gives service FetchRow, nth 3 and status 16. A
// part left out keeps Fault's default; `error` is set just when nothing is returned.
std::optional<Fault> parseFault(std::string_view text, std::string* error) {
  Fault f;
  std::string_view name = text;
  std::string_view status;
  // The status is cut off first, so that the '#' is then looked for in the name part alone.
  if (auto eq = text.find('='); eq != std::string_view::npos) {
    name = text.substr(0, eq);
    status = text.substr(eq + 1);
  }
  std::string_view nth;
  if (auto hash = name.find('#'); hash != std::string_view::npos) {
    nth = name.substr(hash + 1);
    name = name.substr(0, hash);
  }
  auto service = serviceByName(name);
  if (!service) {
    *error = "unknown service '" + std::string(name) + "' in fault '" + std::string(text) + "'";
    return std::nullopt;
  }
  f.service = *service;
  int64_t v = 0;
  // Searching the whole text tells "FetchRow#", refused for its empty number, from "FetchRow",
  // which has none. A '#' after the '=' is refused here too.
  if (!nth.empty() || text.find('#') != std::string_view::npos) {
    if (!parseInt(nth, &v) || v < 1 || v > INT32_MAX) {
      *error = "bad call number in fault '" + std::string(text) + "'";
      return std::nullopt;
    }
    f.nth = static_cast<int>(v);
  }
  // "FetchRow=" is refused as well: an '=' must be followed by a number.
  if (text.find('=') != std::string_view::npos) {
    if (!parseInt(status, &v) || v < INT32_MIN || v > INT32_MAX) {
      *error = "bad status in fault '" + std::string(text) + "'";
      return std::nullopt;
    }
    f.status = static_cast<int32_t>(v);
  }
  return f;
}

}  // namespace hub::server
