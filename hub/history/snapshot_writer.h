// snapshot_writer.h - private to the history: writing one snapshot, its
// episodes and the pruning of old ones in one transaction.
#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "schema.h"
#include "snapshot.h"

namespace hub::history {

// The rows each table last stored: a snapshot whose table holds the same
// rows refers to them instead of storing them again.
struct StoredRows {
  int64_t snapshot = 0;
  std::vector<std::string> columns;
  std::vector<Row> rows;
};
using StoredCache = std::map<std::string, StoredRows>;

// The rows the latest snapshot of each table refers to, as the history
// holds them: a recorder that starts again goes on referring to them.
bool loadStored(Db& db, StoredCache* cache, std::string* error);

// T_ROWS, where the rows of recorded table T are stored.
std::string rowsTable(const std::string& name);
// "VIEW schema"T_SNAP" AS ...": every snapshot's rows of T, as documented.
std::string snapshotViewText(const std::string& name, const std::string& schema);

struct WriteSettings {
  int64_t everySeconds;
  int64_t keepSeconds;
};

// Writes `snap` (its tables, a failed table as its message), brings the
// episodes up to it and prunes what is older than the keep time, all in one
// transaction; `cache` changes only when it commits.  False and `error`
// when nothing of it was written.
bool writeSnapshot(HistoryFile& file, const Snapshot& snap, const WriteSettings& settings, StoredCache* cache,
                   int64_t* id, std::string* error);

}  // namespace hub::history
