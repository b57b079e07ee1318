// query_report.h - what one view query did: its predicates, rows, calls and
// failures.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "hub/server/faults.h"

namespace hub::server {

// One index predicate handed to the view: operator code (HostPredicateOp),
// upper-case column name, value as text.
struct Predicate {
  int16_t op;
  std::string column;
  std::string value;
};

struct QueryReport {
  std::string table;
  std::string unit;
  std::vector<Predicate> predicates;  // as handed to the view, in order
  bool ran = false;                   // the deliverable was found and create called
  int32_t createRc = 0;
  int32_t processRc = 0;  // last process result
  int32_t terminateRc = 0;
  int64_t processCalls = 0;
  bool callLimitHit = false;
  std::vector<std::vector<unsigned char>> rows;  // emitted rows, exactly rowSize each
  bool endOfDataRow = false;                     // EmitRow was called with no row
  // Objects alive when the query ended, leaving out those whose drop the
  // view asked for and an injected fault refused.
  int leakedPlans = 0, leakedRequests = 0, leakedCursors = 0, leakedPaths = 0;
  int viewMessages = 0;      // the view's own messages (tracing off), held ones included
  int heldMessages = 0;      // of those, held back from standard error
  std::string firstMessage;  // the first of them, on one line: the view's reason when it abandons the query
  // Calls of each host service in the query, indexed by Service; a call an
  // injected fault answered counts too.
  std::array<int, static_cast<size_t>(Service::Count)> serviceCalls{};
  std::vector<std::string> requestOptions;  // "NAME=VALUE,n" recorded on opened requests
  // The nodes whose statements went to a route's database that could not
  // be opened, or failed in the query (lost, or not answering in time):
  // the view did without their rows.
  struct NotAsked {
    std::string node;
    std::string reason;
  };
  std::vector<NotAsked> notAsked;
  std::string error;  // empty on success: "MPLXCF: view PLEXCFSV returned 64"
  // The query failed because an SQLite database it read stayed locked by a
  // writer past the busy timeout: asking again later may succeed.
  bool busy = false;
  bool failed() const { return !error.empty(); }
};

// "2 nodes could not be asked: PLEXB:GATEWAY (why), ...", or "" for none.
std::string notAskedText(const std::vector<QueryReport::NotAsked>& notAsked);

}  // namespace hub::server
