// explain.cpp - the explanation of a failed view query.
#include "hub/server/explain.h"

#include <optional>

#include "hub/host.h"
#include "hub/trc.h"

namespace hub::server {
namespace {

// The return code of a view in words.
std::string codeMeaning(int32_t rc) {
  switch (rc) {
    case VIEW_NO_PARMLIST:
      return "the view found no data server parameter list (60)";
    case VIEW_FAILURE:
      return "storage, path or request failure (64)";
    case VIEW_ABANDONED:
      return "the view abandoned the query (71)";
    case VIEW_END_OF_DATA:
      return "end of data (62) where none is allowed";
    default:
      return "a return code no view makes (" + std::to_string(rc) + ")";
  }
}

}  // namespace

bool mentrenqPredicatesValid(const std::vector<Predicate>& predicates) {
  // A value the view counts as absent: none given, or one beginning with a blank.
  std::optional<std::string> major, minor, enqplex, report;
  for (const Predicate& p : predicates) {
    std::optional<std::string>* slot = p.column == "MAJORNAME"   ? &major
                                       : p.column == "MINORNAME" ? &minor
                                       : p.column == "ENQPLEX"   ? &enqplex
                                       : p.column == "REPORT"    ? &report
                                                                 : nullptr;
    if (!slot) continue;  // other columns: the view ignores them
    if (p.op != HOST_OP_EQ) return false;
    *slot = p.value;
  }
  auto given = [](const std::optional<std::string>& v) { return v && (v->empty() || v->front() != ' '); };
  bool reportYes = report && *report == "YES";
  if (reportYes) return !given(major) && !given(minor) && !given(enqplex);
  return given(major) && given(minor) && given(enqplex);
}

int32_t failureCode(const QueryReport& r) {
  return r.createRc != VIEW_OK             ? r.createRc
         : r.callLimitHit                  ? VIEW_OK
         : r.processRc != VIEW_END_OF_DATA ? r.processRc
                                           : r.terminateRc;
}

std::string explainFailure(const QueryReport& r, const Advice& advice) {
  if (!r.ran) {
    // The deliverable could not be loaded: the server's text says which and why.
    if (r.error.find("is missing") == std::string::npos || advice.viewsFolder.empty()) return r.error;
    return r.error + " (" + advice.viewsFolder + ")";
  }
  int32_t rc = failureCode(r);
  if (rc == VIEW_OK) return r.error;
  std::string line = r.error + ": " + codeMeaning(rc);
  if (rc == VIEW_ABANDONED && r.table == "MENTRENQ" && !mentrenqPredicatesValid(r.predicates))
    return line +
           ": invalid index predicates \u2014 MENTRENQ needs REPORT = 'YES', or MAJORNAME, MINORNAME and ENQPLEX";
  // The view's own first message is its reason (held back from standard
  // error or not, -q included).  Only a view that said nothing is pointed
  // at its error trace; with the error flag on, every message the view has
  // was written already (none is held back from trace output).
  if (!r.firstMessage.empty()) return line + ": " + r.firstMessage;
  if ((trc_unit_flags(r.unit.c_str()) & TRC_FLAG_ERROR) != 0 || advice.traceSetting.empty()) return line;
  return line + "; " + advice.traceSetting + r.unit + "=error shows why";
}

std::string failureText(const QueryReport& report, const Options& options) {
  return options.explainedErrors ? explainFailure(report, options.advice) : report.error;
}

}  // namespace hub::server
