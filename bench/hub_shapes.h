// hub_shapes.h - the generated hubs the comparison runs on, by size.
//
// A size is a number of PlexHubs (the summary views, hubsql start-up) or of
// merge records (the MENTRENQ jobs); each becomes one hub file.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "generator.h"

namespace hub::bench {

enum class HubSet {
  PlexHubs,            // 100, 1,000, 10,000 online PlexHubs
  MergeRecords,        // 2,500, 5,000, 10,000 merge records, hubgen's share for phase II
  MergeRecordsPhase2,  // the same records, phase II asked for every resource
};

// The sizes of a set, smallest first.
const std::vector<int>& sizesOf(HubSet set);

// The hub of a size: its options and the name of its file.
hub::gen::Options hubOptions(HubSet set, int size);
std::string hubFileName(HubSet set, int size);  // "plexhubs-100.db"
std::string sizeLabel(HubSet set, int size);    // "1,000 PlexHubs"

// Bytes of the merge view's records (summary and detail rows) in a report
// query on a hub of these options.
std::int64_t mergeRecordBytes(const hub::gen::Options& options);

// A resource for the detail query: the last one the PlexHubs report.
struct Resource {
  std::string major, minor, enqplex;
};
// From the hub file; nullopt when it holds no contended resource.
std::optional<Resource> lastResource(const std::string& hubFile);

// Writes the hub of `options` to `file` (replaced).  Throws
// std::runtime_error when it cannot.
void writeHub(const hub::gen::Options& options, const std::string& file);

// 1234567 as "1,234,567".
std::string grouped(std::int64_t n);

}  // namespace hub::bench
