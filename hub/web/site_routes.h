// site_routes.h - the routes besides the JSON API, rows of the route table
// (routes.h): the page and the metrics.
#pragma once

#include "routes.h"

namespace hub::web {

// GET /: the page, with the history's parts when the server keeps one.
Answer pageAnswer(Call& call);
// GET /metrics: the hub's metrics in the text exposition format.
Answer metricsAnswer(Call& call);

}  // namespace hub::web
