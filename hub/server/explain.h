// explain.h - a failed view query in words, the same in hubsql and in the
// extension: the server's text first, so that "MPLXCF: view PLEXCFSV
// returned 64" stays its start, then the return code's meaning and what to
// do about it.
#pragma once

#include <string>
#include <vector>

#include "hub/server/server.h"

namespace hub::server {

// True when `predicates`, as the virtual table handed them to ENQMERGE, are
// one of the two queries the view accepts: REPORT = 'YES' alone, or
// MAJORNAME, MINORNAME and ENQPLEX (each by "=").
bool mentrenqPredicatesValid(const std::vector<Predicate>& predicates);

// The code a failed view query that ran ended with: create's, else
// process's, else terminate's; VIEW_OK when none failed (the query hit the
// call limit, or was refused for what it left behind).
int32_t failureCode(const QueryReport& report);

// The one line (without a program's prefix) reporting the failed query of
// `report`.  A trace setting is suggested only when it would show more than
// the user saw: not when the unit's error flag is already on.
std::string explainFailure(const QueryReport& report, const Advice& advice);

// The error SQLite reports for a failed view query: explained when the
// server's options ask for it, else the server's short text.
std::string failureText(const QueryReport& report, const Options& options);

}  // namespace hub::server
