// metrics_output.h - hubsql --metrics and --metrics-file: one read of the
// hub in the scrapers' text format, for a cron job or a textfile collector.
#pragma once

#include <string>

#include "hub/metrics/metrics.h"
#include "hub/server/server.h"

namespace hubsql {

// Reads `hubFile` once and writes the exposition to standard output, or
// with a `file` atomically to that file.  Returns hubsql's exit status: 1
// when the hub or a view failed (the exposition says which) or the file
// cannot be written, else 0.
int writeMetrics(const std::string& hubFile, const hub::server::Options& options, const hub::metrics::Options& metrics,
                 const std::string& file);

}  // namespace hubsql
