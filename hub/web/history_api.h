// history_api.h - the history's handlers, rows of the route table
// (routes.h), with hubsql --serve --history FILE.  The window of a route is
// the last `hours` (default 24, at most 720) before the history's latest
// snapshot; `snapshot` defaults to the latest.
#pragma once

#include <memory>
#include <optional>

#include "routes.h"

namespace hub::web {

// The hub opened for a history route, the history attached read-only to
// its connection; null and the failure when either cannot be.
std::shared_ptr<Session> openHistory(const HubConfig& config, Answer* failure);

// Every history route's check: hours= and snapshot=, when given.
std::optional<Answer> historyCheck(const Call& call);
// And series' table= and column=, detail's enqplex=, major= and minor=.
std::optional<Answer> historySeriesCheck(const Call& call);
std::optional<Answer> historyDetailCheck(const Call& call);

Answer historySnapshots(Call& call);
Answer historySeries(Call& call);
Answer historyEpisodes(Call& call);
Answer historyDurations(Call& call);
Answer historyOverview(Call& call);
Answer historyReport(Call& call);
Answer historyDetail(Call& call);
Answer historyGraph(Call& call);

}  // namespace hub::web
