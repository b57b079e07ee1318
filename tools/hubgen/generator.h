// generator.h - hubs of any size for trying scale and for the benchmarks.
//
// A generated hub is an installation of sysplexes, each with one online
// PlexHub publishing the sysplex-wide agent tables at its gateway node and
// one "W" node per system answering for the system's own enqueues.  The
// sysplexes are grouped into enqplexes; an enqplex of more than one sysplex
// is MIM managed.  Every enqplex has its contended resources, each with a
// fixed number of owners and waiters.  In an enqplex that spans sysplexes a
// share of the resources is known to the PlexHubs by one task only: the
// other owners and waiters are published by their systems alone, so the
// merge view's phase II must ask for them.  After phase II every resource
// has exactly `owners` owners and `waiters` waiters.
//
// The same options and seed always give the same rows in the same order,
// on every platform: the generator uses its own PRNG and distributions.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace hub::gen {

struct Options {
  int sysplexes = 3;           // sysplexes with an online PlexHub
  int enqplexes = 2;           // groups of sysplexes sharing enqueues
  int plexhubsPerEnqplex = 0;  // 0: the sysplexes are dealt evenly
  int systems = 2;             // systems per sysplex
  int resources = 10;          // contended resources per enqplex
  int owners = 1;              // owners per resource
  int waiters = 2;             // waiters per resource
  double phase2Share = 0.25;   // share of a multi-sysplex enqplex's resources phase II completes
  int offlinePlexhubs = 1;     // PlexHubs in the node directory that are offline
  int summaryRows = 8;         // rows per PlexHub in MCFSTRCT, MDASD_SYS, XCF_GROUP; classes in MSRVCLS
  std::uint64_t seed = 1;
};

// The merge view's limits; a hub beyond them is generated on request, with
// a warning, since the merge view abandons queries on it.
inline constexpr int kMaxEnqplexes = 8;
inline constexpr int kMaxPlexhubsPerEnqplex = 8;
inline constexpr int kMaxSystemsPerEnqplex = 64;
inline constexpr int kMaxMergeRecords = 10000;
inline constexpr int kMaxReportRows = 4000;

// Name formats give room for these many objects while every name stays
// within its column: sysplex "PLX00001", system "SYS00001", enqplex
// "ENQP0001", minor names with six digits.
inline constexpr int kMaxNumberedSysplexes = 99999;
inline constexpr int kMaxNumberedSystems = 99999;
inline constexpr int kMaxNumberedEnqplexes = 9999;
inline constexpr int kMaxNumberedResources = 999999;
inline constexpr int kMaxTasksPerResource = 4000;
inline constexpr int kMaxNumberedSummaryRows = 99999;

struct Validation {
  std::vector<std::string> errors;    // the options cannot make a hub
  std::vector<std::string> warnings;  // a hub is made, but beyond a view limit
  bool ok() const { return errors.empty(); }
};

// Checks the options: errors when no hub can be made of them, warnings
// when the hub would be beyond a view limit.
Validation validate(const Options& options);

// The options changed as little as needed to fit the merge view's limits:
// fewer enqplexes, sysplexes, systems or resources, each only when a limit
// asks for it.  Options that validate without errors stay so.
Options withinLimits(const Options& options);

enum class Table : int {
  INODESTS,
  MXCFSYS,
  MCFSTRCT,
  VGRS_TABLE,
  MDASD_SYS,
  XCF_GROUP,
  MSRVCLS,
  MGLBLENQ,
  ENQ_RESRC,
  ENQ_TASKS,
};
inline constexpr int kTableCount = 10;

struct TableDef {
  const char* name;
  std::vector<const char*> columns;  // in the order of a row's values
};

// The tables the generator fills, indexed by Table.
const std::array<TableDef, kTableCount>& tableDefs();

// A column value: an integer, or a character value given unpadded.
using Value = std::variant<std::int64_t, std::string_view>;

// Receives the rows in generation order.  The values are valid only during
// the call.
class RowSink {
 public:
  virtual ~RowSink() = default;
  virtual void row(Table table, std::span<const Value> values) = 0;
};

// Called now and then with the rows made so far and an estimate of the total.
using ProgressFn = std::function<void(std::int64_t done, std::int64_t total)>;

// Rows of the hub described by `options` (which must validate), handed to
// each sink in turn.
void generate(const Options& options, std::span<RowSink* const> sinks, const ProgressFn& progress = {});

// The options as hubgen arguments, every one given: the first line of a
// generated script, the same for the same hub wherever it is written.
std::string describe(const Options& options);

// Rows the hub will have, a little over the truth for ENQ_RESRC (a system
// holding several tasks of one resource lists it once).
std::int64_t estimateRows(const Options& options);

// The sizes of the enqplexes in sysplexes, in enqplex order.
std::vector<int> sysplexesPerEnqplex(const Options& options);

// Deterministic 64-bit PRNG (splitmix64) with distributions of its own.
class Random {
 public:
  explicit Random(std::uint64_t seed) : state_(seed) {}
  std::uint64_t next();
  // Uniform in [0, n), n > 0, without modulo bias.
  std::uint64_t below(std::uint64_t n);
  // Uniform in [lo, hi].
  std::int64_t between(std::int64_t lo, std::int64_t hi);

 private:
  std::uint64_t state_;
};

}  // namespace hub::gen
