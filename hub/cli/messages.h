// messages.h - what hubsql tells its user: the help texts, the listing of
// the view tables and the explanation of a failed view query.
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

#include "hub/server/server.h"

namespace hubsql {

// The help's description (what hubsql is, the hub, the view tables) and its
// footer (MENTRENQ's index predicates, the trace setting, examples).
std::string helpDescription(const std::string& defaultHub);
std::string helpFooter();

// True when `predicates`, as the virtual table handed them to ENQMERGE, are
// one of the two queries the view accepts: REPORT = 'YES' alone, or
// MAJORNAME, MINORNAME and ENQPLEX (each by "=").
bool mentrenqPredicatesValid(const std::vector<hub::server::Predicate>& predicates);

// The one line (without "hubsql: ") reporting a failed view query: the
// server's text first, so that "MPLXCF: view PLEXCFSV returned 64" stays its
// start, then the return code in words.
std::string viewFailureLine(const hub::server::QueryReport& report);

// The line (without "hubsql: ") reporting the SQL objects a view query left
// alive; empty when it left none.
std::string leakLine(const hub::server::QueryReport& report);

// Every view table: its deliverable with the version that deliverable
// reports (or why it cannot), then its columns.  Loads each deliverable
// through `server`.
void printViewTables(hub::server::Server& server, std::ostream& out);

}  // namespace hubsql
