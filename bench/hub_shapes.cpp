// hub_shapes.cpp - the generated hubs of the comparison.
#include "hub_shapes.h"

#include <sqlite3.h>

#include "enqmerge/enqmerge.h"  // the sizes of the merge records
#include "writers.h"

namespace hub::bench {

namespace {

// Five enqplexes of two MIM-managed sysplexes of four systems, one owner and
// two waiters per resource: a resource is four records, so every size is a
// whole number of resources and the largest is the merge view's limit.
constexpr int kMergeEnqplexes = 5;
constexpr int kMergePlexhubsPerEnqplex = 2;
constexpr int kMergeSystems = 4;
constexpr int kMergeOwners = 1;
constexpr int kMergeWaiters = 2;
constexpr int kRecordsPerResource = 1 + kMergeOwners + kMergeWaiters;

constexpr std::uint64_t kSeed = 42;

}  // namespace

const std::vector<int>& sizesOf(HubSet set) {
  static const std::vector<int> plexhubs = {100, 1000, 10000};
  static const std::vector<int> records = {2500, 5000, hub::gen::kMaxMergeRecords};
  return set == HubSet::PlexHubs ? plexhubs : records;
}

hub::gen::Options hubOptions(HubSet set, int size) {
  hub::gen::Options o;
  o.seed = kSeed;
  if (set == HubSet::PlexHubs) {
    // Two systems per sysplex and one offline PlexHub: at 10,000 PlexHubs
    // the node directory has 30,002 rows.  Enqplexes of two sysplexes, as
    // enqplex names run out before 10,000 of one each.
    o.sysplexes = size;
    o.enqplexes = size / 2;
    o.systems = 2;
    o.resources = 4;
    return o;
  }
  o.enqplexes = kMergeEnqplexes;
  o.plexhubsPerEnqplex = kMergePlexhubsPerEnqplex;
  o.sysplexes = kMergeEnqplexes * kMergePlexhubsPerEnqplex;
  o.systems = kMergeSystems;
  o.owners = kMergeOwners;
  o.waiters = kMergeWaiters;
  o.resources = size / (kMergeEnqplexes * kRecordsPerResource);
  // Every resource known to the PlexHubs by one task and held shared: phase
  // II asks each of the other systems of the enqplex about every resource.
  if (set == HubSet::MergeRecordsPhase2) o.phase2Share = 1.0;
  return o;
}

std::string hubFileName(HubSet set, int size) {
  const char* prefix = set == HubSet::PlexHubs ? "plexhubs-" : set == HubSet::MergeRecords ? "merge-" : "merge-phase2-";
  return prefix + std::to_string(size) + ".db";
}

std::string sizeLabel(HubSet set, int size) {
  return grouped(size) + (set == HubSet::PlexHubs ? " PlexHubs" : " records");
}

std::int64_t mergeRecordBytes(const hub::gen::Options& o) {
  const std::int64_t resources = std::int64_t{o.enqplexes} * o.resources;
  return resources * static_cast<std::int64_t>(sizeof(SORow)) +
         resources * (o.owners + o.waiters) * static_cast<std::int64_t>(sizeof(DORow));
}

std::optional<Resource> lastResource(const std::string& hubFile) {
  sqlite3* db = nullptr;
  std::optional<Resource> found;
  if (sqlite3_open_v2(hubFile.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
    sqlite3_stmt* s = nullptr;
    // The enqplex name is MXCFSYS.ENQPLEX up to its '.'.
    if (sqlite3_prepare_v2(db,
                           "SELECT m.MAJORNAME, m.MINORNAME, substr(x.ENQPLEX, 1, instr(x.ENQPLEX || '.', '.') - 1) "
                           "FROM MGLBLENQ m JOIN MXCFSYS x ON x.SYS_NAME = m.SYSNAME ORDER BY m.rowid DESC LIMIT 1",
                           -1, &s, nullptr) == SQLITE_OK &&
        sqlite3_step(s) == SQLITE_ROW) {
      auto text = [&](int i) { return std::string(reinterpret_cast<const char*>(sqlite3_column_text(s, i))); };
      found = Resource{text(0), text(1), text(2)};
    }
    sqlite3_finalize(s);
  }
  sqlite3_close(db);
  return found;
}

void writeHub(const hub::gen::Options& options, const std::string& file) {
  hub::gen::SqliteHubWriter writer(file);
  hub::gen::RowSink* sinks[] = {&writer};
  hub::gen::generate(options, sinks);
  writer.finish();
}

std::string grouped(std::int64_t n) {
  std::string digits = std::to_string(n < 0 ? -n : n), out;
  for (std::size_t i = 0; i < digits.size(); ++i) {
    if (i > 0 && (digits.size() - i) % 3 == 0) out += ',';
    out += digits[i];
  }
  return n < 0 ? "-" + out : out;
}

}  // namespace hub::bench
