// render.cpp - the families of a read: the sysplexes' summaries, the
// enqplexes, the contended resources waited on longest, and the hub's own.
#include <algorithm>
#include <numeric>

#include "exposition.h"
#include "metrics.h"

namespace hub::metrics {
namespace {

using Type = Exposition::Type;

// Turns one Reading, plus the counters in History, into the complete metrics text. renderReading
// passes a single Exposition through four groups of families in a fixed order: the hub's own, the
// sysplex summaries, the enqplex totals and the longest-waited resources. Each group starts a
// family and then writes its samples before starting the next, as Exposition requires. Families
// are announced even when the read gave no rows for them, so a failed read still yields the same
// set of HELP and TYPE lines. Nothing here changes the reading or the history.
double secondsSinceEpoch(std::chrono::system_clock::time_point t) {
  return std::chrono::duration<double>(t.time_since_epoch()).count();
}

void summaryFamilies(Exposition& e, const Reading& r) {
  for (size_t k = 0; k < kSummaryCount; ++k) {
    // The same index picks the metric and its rows, so readHub must fill `summaries` in
    // kSummaryMetrics order.
    const SummaryMetric& m = kSummaryMetrics[k];
    e.family(m.metric, Type::Gauge, m.help);
    for (const SummaryRow& row : r.summaries[k]) {
      std::vector<Label> labels{{"sysplex", row.sysplex}};
      // Skips the unused second slot of one-label tables; its row text is just the empty
      // placeholder from the query.
      for (size_t i = 0; i < m.labels.size(); ++i)
        if (m.labels[i].label) labels.emplace_back(m.labels[i].label, row.labels[i]);
      e.sample(labels, static_cast<double>(row.value));
    }
  }
}

void enqplexFamilies(Exposition& e, const Reading& r) {
  struct Family {
    const char* name;
    const char* help;
    // A pointer to member lets one loop write every family: `t.*f.value` picks the field named in
    // the table below. A new total needs only a new entry there.
    int64_t EnqplexTotals::*value;
  };
  static const Family kFamilies[] = {
      {"hubviews_enqplex_contended_resources", "Contended resources of the enqplex (MENTRENQ report rows)",
       &EnqplexTotals::resources},
      {"hubviews_enqplex_waiters", "Waiters on the enqplex's contended resources (WAITTASKCT summed)",
       &EnqplexTotals::waiters},
      {"hubviews_enqplex_holders", "Holders of the enqplex's contended resources (OWNTASKCT summed)",
       &EnqplexTotals::holders},
      {"hubviews_enqplex_longest_wait",
       "Longest wait of a task in the enqplex (MAXWAITTM), in the agent's unit for WAITTIME: the hub converts "
       "nothing",
       &EnqplexTotals::longestWait},
      {"hubviews_enqplex_deadlock_rings", "Rings of tasks waiting on each other in the enqplex (ENQCHAINS)",
       &EnqplexTotals::deadlockRings},
      {"hubviews_enqplex_chained_tasks", "Tasks in the enqplex's dependency chains, each counted once (ENQCHAINS)",
       &EnqplexTotals::chainedTasks},
  };
  for (const Family& f : kFamilies) {
    e.family(f.name, Type::Gauge, f.help);
    for (const EnqplexTotals& t : r.enqplexes) e.sample({{"enqplex", t.enqplex}}, static_cast<double>(t.*f.value));
  }
}

// Only the resources waited on longest: the number of series stays bounded
// whatever the hub holds.
void resourceFamilies(Exposition& e, const Reading& r, int shown) {
  // Sorts indexes instead of rows, since the reading is const and its rows hold strings.
  std::vector<size_t> order(r.resources.size());
  std::iota(order.begin(), order.end(), 0);
  // Stable, so equal waits keep the report's order and the cut falls the same way for the same
  // data. Waits of 5, 9 and 9 sort to indexes 1, 2, 0; with `shown` at 2, rows 1 and 2 remain.
  std::stable_sort(order.begin(), order.end(),
                   [&r](size_t a, size_t b) { return r.resources[a].longestWait > r.resources[b].longestWait; });
  // A negative `shown` is raised to 0 before the cast, which would otherwise turn it into a huge
  // count and show everything.
  order.resize(std::min(order.size(), static_cast<size_t>(std::max(shown, 0))));
  // The labels are views into the reading's own strings, not into locals, so they stay valid after
  // the lambda returns.
  const auto labels = [&r](size_t i) -> std::vector<Label> {
    const ResourceRow& row = r.resources[i];
    return {{"enqplex", row.enqplex}, {"major", row.major}, {"minor", row.minor}};
  };
  e.family("hubviews_enq_resource_longest_wait", Type::Gauge,
           "Longest wait on a contended resource (MAXWAITTM), in the agent's unit for WAITTIME; only the "
           "resources waited on longest (--metrics-resources)");
  for (size_t i : order) e.sample(labels(i), static_cast<double>(r.resources[i].longestWait));
  e.family("hubviews_enq_resource_waiters", Type::Gauge,
           "Waiters on a contended resource (WAITTASKCT); the same resources as hubviews_enq_resource_longest_wait");
  // Reuses `order`, so both families cover the same resources and can be joined on their labels.
  for (size_t i : order) e.sample(labels(i), static_cast<double>(r.resources[i].waiters));
}

void hubFamilies(Exposition& e, const Reading& r, const History& h) {
  e.family("hubviews_hub_up", Type::Gauge, "1 when the hub store opened for the last read, 0 when it did not");
  e.sample({}, r.hubUp ? 1 : 0);
  e.family("hubviews_last_read_timestamp_seconds", Type::Gauge,
           "When the last read that the hub store answered began, in seconds since the epoch");
  // Until some read has succeeded the family has no sample, rather than a misleading time of 0.
  if (h.lastGoodRead) e.sample({}, secondsSinceEpoch(*h.lastGoodRead));
  e.family("hubviews_hub_reads_total", Type::Counter, "Reads of the hub (scrapes answered from the cache not counted)");
  e.sample({}, static_cast<double>(h.reads));
  e.family("hubviews_view_up", Type::Gauge, "1 when the table was read in the last read, 0 when its query failed");
  for (const TableRead& t : r.tables) e.sample({{"table", t.table}}, t.ok ? 1 : 0);
  e.family("hubviews_view_query_duration_seconds", Type::Gauge, "How long the table's query took in the last read");
  for (const TableRead& t : r.tables) e.sample({{"table", t.table}}, t.seconds);
  e.family("hubviews_view_failures_total", Type::Counter,
           "Failed queries of the table, by the failing view's return code (rc), or not-loaded, call-limit, "
           "refused, time-limit, sqlite");
  // Failures come from the history, not this read, so a table that has recovered keeps its counts
  // while hubviews_view_up returns to 1.
  for (const auto& [key, count] : h.failures)
    e.sample({{"table", key.first}, {"rc", key.second}}, static_cast<double>(count));
}

}  // namespace

// The hubUp test is needed on its own: a hub that did not open leaves `tables` empty, and all_of
// is true for an empty range.
bool complete(const Reading& reading) {
  return reading.hubUp &&
         std::all_of(reading.tables.begin(), reading.tables.end(), [](const TableRead& t) { return t.ok; });
}

std::string renderReading(const Reading& reading, const History& history, const Options& options) {
  Exposition e;
  hubFamilies(e, reading, history);
  summaryFamilies(e, reading);
  enqplexFamilies(e, reading);
  resourceFamilies(e, reading, options.resources);
  // Returned by value, so the text is copied out before the local Exposition is destroyed.
  return e.text();
}

}  // namespace hub::metrics
