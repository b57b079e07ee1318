// trace_setting.cpp - checking and applying a trace setting.
#include "trace_setting.h"

#include <set>

#include "hub/server/server.h"
#include "hub/trc.h"

namespace hubsql {
namespace {

// A set, so a unit shared by several catalog entries appears once and the list comes out in sorted
// order.
std::set<std::string> knownUnits() {
  std::set<std::string> units;
  for (const auto& t : hub::server::catalog()) units.insert(t.unit);
  return units;
}

}  // namespace

std::string traceUnits() {
  std::string s;
  for (const std::string& u : knownUnits()) s += (s.empty() ? "" : ", ") + u;
  return s;
}

bool applyTraceSetting(const std::string& setting, std::string* error) {
  // From here on "off" is the empty string; the messages still quote `setting` as it was typed.
  const std::string wanted = setting == "off" ? "" : setting;
  const std::set<std::string> known = knownUnits();
  char unit[256];
  // One unit per pass: a negative result rejects the setting, zero ends the list.
  for (int32_t i = 0;; ++i) {
    int found = trc_setting_unit(wanted.c_str(), i, unit, sizeof unit);
    if (found < 0) {
      *error = "bad trace setting '" + setting + "'";
      return false;
    }
    if (found == 0) break;
    if (!known.count(unit)) {
      *error = "trace setting '" + setting + "' names the unit " + unit +
               ", which no view table has; the units: " + traceUnits();
      return false;
    }
  }
  // Reached only after every unit was found known, so a setting with an unknown one is never
  // applied in part.
  if (trc_configure(wanted.c_str()) != 0) {
    *error = "bad trace setting '" + setting + "'";
    return false;
  }
  return true;
}

}  // namespace hubsql
