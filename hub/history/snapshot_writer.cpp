// snapshot_writer.cpp - one snapshot into the history.
//
// Each recorded table T has T_ROWS (STORED, SEQ and the live table's
// columns), the rows as the snapshot STORED first saw them, and a view T_SNAP
// that gives every snapshot its rows: SNAPSHOT_TABLES.ROWSFROM names the
// snapshot whose rows it had, so a table that did not change between
// snapshots costs one SNAPSHOT_TABLES row.
#include "snapshot_writer.h"

#include <set>

#include "episodes.h"

namespace hub::history {

std::string rowsTable(const std::string& name) { return name + "_ROWS"; }

std::string snapshotViewText(const std::string& name, const std::string& schema) {
  // Not the live table's own name: in a connection where the history is
  // attached, that one must stay the live table.
  return "VIEW " + schema + quotedName(name + "_SNAP") +
         " AS SELECT t.SNAPSHOT AS SNAPSHOT, s.TAKEN AS TAKEN, r.* FROM SNAPSHOT_TABLES t JOIN SNAPSHOTS s ON "
         "s.SNAPSHOT = t.SNAPSHOT JOIN " +
         quotedName(rowsTable(name)) + " r ON r.STORED = t.ROWSFROM WHERE t.TABLENAME = " + quoted(name);
}

namespace {

std::string viewText(const std::string& name) { return snapshotViewText(name, ""); }

// Makes T_ROWS and its view, or adds the columns the live table has gained.
bool prepareTable(Db& db, const TableRows& t, std::string* error) {
  const std::vector<std::string> columns = db.columnsOf(rowsTable(t.name));
  const std::set<std::string> have(columns.begin(), columns.end());
  auto type = [&db, &t](size_t i) { return t.types[i] == "INTEGER" ? std::string(db.integerType()) : t.types[i]; };
  if (have.empty()) {
    std::string ddl = "CREATE TABLE " + quotedName(rowsTable(t.name)) + " (STORED " + db.integerType() +
                      " NOT NULL, SEQ " + db.integerType() + " NOT NULL";
    for (size_t i = 0; i < t.columns.size(); ++i) ddl += ", " + quotedName(t.columns[i]) + " " + type(i);
    ddl += ");\nCREATE INDEX " + quotedName(rowsTable(t.name) + "_STORED") + " ON " + quotedName(rowsTable(t.name)) +
           " (STORED);\nCREATE " + viewText(t.name) + ";";
    return db.exec(ddl, error);
  }
  bool added = false;
  for (size_t i = 0; i < t.columns.size(); ++i) {
    if (have.count(t.columns[i])) continue;
    if (!db.exec(
            "ALTER TABLE " + quotedName(rowsTable(t.name)) + " ADD COLUMN " + quotedName(t.columns[i]) + " " + type(i),
            error))
      return false;
    added = true;
  }
  // PostgreSQL spells a view's r.* out when it is made: made again, it has the new columns.
  return !added || db.dialect() == Db::Dialect::SQLite || db.exec("CREATE OR REPLACE " + viewText(t.name), error);
}

bool storeRows(Db& db, const TableRows& t, int64_t id, std::string* error) {
  std::string sql = "INSERT INTO " + quotedName(rowsTable(t.name)) + " (STORED, SEQ";
  for (const std::string& c : t.columns) sql += ", " + quotedName(c);
  sql += ") VALUES (?, ?";
  for (size_t i = 0; i < t.columns.size(); ++i) sql += ", ?";
  sql += ")";
  Statement insert = db.prepare(sql, error);
  if (!insert) return false;
  int64_t seq = 0;
  for (const Row& row : t.rows) {
    insert.bind(1, id).bind(2, ++seq);
    for (size_t i = 0; i < row.size(); ++i) insert.bind(static_cast<int>(i) + 3, row[i]);
    if (insert.step() != SQLITE_DONE) return *error = db.message(), false;
    insert.reset();
  }
  return true;
}

// Snapshots older than the keep time go, with the rows no snapshot left
// refers to and the episodes that ended before it.
bool prune(Db& db, int64_t cutoffMs, std::string* error) {
  if (db.scalar("SELECT MIN(TAKEN_MS) FROM SNAPSHOTS", cutoffMs) >= cutoffMs) return true;
  const std::string cutoff = std::to_string(cutoffMs);
  std::string sql = "DELETE FROM SNAPSHOT_TABLES WHERE SNAPSHOT IN (SELECT SNAPSHOT FROM SNAPSHOTS WHERE TAKEN_MS < " +
                    cutoff + ");\nDELETE FROM SNAPSHOTS WHERE TAKEN_MS < " + cutoff + ";\n";
  // A table's later snapshots never refer to earlier rows than its earlier
  // snapshots do, so the rows below the least one referred to are unused.
  for (const std::string& name : recordedTables()) {
    if (db.columnsOf(rowsTable(name)).empty()) continue;
    sql += "DELETE FROM " + quotedName(rowsTable(name)) +
           " WHERE STORED < (SELECT COALESCE(MIN(ROWSFROM), 4611686018427387904) FROM SNAPSHOT_TABLES WHERE "
           "TABLENAME = " +
           quoted(name) + ");\n";
  }
  sql +=
      "DELETE FROM ENQEPISODE_TASKS WHERE EPISODE IN (SELECT EPISODE FROM ENQEPISODES WHERE STATE = 'closed' AND "
      "ENDED_MS < " +
      cutoff + ");\nDELETE FROM ENQEPISODES WHERE STATE = 'closed' AND ENDED_MS < " + cutoff +
      ";\nDELETE FROM ENQRINGS WHERE STATE = 'closed' AND ENDED_MS < " + cutoff + ";\n";
  return db.exec(sql, error);
}

// `changes` gets the tables whose stored rows this snapshot changes.
bool writeAll(HistoryFile& file, const Snapshot& snap, const WriteSettings& settings, const StoredCache& cache,
              StoredCache* changes, int64_t* id, std::string* error) {
  Db& db = file.db();
  if (!file.holdsLock(error)) return false;
  const std::string failure = snap.firstError();
  Statement s = db.prepare(
      "INSERT INTO SNAPSHOTS (TAKEN, TAKEN_MS, DURATION_MS, EVERY_S, STATUS, MESSAGE) VALUES (?, ?, ?, ?, ?, ?) "
      "RETURNING SNAPSHOT",
      error);
  if (!s) return false;
  s.bind(1, isoTime(snap.takenMs)).bind(2, snap.takenMs).bind(3, snap.durationMs).bind(4, settings.everySeconds);
  s.bind(5, std::string(failure.empty() ? "ok" : "failed"));
  if (!failure.empty()) s.bind(6, failure);
  if (s.step() != kRow) return *error = db.message(), false;
  *id = s.integer(0);

  Statement entry = db.prepare("INSERT INTO SNAPSHOT_TABLES VALUES (?, ?, ?, ?, ?)", error);
  if (!entry) return false;
  for (const TableRows& t : snap.tables) {
    entry.bind(1, *id).bind(2, t.name).bind(4, static_cast<int64_t>(t.rows.size()));
    if (t.failed()) {
      entry.bind(5, t.error);
    } else {
      if (!prepareTable(db, t, error)) return false;
      auto last = cache.find(t.name);
      const bool same = last != cache.end() && last->second.columns == t.columns && last->second.rows == t.rows;
      if (!same && !storeRows(db, t, *id, error)) return false;
      const int64_t from = same ? last->second.snapshot : *id;
      entry.bind(3, from);
      if (!same) (*changes)[t.name] = StoredRows{from, t.columns, t.rows};
    }
    if (entry.step() != SQLITE_DONE) return *error = db.message(), false;
    entry.reset();
  }
  if (!trackEpisodes(db, snap, *id, settings.everySeconds, error)) return false;
  return prune(db, snap.takenMs - settings.keepSeconds * 1000, error);
}

}  // namespace

bool loadStored(Db& db, StoredCache* cache, std::string* error) {
  for (const std::string& name : recordedTables()) {
    const int64_t from = db.scalar("SELECT ROWSFROM FROM SNAPSHOT_TABLES WHERE TABLENAME = " + quoted(name) +
                                       " AND ROWSFROM IS NOT NULL ORDER BY SNAPSHOT DESC LIMIT 1",
                                   0);
    if (from == 0) continue;
    StoredRows stored{from, {}, {}};
    const std::vector<std::string> columns = db.columnsOf(rowsTable(name));
    if (columns.size() < 2) continue;
    stored.columns.assign(columns.begin() + 2, columns.end());  // after STORED and SEQ
    std::string sql = "SELECT ";
    for (size_t i = 0; i < stored.columns.size(); ++i) sql += (i ? ", " : "") + quotedName(stored.columns[i]);
    Statement rows = db.prepare(sql + " FROM " + quotedName(rowsTable(name)) + " WHERE STORED = ? ORDER BY SEQ", error);
    if (!rows) return false;
    rows.bind(1, from);
    while (rows.step() == SQLITE_ROW) {
      Row row;
      for (int i = 0; i < rows.columns(); ++i) row.push_back(rows.cell(i));
      stored.rows.push_back(std::move(row));
    }
    (*cache)[name] = std::move(stored);
  }
  return true;
}

bool writeSnapshot(HistoryFile& file, const Snapshot& snap, const WriteSettings& settings, StoredCache* cache,
                   int64_t* id, std::string* error) {
  Db& db = file.db();
  std::string err;
  if (!db.exec(db.beginWrite(), error)) return false;
  StoredCache changes;
  if (writeAll(file, snap, settings, *cache, &changes, id, error) && db.exec("COMMIT", error)) {
    for (auto& [name, stored] : changes) (*cache)[name] = std::move(stored);
    return true;
  }
  db.exec("ROLLBACK", &err);
  return false;
}

}  // namespace hub::history
