// reading.h - one read of the hub for its metrics: the six summary tables,
// MENTRENQ's report and the dependency chains, each statement timed, and
// what failed.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "hub/server/server.h"

namespace hub::metrics {

// A summary table and the family its headline value goes to.  Every family
// is labelled by `sysplex` (the row's PLXNAME) and the entry's own names.
struct SummaryMetric {
  const char* table;   // "MPLXCF"
  const char* metric;  // "hubviews_sysplex_cf_problem_users"
  const char* value;   // the headline column
  const char* help;
  struct LabelColumn {
    const char* label;   // "structure"
    const char* column;  // "STRUCTNAME"
  };
  std::array<LabelColumn, 2> labels;  // a null label: none
};

inline constexpr size_t kSummaryCount = 6;
extern const std::array<SummaryMetric, kSummaryCount> kSummaryMetrics;

struct SummaryRow {
  std::string sysplex;
  std::array<std::string, 2> labels;
  int64_t value = 0;
};

// A contended resource: a report row of MENTRENQ.
struct ResourceRow {
  std::string enqplex, major, minor;
  int64_t owners = 0, waiters = 0, longestWait = 0;
};

struct EnqplexTotals {
  std::string enqplex;
  int64_t resources = 0, waiters = 0, holders = 0, longestWait = 0;
  int64_t deadlockRings = 0, chainedTasks = 0;
};

// One statement of the read.
struct TableRead {
  std::string table;  // what it reads: "MPLXCF", "MENTRENQ", "ENQCHAINS"
  double seconds = 0;
  bool ok = false;
  // When it failed: the failing view's return code ("71"), "not-loaded"
  // (its library could not be loaded), "call-limit", "refused" (it left
  // objects behind), "time-limit" (the read ran past its minute), or
  // "sqlite" (the statement failed outside a view).
  std::string failure;
};

struct Reading {
  bool hubUp = false;                                            // the hub opened and its node directory answered
  std::string hubError;                                          // why not
  std::chrono::system_clock::time_point at;                      // when the read began
  std::vector<TableRead> tables;                                 // in the order read
  std::array<std::vector<SummaryRow>, kSummaryCount> summaries;  // as kSummaryMetrics
  std::vector<ResourceRow> resources;                            // in the report's order
  std::vector<EnqplexTotals> enqplexes;                          // in the report's order
};

// Opens the hub afresh (a rewritten hub file is seen) and reads it.
Reading readHub(const std::string& hub, const hub::server::Options& options);

}  // namespace hub::metrics
