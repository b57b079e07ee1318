// messages.h - what hubsql tells its user: the help texts, the listing of
// the view tables, and the help of the dot commands.
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

#include "hub/server/server.h"

namespace hubsql {

// The help's description (what hubsql is, the hub, where SQL comes from,
// the view tables) and its footer (MENTRENQ's index predicates, output,
// the trace, the services --fault takes, examples, exit statuses).
std::string helpDescription(const std::string& defaultHub);
std::string helpFooter();

// What a view table answers, in one line.
const char* aboutTable(const char* table);

// "GetParmList, GetParm, ...": every service --fault takes.
std::string serviceNames();

// The lines (without "hubsql: ") reporting the SQL objects and paths a view
// query left alive; none when it left none.
std::vector<std::string> leakLines(const hub::server::QueryReport& report);

// Every view table: its deliverable with the version that deliverable
// reports (or why it cannot), then its columns.  Loads each deliverable
// through `server`.  As text, or as one JSON array.
void printViewTables(hub::server::Server& server, std::ostream& out);
void printViewTablesJson(hub::server::Server& server, std::ostream& out);

}  // namespace hubsql
