// api.h - the live JSON API's handlers, rows of the route table (routes.h):
// the tables, their rows, the summaries, the report, a resource's detail,
// the graph and one read-only SELECT.
#pragma once

#include <optional>

#include "routes.h"

namespace hub::web {

// The six summary tables, in the order the page shows them (/api/overview
// and the history's overview and series).
inline constexpr const char* kSummaryTables[] = {"MPLXCF", "MPLXGRS", "MPLXENQ", "MPLXDAS", "MPLXXCF", "MPLXWLM"};

// GET /api/tables
Answer apiTables(Call& call);
// GET /api/tables/NAME; the check refuses an unknown table and MENTRENQ.
std::optional<Answer> apiRowsCheck(const Call& call);
Answer apiRows(Call& call);
// GET /api/overview
Answer apiOverview(Call& call);
// GET /api/report
Answer apiReport(Call& call);
// GET /api/detail?enqplex=&major=&minor=; the check wants all three, whole.
std::optional<Answer> apiDetailCheck(const Call& call);
Answer apiDetail(Call& call);
// GET /api/graph[?bands=N]
Answer apiGraph(Call& call);
// POST /api/sql
Answer apiSql(Call& call);

}  // namespace hub::web
