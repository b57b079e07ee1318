// tree.h - hubsql's drawing of the contention analysis: who holds up whom,
// per enqplex and resource, deadlocks first.
#pragma once

#include <iosfwd>

#include "hub/analysis/analysis.h"
#include "hub/server/server.h"

namespace hubsql {

struct TreeOptions {
  bool colour = false;     // ANSI colours (for a terminal)
  bool leakCheck = false;  // as --leak-check: a view query leaving SQL objects alive fails
};

// Reads and analyses the contention of `server`'s hub and draws it on `out`.
// A failed view query is explained on `err` as for any statement; false then,
// and when a view query leaked with leakCheck.
bool drawContentionTree(hub::server::Server& server, std::ostream& out, std::ostream& err, const TreeOptions& options);

// The drawing of an analysis already made.
void drawTree(const hub::server::Analysis& analysis, std::ostream& out, bool colour);

}  // namespace hubsql
