// snapshot_writer.h - private to the history: writing one snapshot, its
// episodes and the pruning of old ones in one transaction.
#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "rows_table.h"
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

// What a recorder keeps from one snapshot to the next: the rows each table
// last stored, the T_ROWS tables with their prepared inserts, the texts'
// ids and the statements of every snapshot.
struct WriterState {
  StoredCache stored;
  std::map<std::string, RowsLayout> layouts;  // the T_ROWS that exist
  TextIds texts;
  Statement snapshotInsert, tableEntry;
};

// The state of a recorder that starts on `db`: it goes on referring to the
// rows the latest snapshot of each table refers to.
bool loadState(Db& db, WriterState* state, std::string* error);

struct WriteSettings {
  int64_t everySeconds;
  int64_t keepSeconds;
};

// Writes `snap` (its tables, a failed table as its message), brings the
// episodes up to it and prunes what is older than the keep time, all in one
// transaction; `state` keeps only what was committed.  False and `error`
// when nothing of it was written.
bool writeSnapshot(HistoryFile& file, const Snapshot& snap, const WriteSettings& settings, WriterState* state,
                   int64_t* id, std::string* error);

}  // namespace hub::history
