// snapshot.h - private to the history: what one snapshot reads from the hub.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "db.h"
#include "hub/server/server.h"

namespace hub::history {

struct TableRows {
  std::string name;                  // the history's name: "MPLXCF", "MENTRENQ" (report), "ENQDETAIL"
  std::vector<std::string> columns;  // the live table's own columns, in its order
  std::vector<std::string> types;    // "INTEGER" or "TEXT", as the history declares them
  std::vector<Row> rows;
  std::string error;  // the explained message of a failed query; empty: it ran
  bool failed() const { return !error.empty(); }
  // The position of `column` in columns, or -1.
  int column(const std::string& column) const;
};

struct Snapshot {
  int64_t takenMs = 0;     // when it began (UTC, ms since 1970)
  int64_t durationMs = 0;  // how long the hub's queries took
  std::string hubError;    // the hub could not be opened: no tables at all
  std::vector<TableRows> tables;
  // The table of that name when its query ran, else null.
  const TableRows* ran(const std::string& name) const;
  // The first failure: the hub's, else the first failed table's.
  std::string firstError() const;
};

// Opens the hub afresh and reads every recorded table, all in one read
// transaction of the hub's database.
Snapshot takeSnapshot(const std::string& hub, const hub::server::Options& options, int64_t takenMs);

// The names of the recorded tables, in the order a snapshot reads them.
std::vector<std::string> recordedTables();

}  // namespace hub::history
