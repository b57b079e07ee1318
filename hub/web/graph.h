// graph.h - the contention analysis as a graph the page draws.
//
// Nodes are tasks, and one "owner not visible" node per resource waited for
// without a visible holder.  Edges: "waits" from a waiter to the task it
// waits on (the resource's top blocker, or its missing-owner node), DEADLOCK
// 1 when the holder waits back on the waiter through others; and "coholds"
// from a holder that is not the top blocker (a MIM job, say) to the top
// blocker of the same resource.  A key in capitals is the analysis tables'
// column of that name, with its values; a key in lower case is the graph's.
//
// The layout is a grid: each chain (longest wait first) is a band of rows,
// its depth the column, so a chain reads from its root blocker on the left;
// then the resources without visible owner, by longest wait; then the
// holders nobody waits on.  A task is placed where it first appears.  Each
// band is described in "bands", in the order drawn, worst first.
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>

#include "hub/analysis/analysis.h"

namespace hub::web {

// {"nodes": [...], "edges": [...], "bands": [...], "deadlocks": [...],
//  "columns": n, "rows": n}; a deadlock is a ring's CHAIN, ENQPLEX and its
// PATH as the tree writes it ("A@SYS <- B@SYS <- A@SYS").
// Only the first `bands` bands (worst first) are given, with the nodes and
// edges drawn in them; "bandCount" says how many there are in all.
nlohmann::json graphJson(const hub::server::Analysis& analysis, size_t bands = SIZE_MAX);

}  // namespace hub::web
