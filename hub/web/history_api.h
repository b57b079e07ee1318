// history_api.h - the history's routes, with hubsql --serve --history FILE.
// The window of a route is the last `hours` (default 24, at most 720) before
// the history's latest snapshot; `snapshot` defaults to the latest.
//
//   GET /api/history/snapshots?hours=H     SNAPSHOT, TAKEN, TAKEN_MS, STATUS, in time order
//   GET /api/history/series?table=T&column=C&hours=H
//                                          a summary column per snapshot: SNAPSHOT, TAKEN_MS, PLXNAME, VALUE
//                                          (snapshots close in time merged, the largest value kept, so that
//                                          the answer stays under 9,000 rows)
//   GET /api/history/episodes?hours=H      resource episodes (KIND resource) and deadlock rings (KIND ring)
//                                          that overlap the window, by first sight
//   GET /api/history/durations?snapshot=N  the episodes open at that snapshot and how long (SECONDS) by then
//   GET /api/history/overview?snapshot=N   as /api/overview, as the snapshot had it
//   GET /api/history/report?snapshot=N     as /api/report
//   GET /api/history/detail?snapshot=N&enqplex=&major=&minor=   as /api/detail
//   GET /api/history/graph?snapshot=N      as /api/graph
#pragma once

#include "api.h"

namespace hub::web {

// Whether `path` is one of the history's routes.
bool isHistoryRoute(const std::string& path);

// 404 when the server has no history.
Answer handleHistoryApi(const HubConfig& config, const ApiRequest& request);

}  // namespace hub::web
