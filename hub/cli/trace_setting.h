// trace_setting.h - a trace setting as hubsql takes it (--trace, .trace):
// every unit it names must be a deliverable's.
#pragma once

#include <string>

namespace hubsql {

// "ENQMERGE, PLEXCFSV, ...": the units of the view tables, each once.
std::string traceUnits();

// Sets `setting` ("off" and "" turn tracing off); false and a message when
// it does not parse or names a unit that is not a deliverable's.
bool applyTraceSetting(const std::string& setting, std::string* error);

}  // namespace hubsql
