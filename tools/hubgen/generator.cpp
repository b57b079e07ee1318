// generator.cpp - the rows of a generated hub.
#include "generator.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

namespace hub::gen {

// ---------------------------------------------------------------------------
// Random numbers
// ---------------------------------------------------------------------------

std::uint64_t Random::next() {
  // One SplitMix64 step: the state is a counter with an odd increment, so it passes through all
  // 64-bit values before repeating, and the shifts and multiplications below scramble a copy of
  // it. Any seed will do, 0 included.
  std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}

// n must not be 0. For n = 10 the largest 64-bit value leaves remainder 5, so the limit ends in
// ...610 and the few values from there up are drawn again. A call may therefore use more than one
// number of the sequence.
std::uint64_t Random::below(std::uint64_t n) {
  // Reject the top partial bucket so that every value is equally likely.
  const std::uint64_t limit = ~std::uint64_t{0} - (~std::uint64_t{0} % n);
  std::uint64_t v;
  do {
    v = next();
  } while (v >= limit);
  return v % n;
}

std::int64_t Random::between(std::int64_t lo, std::int64_t hi) {
  // Both ends are included: between(1, 4) is 1 + below(4), so 1 to 4. lo must not exceed hi; when
  // they are equal the result is fixed, yet a number is still drawn.
  return lo + static_cast<std::int64_t>(below(static_cast<std::uint64_t>(hi - lo) + 1));
}

// ---------------------------------------------------------------------------
// Tables
// ---------------------------------------------------------------------------

const std::array<TableDef, kTableCount>& tableDefs() {
  static const std::array<TableDef, kTableCount> defs = {{
      {"INODESTS", {"NODE", "THRUNODE", "AFFINITIES", "Q9ONLINE"}},
      {"MXCFSYS", {"AT_NODE", "SYS_NAME", "MON_INTVL", "OPR_INTVL", "STATUS", "MVSVERS", "ORIGINNODE", "ENQPLEX"}},
      {"MCFSTRCT", {"AT_NODE", "ORIGINNODE", "STRUCTNAME", "CFSYSTEM", "PRBLMUSERS", "TOTALUSERS"}},
      {"VGRS_TABLE", {"AT_NODE", "ORIGINNODE", "GRSMVSNAME", "GRSACRSPTM", "GRSEXRSPTM", "GRSRESMIL"}},
      {"MDASD_SYS", {"AT_NODE", "ORIGINNODE", "GROUPNAME", "HICONTNDX", "HICONDXVOL", "AVGCONTNDX"}},
      {"XCF_GROUP", {"AT_NODE", "ORIGINNODE", "GRP_NAME", "MEMBERCT", "PROBCT"}},
      {"MSRVCLS",
       {"AT_NODE", "ORIGINNODE", "CLSNAME", "PERIODNUM", "PERHINDX", "PERHACT", "PERGOAL", "PERGIMP", "PERGLTYP",
        "PERUNIT"}},
      {"MGLBLENQ",
       {"AT_NODE", "MAJORNAME", "MINORNAME", "OWNTASKCT", "WAITTASKCT", "MAXWAITTM", "OWNINGAS", "WAITINGAS", "SYSNAME",
        "SWAPPED", "TYPE", "ASID", "WAITTIME", "REPORT", "ORIGINNODE", "ENQPFLAG"}},
      {"ENQ_RESRC", {"AT_NODE", "RIB", "MAJOR_NAME", "MINOR_NAME"}},
      {"ENQ_TASKS",
       {"AT_NODE", "RIB", "STATUS", "JOBNAME", "SWAPPED", "TYPE", "ASID", "SYSNAME", "WAIT_TIME", "ENQPFLAG"}},
  }};
  return defs;
}

// ---------------------------------------------------------------------------
// Options
// ---------------------------------------------------------------------------

namespace {

// Both numbers arrive as long long, so a format has to use %lld forms. A format with one
// placeholder ignores b, and a result longer than the buffer is cut off.
std::string text(const char* format, long long a, long long b = 0) {
  char buffer[256];
  std::snprintf(buffer, sizeof buffer, format, a, b);
  return buffer;
}

// Resources of a multi-sysplex enqplex that phase II completes: spread
// evenly, floor(resources * share) of them.
constexpr std::int64_t kShareScale = 1000000;
// Rounding to whole millionths once lets isPhase2Resource work in integers, free of floating-point
// drift over many resources.
std::int64_t shareScaled(double share) { return std::llround(share * kShareScale); }
bool isPhase2Resource(std::int64_t r, std::int64_t scaled) {
  // True where the running total floor(r * share) goes up by one. With a share of 0.25 (scaled
  // 250000), r = 3 gives 1 against 0 and is chosen, then 7, 11 and so on. Scaled 0 chooses none,
  // and the full scale chooses each one.
  return (r + 1) * scaled / kShareScale > r * scaled / kShareScale;
}

}  // namespace

std::vector<int> sysplexesPerEnqplex(const Options& o) {
  std::vector<int> sizes;
  // Returns an empty list instead of dividing by zero below, so callers that take the maximum have
  // to rule this case out first.
  if (o.enqplexes <= 0) return sizes;
  // A fixed size per enqplex wins over the sysplex count; validate() insists that the two agree.
  if (o.plexhubsPerEnqplex > 0) return std::vector<int>(o.enqplexes, o.plexhubsPerEnqplex);
  // The remainder goes to the first enqplexes, one each: 7 sysplexes in 3 enqplexes give 3, 2, 2.
  const int q = o.sysplexes / o.enqplexes, r = o.sysplexes % o.enqplexes;
  for (int e = 0; e < o.enqplexes; ++e) sizes.push_back(q + (e < r ? 1 : 0));
  return sizes;
}

// Lowers settings one after another, each against those already lowered: enqplexes first, then
// sysplexes, then systems by the widest enqplex, and last resources, whose limits are shared among
// the enqplexes. Owners and waiters stay as they are.
Options withinLimits(const Options& o) {
  Options f = o;
  // Also guards the code below, where no enqplexes would mean a division by zero and the maximum
  // of an empty list.
  if (f.enqplexes < 1 || f.sysplexes < f.enqplexes) return f;  // no hub at all: nothing fits
  f.enqplexes = std::min(f.enqplexes, kMaxEnqplexes);
  if (f.plexhubsPerEnqplex > 0) {
    f.plexhubsPerEnqplex = std::min(f.plexhubsPerEnqplex, kMaxPlexhubsPerEnqplex);
    f.sysplexes = f.enqplexes * f.plexhubsPerEnqplex;
  } else {
    f.sysplexes = std::min(f.sysplexes, f.enqplexes * kMaxPlexhubsPerEnqplex);
  }
  const auto sizes = sysplexesPerEnqplex(f);
  const int widest = *std::max_element(sizes.begin(), sizes.end());
  f.systems = std::min(f.systems, kMaxSystemsPerEnqplex / std::max(widest, 1));
  // A resource counts as one record plus one for each of its tasks, the same sum validate() uses
  // for its record warning.
  const int perResource = 1 + f.owners + f.waiters;
  f.resources = std::min({f.resources, kMaxMergeRecords / (f.enqplexes * perResource), kMaxReportRows / f.enqplexes});
  return f;
}

namespace {

// The options whose value differs, as hubgen arguments.
std::string changedSettings(const Options& from, const Options& to) {
  std::string s;
  auto add = [&](const char* option, int a, int b) {
    // Each entry brings its own leading space, so the result can follow directly after the colon
    // in validate()'s message, and options that stay the same are left out.
    if (a != b) s += std::string(" ") + option + " " + std::to_string(b);
  };
  add("--enqplexes", from.enqplexes, to.enqplexes);
  add("--sysplexes", from.sysplexes, to.sysplexes);
  add("--plexhubs-per-enqplex", from.plexhubsPerEnqplex, to.plexhubsPerEnqplex);
  add("--systems", from.systems, to.systems);
  add("--resources", from.resources, to.resources);
  return s;
}

}  // namespace

// Works in three stages: the range of each option alone, then how options fit together, then the
// merge view's limits. The first two give errors and stop the check, because later stages
// calculate with values the earlier ones have established. The last gives only warnings, so a hub
// beyond the limits can still be generated.
Validation validate(const Options& o) {
  Validation v;
  auto error = [&](std::string s) { v.errors.push_back(std::move(s)); };
  auto warn = [&](std::string s) { v.warnings.push_back(std::move(s)); };

  if (o.sysplexes < 1) error("--sysplexes must be at least 1");
  if (o.enqplexes < 1) error("--enqplexes must be at least 1");
  if (o.systems < 1) error("--systems must be at least 1");
  if (o.resources < 0) error("--resources must not be negative");
  if (o.owners < 0) error("--owners must not be negative");
  if (o.waiters < 0) error("--waiters must not be negative");
  if (o.offlinePlexhubs < 0) error("--offline-plexhubs must not be negative");
  if (o.summaryRows < 0) error("--summary-rows must not be negative");
  if (o.plexhubsPerEnqplex < 0) error("--plexhubs-per-enqplex must not be negative");
  // Written as a negated range test so that NaN, for which every comparison is false, is refused
  // as well.
  if (!(o.phase2Share >= 0.0 && o.phase2Share <= 1.0)) error("--phase2-share must lie between 0 and 1");
  if (!v.ok()) return v;

  if (o.resources > 0 && o.owners + o.waiters < 1) error("a contended resource needs an owner or a waiter");
  if (o.owners + o.waiters > kMaxTasksPerResource)
    error(text("--owners and --waiters together must not exceed %lld", kMaxTasksPerResource));
  if (o.sysplexes < o.enqplexes) error("every enqplex needs a sysplex: --sysplexes must be at least --enqplexes");
  // The product is taken in long long, since two large int options could overflow before they are
  // compared.
  if (o.plexhubsPerEnqplex > 0 &&
      static_cast<long long>(o.enqplexes) * o.plexhubsPerEnqplex != static_cast<long long>(o.sysplexes))
    error(text("--plexhubs-per-enqplex %lld with --enqplexes %lld needs --sysplexes ", o.plexhubsPerEnqplex,
               o.enqplexes) +
          std::to_string(static_cast<long long>(o.enqplexes) * o.plexhubsPerEnqplex));
  if (static_cast<long long>(o.sysplexes) + o.offlinePlexhubs > kMaxNumberedSysplexes)
    error(text("at most %lld sysplexes (online and offline) can be named", kMaxNumberedSysplexes));
  if (static_cast<long long>(o.sysplexes) * o.systems > kMaxNumberedSystems)
    error(text("at most %lld systems in all can be named", kMaxNumberedSystems));
  if (o.enqplexes > kMaxNumberedEnqplexes) error(text("at most %lld enqplexes can be named", kMaxNumberedEnqplexes));
  if (o.resources > kMaxNumberedResources)
    error(text("at most %lld resources per enqplex can be named", kMaxNumberedResources));
  if (o.summaryRows > kMaxNumberedSummaryRows)
    error(text("at most %lld summary rows per PlexHub can be named", kMaxNumberedSummaryRows));
  if (!v.ok()) return v;

  const auto sizes = sysplexesPerEnqplex(o);
  // The list cannot be empty here, because the checks above have established at least one enqplex.
  const int widest = *std::max_element(sizes.begin(), sizes.end());
  const long long e = o.enqplexes;
  if (e > kMaxEnqplexes) warn(text("%lld enqplexes exceed the merge view's limit of %lld", e, kMaxEnqplexes));
  if (widest > kMaxPlexhubsPerEnqplex)
    warn(text("%lld PlexHubs in one enqplex exceed the merge view's limit of %lld", widest, kMaxPlexhubsPerEnqplex));
  if (static_cast<long long>(widest) * o.systems > kMaxSystemsPerEnqplex)
    warn(text("%lld systems in one enqplex exceed the merge view's limit of %lld",
              static_cast<long long>(widest) * o.systems, kMaxSystemsPerEnqplex));
  // `e` is long long, so the whole product is computed in that width.
  const long long records = e * o.resources * (1 + o.owners + o.waiters);
  if (records > kMaxMergeRecords)
    warn(text("a report query would merge %lld records, over the merge view's limit of %lld", records,
              kMaxMergeRecords));
  const long long reportRows = e * o.resources;
  if (reportRows > kMaxReportRows)
    warn(
        text("a report query would return %lld rows, over the merge view's limit of %lld", reportRows, kMaxReportRows));
  // Comes last, and only when a limit was exceeded, because it adds the settings that would fit to
  // the warnings already collected.
  if (!v.warnings.empty()) warn("these settings fit the merge view's limits:" + changedSettings(o, withinLimits(o)));
  return v;
}

// Spells the options out as a hubgen command line, leaving out --plexhubs-per-enqplex when it is
// 0. The share goes through %g so that 0.25 appears as 0.25 and not as 0.250000.
std::string describe(const Options& o) {
  char share[32];
  std::snprintf(share, sizeof share, "%g", o.phase2Share);
  return "hubgen --sysplexes " + std::to_string(o.sysplexes) + " --enqplexes " + std::to_string(o.enqplexes) +
         (o.plexhubsPerEnqplex > 0 ? " --plexhubs-per-enqplex " + std::to_string(o.plexhubsPerEnqplex) : "") +
         " --systems " + std::to_string(o.systems) + " --resources " + std::to_string(o.resources) + " --owners " +
         std::to_string(o.owners) + " --waiters " + std::to_string(o.waiters) + " --phase2-share " + share +
         " --offline-plexhubs " + std::to_string(o.offlinePlexhubs) + " --summary-rows " +
         std::to_string(o.summaryRows) + " --seed " + std::to_string(o.seed);
}

// An upper bound that serves as the progress total. A resource completed by phase II puts one row
// into MGLBLENQ instead of one per task, and tasks of a resource on the same system share an
// ENQ_RESRC row, so the real count can be lower.
std::int64_t estimateRows(const Options& o) {
  const std::int64_t s = o.sysplexes, n = o.systems, k = o.summaryRows;
  const std::int64_t tasks = std::int64_t{o.enqplexes} * o.resources * (o.owners + o.waiters);
  return 1 + s + o.offlinePlexhubs + s * n  // INODESTS
         + 2 * s * n                        // MXCFSYS, VGRS_TABLE
         + 5 * s * k                        // MCFSTRCT, MDASD_SYS, XCF_GROUP, MSRVCLS (2 periods)
         + 3 * tasks;                       // MGLBLENQ, ENQ_RESRC (at most), ENQ_TASKS
}

// ---------------------------------------------------------------------------
// Generation
// ---------------------------------------------------------------------------

namespace {

constexpr const char* kStructures[] = {"IXCSTR01",      "IXCSTR02",    "ISGLOCK",      "IXCLO00B",
                                       "DSNDB0G_LOCK1", "DSNDB0G_SCA", "DSNDB0G_GBP0", "LOGR_OPERLOG"};
constexpr const char* kDasdGroups[] = {"SGPROD_DB",  "SGPROD_BATCH_WORK", "SGSYSTEM",         "SGTSO_USER",
                                       "SGCATALOGS", "SGLEDGER_ONLINE",   "SGPAYROLL_MASTER", "SGARCHIVE"};
constexpr const char* kXcfGroups[] = {"SYSGRS", "SYSMCS", "IXCLO00B", "SYSWLM",
                                      "SYSXCF", "SYSDAE", "SYSENF",   "SYSIGW00"};
constexpr const char* kClasses[] = {"ONLHIGH", "TSOPRIME", "BATCHMED", "BATCHLOW",
                                    "STCHI",   "STCMED",   "PAYONL",   "GLBATCH"};
constexpr const char* kMajors[] = {"SYSDSN", "SYSIGGV2", "SYSZVVDS", "SPFEDIT", "SYSVSAM"};
constexpr const char* kQualifiers[] = {"PROD", "TEST", "SYS2", "USER"};
constexpr const char* kApplications[] = {"PAYROLL", "BILLING", "LEDGER", "INVENTRY", "HRMS", "ORDERS"};
constexpr const char* kJobPrefixes[] = {"PAYR", "BILL", "GLPS", "CATM", "TSOU", "BKUP",
                                        "RPTG", "ETLX", "DBLD", "ARCH", "INVT", "HRMS"};

// N comes from the array itself, so a pool can change size without touching the callers, though
// that changes what a given seed produces.
template <std::size_t N>
const char* pick(Random& rng, const char* const (&pool)[N]) {
  return pool[rng.below(N)];
}

// The k-th name of a pool, numbered names once the pool is used up.
template <std::size_t N>
std::string poolName(const char* const (&pool)[N], int k, const char* numbered) {
  // With the eight names of kStructures, k = 7 gives LOGR_OPERLOG and k = 8 gives STRUCT00009, so
  // the numbering carries on from the position in the pool.
  return k < static_cast<int>(N) ? std::string(pool[k]) : text(numbered, k + 1);
}

struct Task {
  bool owner;
  int system;  // global system index
  std::string job;
  std::int64_t asid, type, swapped, waittime;
};

// Produces the rows table group by table group and hands each to the sinks at once, so the hub is
// not held in memory. Systems are numbered across the whole hub: system i of sysplex k is k *
// systems + i, and dividing by the systems per sysplex leads back to k. All methods share one
// random sequence, so an added or moved draw changes the rows after it.
class HubBuilder {
 public:
  HubBuilder(const Options& o, std::span<RowSink* const> sinks, const ProgressFn& progress)
      : o_(o), sinks_(sinks), progress_(progress), rng_(o.seed), total_(estimateRows(o)) {
    const auto sizes = sysplexesPerEnqplex(o);
    int next = 0;
    // Turns the sizes into start positions: 3, 2, 2 become 0, 3, 5 and a closing 7, so enqplex e
    // covers the sysplexes from entry e up to, but not including, entry e + 1.
    for (int e = 0; e < o.enqplexes; ++e) {
      firstSysplex_.push_back(next);
      next += sizes[e];
    }
    firstSysplex_.push_back(next);
    nextRib_.assign(static_cast<std::size_t>(o.sysplexes) * o.systems, 0);
  }

  void run() {
    nodeDirectory();
    for (int e = 0; e < o_.enqplexes; ++e)
      for (int k = firstSysplex_[e]; k < firstSysplex_[e + 1]; ++k) sysplexTables(e, k);
    for (int e = 0; e < o_.enqplexes; ++e) enqueues(e);
    // emit() reports only at certain row counts, so this last call delivers the final number.
    if (progress_) progress_(done_, total_);
  }

 private:
  // Names -------------------------------------------------------------------
  static std::string sysplexName(int k) { return text("PLX%05lld", k + 1); }
  static std::string systemName(int g) { return text("SYS%05lld", g + 1); }
  static std::string enqplexName(int e) { return text("ENQP%04lld", e + 1); }
  static std::string mimJob(int e) { return text("MIM%05lld", e + 1); }
  // The node is named after the first system of its sysplex: with 4 systems each, k = 1 gives
  // PLX00002:SYS00005:PLEXVIEW.
  std::string plexhubNode(int k) const { return sysplexName(k) + ":" + systemName(k * o_.systems) + ":PLEXVIEW"; }
  static std::string gateway(int k) { return sysplexName(k) + ":GATEWAY"; }
  static std::string agent(int g) { return systemName(g) + ":AGENT"; }
  bool multiSysplex(int e) const { return firstSysplex_[e + 1] - firstSysplex_[e] > 1; }

  // The values have to stand in the column order of tableDefs(). They live only until the emit
  // statement ends, so a sink must not keep the span.
  void emit(Table t, std::initializer_list<Value> values) {
    const std::span<const Value> row(values.begin(), values.size());
    for (RowSink* sink : sinks_) sink->row(t, row);
    // Reports after each 65536 rows. A row counts once, however many sinks receive it.
    if ((++done_ & 0xFFFF) == 0 && progress_) progress_(done_, total_);
  }

  // Node directory ------------------------------------------------------------
  void nodeDirectory() {
    // All three patterns are 43 characters long. evolve.cpp finds PlexHubs by the leading 1 and
    // its zeros, and joins their THRUNODE to AT_NODE in MXCFSYS, so both gateway names have to
    // match.
    const std::string plexhub = "1" + std::string(42, '0');
    const std::string wnode = "W" + std::string(41, '0') + "A";
    emit(Table::INODESTS, {"HUB01:HUB", "HUB01:HUB", std::string(42, '0') + "1", "Y"});
    for (int k = 0; k < o_.sysplexes; ++k) emit(Table::INODESTS, {plexhubNode(k), gateway(k), plexhub, "Y"});
    for (int i = 0; i < o_.offlinePlexhubs; ++i) {
      // Offline PlexHubs are numbered after the online ones: with 3 sysplexes the first is
      // PLX00004. They get this directory row and no rows in the other tables.
      const int k = o_.sysplexes + i;
      emit(Table::INODESTS, {sysplexName(k) + ":PLEXVIEW", gateway(k), plexhub, "N"});
    }
    for (int g = 0; g < o_.sysplexes * o_.systems; ++g)
      emit(Table::INODESTS, {systemName(g) + ":MVS", agent(g), wnode, "Y"});
  }

  // Sysplex-wide tables of PlexHub k (enqplex e) --------------------------------
  void sysplexTables(int e, int k) {
    const std::string at = gateway(k), origin = plexhubNode(k);
    // An enqplex of several sysplexes has the MIM job appended, as in ENQP0001.MIM00001; one with
    // a single sysplex has the plain name.
    const std::string enqplex = multiSysplex(e) ? enqplexName(e) + "." + mimJob(e) : enqplexName(e);
    for (int i = 0; i < o_.systems; ++i)
      emit(Table::MXCFSYS, {at, systemName(k * o_.systems + i), std::int64_t{60}, std::int64_t{300}, "ACTIVE",
                            "SP7.2.5", origin, enqplex});
    for (int i = 0; i < o_.summaryRows; ++i) {
      // Seven in ten structures have no problem users. The total below adds at least 1 to the
      // problems, so it stays above them.
      const std::int64_t problems = rng_.below(10) < 7 ? 0 : rng_.between(1, 4);
      emit(Table::MCFSTRCT, {at, origin, poolName(kStructures, i, "STRUCT%05lld"), text("CF%02lld", rng_.between(1, 4)),
                             problems, problems + rng_.between(1, 8)});
    }
    for (int i = 0; i < o_.systems; ++i) {
      const std::int64_t active = rng_.between(500, 9000);
      emit(Table::VGRS_TABLE, {at, origin, systemName(k * o_.systems + i), active, active + rng_.between(100, 4000),
                               rng_.between(5000, 30000)});
    }
    for (int i = 0; i < o_.summaryRows; ++i) {
      // Drawn first because it is the upper bound of the average further down, which therefore
      // cannot exceed it.
      const std::int64_t high = rng_.between(0, 99);
      emit(Table::MDASD_SYS, {at, origin, poolName(kDasdGroups, i, "SGGROUP%05lld"), high,
                              text("PV%04lld", rng_.between(0, 9999)), rng_.between(0, high)});
    }
    for (int i = 0; i < o_.summaryRows; ++i) {
      const std::int64_t members = rng_.between(1, 2 * std::int64_t{o_.systems});
      // Three in four groups have no problem members, and the others at most as many as they have
      // members.
      emit(Table::XCF_GROUP, {at, origin, poolName(kXcfGroups, i, "GRP%05lld"), members,
                              rng_.below(4) < 3 ? 0 : rng_.between(1, members)});
    }
    for (int i = 0; i < o_.summaryRows; ++i) {
      const std::string name = poolName(kClasses, i, "SC%06lld");
      for (std::int64_t period = 1; period <= 2; ++period) {
        // Only the second period can be of type 4, one time in four. The test for the period comes
        // first, so period 1 does not spend a draw on it. Type 4 goes with the goal Discretionary
        // and an importance of 0 below.
        const std::int64_t type = period == 2 && rng_.below(4) == 0 ? 4 : rng_.between(1, 3);
        std::string goal;
        switch (type) {
          case 1:
            goal = text("%lld%% within 0.%03lld sec", rng_.between(80, 99), rng_.between(100, 999));
            break;
          case 2:
            goal = text("Average %lld.%03lld sec", rng_.between(0, 4), rng_.between(0, 999));
            break;
          case 3:
            goal = text("Velocity %lld", rng_.between(10, 90));
            break;
          default:
            goal = "Discretionary";
        }
        emit(Table::MSRVCLS, {at, origin, name, period, rng_.between(40, 300), rng_.between(0, 100), goal,
                              type == 4 ? 0 : rng_.between(1, 5), type, std::int64_t{type <= 2 ? 1 : 0}});
      }
    }
  }

  // Contended resources of enqplex e -------------------------------------------
  std::string minorName(const char* major, int r) {
    // Both names are drawn before the major name is looked at, so each resource uses the same
    // number of draws here even when a branch leaves q out. The number r keeps minor names apart
    // within an enqplex.
    const std::string q = pick(rng_, kQualifiers), a = pick(rng_, kApplications);
    const std::string major_(major);
    if (major_ == "SYSIGGV2") return "CATALOG." + a + text(".UCAT%06lld", r);
    if (major_ == "SYSZVVDS") return text("SYS1.VVDS.V%06lld", r);
    if (major_ == "SPFEDIT") return q + "." + a + text(".JCL(M%06lld)", r);
    if (major_ == "SYSVSAM") return q + "." + a + text(".KSDS%06lld", r);
    return q + "." + a + text(".R%06lld", r);
  }

  void enqueues(int e) {
    std::vector<int> systems;
    for (int k = firstSysplex_[e]; k < firstSysplex_[e + 1]; ++k)
      for (int i = 0; i < o_.systems; ++i) systems.push_back(k * o_.systems + i);
    // With a scaled share of 0 isPhase2Resource is false for each r, so an enqplex of one sysplex
    // has no resource for phase II to complete.
    const std::int64_t scaled = multiSysplex(e) ? shareScaled(o_.phase2Share) : 0;

    for (int r = 0; r < o_.resources; ++r) {
      const std::string major = pick(rng_, kMajors);
      const std::string minor = minorName(major.c_str(), r);
      const bool phase2 = isPhase2Resource(r, scaled);
      const std::vector<Task> tasks = makeTasks(systems, phase2);

      // What the PlexHubs report: every task to the PlexHub of its own
      // sysplex, or, for a resource that phase II completes, only the one
      // task that makes the resource known.
      const int reported = o_.waiters > 0 ? o_.owners : 0;
      for (int k = firstSysplex_[e]; k < firstSysplex_[e + 1]; ++k) {
        std::int64_t owners = 0, waiters = 0, maxWait = 0;
        auto reportedHere = [&](int t) { return tasks[t].system / o_.systems == k && (!phase2 || t == reported); };
        // Two passes are needed, since each row repeats the totals of its PlexHub. For a phase II
        // resource the totals cover only the one reported task.
        for (int t = 0; t < static_cast<int>(tasks.size()); ++t) {
          if (!reportedHere(t)) continue;
          (tasks[t].owner ? owners : waiters) += 1;
          maxWait = std::max(maxWait, tasks[t].waittime);
        }
        for (int t = 0; t < static_cast<int>(tasks.size()); ++t) {
          if (!reportedHere(t)) continue;
          const Task& task = tasks[t];
          emit(Table::MGLBLENQ,
               {gateway(k), major, minor, owners, waiters, maxWait, task.owner ? task.job : std::string(),
                task.owner ? std::string() : task.job, systemName(task.system), task.swapped, task.type, task.asid,
                task.waittime, "YES", plexhubNode(k), std::int64_t{0}});
        }
      }

      // What the systems themselves publish: each its own tasks.
      std::vector<std::pair<int, std::int64_t>> ribs;  // system, RIB of this resource there
      // Here all tasks appear, including those the PlexHubs kept back above; this is where phase
      // II finds the rest.
      for (const Task& task : tasks) {
        auto it = std::find_if(ribs.begin(), ribs.end(), [&](const auto& p) { return p.first == task.system; });
        if (it == ribs.end()) {
          // RIB numbers start at 1 and count per system, so the same resource can have a different
          // number on each, and a number identifies a resource only together with its AT_NODE.
          const std::int64_t rib = ++nextRib_[task.system];
          ribs.emplace_back(task.system, rib);
          // Set anew because emplace_back may have moved the vector's storage and left the old
          // iterator invalid.
          it = ribs.end() - 1;
          emit(Table::ENQ_RESRC, {agent(task.system), rib, major, minor});
        }
        emit(Table::ENQ_TASKS,
             {agent(task.system), it->second, std::int64_t{task.owner ? 1 : 2}, task.job, task.swapped, task.type,
              task.asid, systemName(task.system), task.waittime, std::int64_t{0}});
      }
    }
  }

  // Owners first, then waiters; no two alike in name, system and ASID, which
  // is what the merge tells tasks apart by.  For a resource that phase II
  // completes, the tasks other than the reported one are on other systems
  // than the reported one's: phase II never asks a system that has already
  // reported the resource.  Its owners are shared, since an exclusive true
  // owner stops phase II from asking further systems.
  std::vector<Task> makeTasks(const std::vector<int>& systems, bool phase2) {
    const int count = o_.owners + o_.waiters;
    const int reported = o_.waiters > 0 ? o_.owners : 0;
    const std::size_t reportedAt = rng_.below(systems.size());
    std::vector<Task> tasks;
    tasks.reserve(count);
    for (int t = 0; t < count; ++t) {
      Task task;
      task.owner = t < o_.owners;
      std::size_t at;
      if (t == reported) {
        at = reportedAt;
      } else if (phase2) {
        // Draws from one place fewer and steps over the reported one: with 4 systems and
        // reportedAt 1, the draws 0, 1, 2 become 0, 2, 3. A phase II resource exists only in an
        // enqplex of several sysplexes, so at least two systems are there and the bound is not 0.
        at = rng_.below(systems.size() - 1);
        if (at >= reportedAt) ++at;
      } else {
        at = rng_.below(systems.size());
      }
      task.system = systems[at];
      // A clash draws the job and ASID again but keeps the system, so the placement chosen above
      // still holds.
      do {
        task.job = pick(rng_, kJobPrefixes) + text("%04lld", rng_.between(0, 9999));
        task.asid = rng_.between(0x20, 0xFFF);
      } while (std::any_of(tasks.begin(), tasks.end(), [&](const Task& other) {
        return other.owner == task.owner && other.system == task.system && other.job == task.job &&
               other.asid == task.asid;
      }));
      task.swapped = rng_.below(10) == 0 ? 1 : 0;
      if (task.owner) {
        // Type 0 is kept for a sole owner that phase II does not have to complete. Several owners
        // can hold a resource together only when shared, which is type 1.
        task.type = o_.owners == 1 && !phase2 ? 0 : 1;
        task.waittime = 0;
      } else {
        task.type = rng_.below(4) == 0 ? 1 : 0;
        // At least 1, so a longest wait of 0 in MGLBLENQ means that no waiter was reported there.
        task.waittime = rng_.between(1, 3600);
      }
      tasks.push_back(std::move(task));
    }
    return tasks;
  }

  // This and progress_ are references to the caller's objects, so the builder must not outlive the
  // generate() call that creates it.
  const Options& o_;
  std::span<RowSink* const> sinks_;
  const ProgressFn& progress_;
  Random rng_;
  std::int64_t done_ = 0, total_;
  std::vector<int> firstSysplex_;      // per enqplex, and one past the last
  std::vector<std::int64_t> nextRib_;  // per system
};

}  // namespace

void generate(const Options& options, std::span<RowSink* const> sinks, const ProgressFn& progress) {
  // Nothing is checked here, so the options have to have passed validate() without errors. With no
  // systems, for instance, makeTasks() would draw from an empty range, and a sysplex count at odds
  // with --plexhubs-per-enqplex would give nextRib_ the wrong size.
  HubBuilder(options, sinks, progress).run();
}

}  // namespace hub::gen
