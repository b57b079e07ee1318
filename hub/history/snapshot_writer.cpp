// snapshot_writer.cpp - one snapshot into the history.
//
// Each recorded table T has T_ROWS (STORED, SEQ and the live table's
// columns), the rows as the snapshot STORED first saw them, and a view T_SNAP
// that gives every snapshot its rows: SNAPSHOT_TABLES.ROWSFROM names the
// snapshot whose rows it had, so a table that did not change between
// snapshots costs one SNAPSHOT_TABLES row.
#include "snapshot_writer.h"

#include <algorithm>
#include <set>

#include "episodes.h"

namespace hub::history {
namespace {

// The texts no row refers to any longer are looked for (a scan of every
// T_ROWS) by the first snapshot of each UTC day that prunes: once a day
// whether one recorder runs or one is started for each snapshot.
constexpr int64_t kDayMs = 86400000;

std::string columnType(const Db& db, const TableRows& t, size_t i) {
  if (t.types[i] == "INTEGER") return db.integerType();
  if (t.types[i] == "TEXT" && codesTexts(db)) return std::string(db.integerType()) + " REFERENCES HISTORY_TEXTS";
  return t.types[i];
}

std::string viewOf(const std::string& name, const RowsLayout& layout) { return snapshotViewText(name, layout, ""); }

// T_ROWS of `t` with every column `t` has: made, or given the columns the
// live table has gained, and its view made again.  `made` gets the name
// when the layout is new in this transaction.
RowsLayout* layoutFor(Db& db, WriterState* state, const TableRows& t, std::set<std::string>* made, std::string* error) {
  auto known = state->layouts.find(t.name);
  if (known != state->layouts.end()) {
    const auto& have = known->second.columns;
    bool all = true;
    for (const std::string& c : t.columns) all = all && std::find(have.begin(), have.end(), c) != have.end();
    if (all) return &known->second;
  }
  const std::string table = quotedName(rowsTable(t.name));
  RowsLayout layout = readLayout(db, t.name);
  std::string ddl;
  if (layout.columns.empty()) {
    ddl = "CREATE TABLE " + table + " (STORED " + db.integerType() + " NOT NULL, SEQ " + db.integerType() + " NOT NULL";
    for (size_t i = 0; i < t.columns.size(); ++i) ddl += ", " + quotedName(t.columns[i]) + " " + columnType(db, t, i);
    ddl += std::string(", PRIMARY KEY (STORED, SEQ))") + (db.dialect() == Db::Dialect::SQLite ? " WITHOUT ROWID" : "") +
           ";\n";
  } else {
    for (size_t i = 0; i < t.columns.size(); ++i)
      if (std::find(layout.columns.begin(), layout.columns.end(), t.columns[i]) == layout.columns.end())
        ddl += "ALTER TABLE " + table + " ADD COLUMN " + quotedName(t.columns[i]) + " " + columnType(db, t, i) + ";\n";
    // The view names its columns (or PostgreSQL spelled r.* out when it
    // was made): made again, it has the new ones.
    if (!ddl.empty()) ddl += "DROP VIEW " + quotedName(t.name + "_SNAP") + ";\n";
  }
  if (!ddl.empty()) {
    if (!db.exec(ddl, error)) return nullptr;
    layout = readLayout(db, t.name);
    if (!db.exec("CREATE " + viewOf(t.name, layout), error)) return nullptr;
  }
  made->insert(t.name);
  return &(state->layouts[t.name] = std::move(layout));
}

bool storeRows(Db& db, WriterState* state, RowsLayout& layout, const TableRows& t, int64_t id, std::string* error) {
  if (!layout.insert) {
    std::string sql = "INSERT INTO " + quotedName(rowsTable(t.name)) + " (STORED, SEQ";
    for (const std::string& c : layout.columns) sql += ", " + quotedName(c);
    sql += ") VALUES (?, ?";
    for (size_t i = 0; i < layout.columns.size(); ++i) sql += ", ?";
    if (!(layout.insert = db.prepare(sql + ")", error))) return false;
  }
  std::vector<int> from;  // the live column of each of layout's, or -1
  for (const std::string& c : layout.columns) from.push_back(t.column(c));
  Statement& insert = layout.insert;
  int64_t seq = 0;
  for (const Row& row : t.rows) {
    insert.bind(1, id).bind(2, ++seq);
    for (size_t k = 0; k < layout.columns.size(); ++k) {
      if (from[k] < 0) continue;  // NULL
      const Cell& v = row[static_cast<size_t>(from[k])];
      if (layout.coded[k] && !std::holds_alternative<std::monostate>(v)) {
        const auto* text = std::get_if<std::string>(&v);
        const std::string asText = text                                 ? *text
                                   : std::holds_alternative<int64_t>(v) ? std::to_string(std::get<int64_t>(v))
                                                                        : std::to_string(std::get<double>(v));
        int64_t textId = 0;
        if (!state->texts.idOf(db, asText, &textId, error)) return insert.reset(), false;
        insert.bind(static_cast<int>(k) + 3, textId);
      } else {
        insert.bind(static_cast<int>(k) + 3, v);
      }
    }
    const int rc = insert.step();
    insert.reset();
    if (rc != SQLITE_DONE) return *error = db.message(), false;
  }
  return true;
}

// The rows of T_ROWS below the ones its earliest kept snapshot refers to:
// a table's later snapshots never refer to earlier rows than its earlier
// snapshots do.
std::string unusedRows(const std::string& name) {
  return "DELETE FROM " + quotedName(rowsTable(name)) +
         " WHERE STORED < COALESCE((SELECT ROWSFROM FROM SNAPSHOT_TABLES WHERE TABLENAME = " + quoted(name) +
         " AND ROWSFROM IS NOT NULL ORDER BY SNAPSHOT LIMIT 1), 4611686018427387904);\n";
}

// Snapshots older than the keep time go, with the rows no snapshot left
// refers to and the episodes that ended before it.  `texts` is set when the
// texts were pruned too.
bool prune(Db& db, const WriterState& state, int64_t id, int64_t takenMs, int64_t cutoffMs, bool* texts,
           std::string* error) {
  if (db.scalar("SELECT MIN(TAKEN_MS) FROM SNAPSHOTS", cutoffMs) >= cutoffMs) return true;
  const int64_t lastMs = db.scalar(
      "SELECT TAKEN_MS FROM SNAPSHOTS WHERE SNAPSHOT < " + std::to_string(id) + " ORDER BY SNAPSHOT DESC LIMIT 1",
      takenMs - kDayMs);
  const std::string cutoff = std::to_string(cutoffMs);
  std::string sql = "DELETE FROM SNAPSHOT_TABLES WHERE SNAPSHOT IN (SELECT SNAPSHOT FROM SNAPSHOTS WHERE TAKEN_MS < " +
                    cutoff + ");\nDELETE FROM SNAPSHOTS WHERE TAKEN_MS < " + cutoff + ";\n";
  std::vector<std::string> tables;
  for (const auto& [name, layout] : state.layouts) sql += unusedRows(name), tables.push_back(name);
  sql +=
      "DELETE FROM ENQEPISODE_TASKS WHERE EPISODE IN (SELECT EPISODE FROM ENQEPISODES WHERE STATE = 'closed' AND "
      "ENDED_MS < " +
      cutoff + ");\nDELETE FROM ENQEPISODES WHERE STATE = 'closed' AND ENDED_MS < " + cutoff +
      ";\nDELETE FROM ENQRINGS WHERE STATE = 'closed' AND ENDED_MS < " + cutoff + ";\n";
  if (!db.exec(sql, error)) return false;
  *texts = codesTexts(db) && lastMs / kDayMs != takenMs / kDayMs;
  return !*texts || pruneTexts(db, tables, error);
}

Statement& prepared(Db& db, Statement& s, const char* sql, std::string* error) {
  if (!s) s = db.prepare(sql, error);
  return s;
}

// `changes` gets the tables whose stored rows this snapshot changes, `made`
// the layouts new in it.
bool writeAll(HistoryFile& file, const Snapshot& snap, const WriteSettings& settings, WriterState* state,
              StoredCache* changes, std::set<std::string>* made, bool* textsPruned, int64_t* id, std::string* error) {
  Db& db = file.db();
  if (!file.holdsLock(error)) return false;
  if (codesTexts(db) && !state->texts.loaded() && !state->texts.load(db, error)) return false;
  const std::string failure = snap.firstError();
  Statement& s = prepared(db, state->snapshotInsert,
                          "INSERT INTO SNAPSHOTS (TAKEN, TAKEN_MS, DURATION_MS, EVERY_S, STATUS, MESSAGE) VALUES (?, "
                          "?, ?, ?, ?, ?) RETURNING SNAPSHOT",
                          error);
  if (!s) return false;
  s.bind(1, isoTime(snap.takenMs)).bind(2, snap.takenMs).bind(3, snap.durationMs).bind(4, settings.everySeconds);
  s.bind(5, std::string(failure.empty() ? "ok" : "failed"));
  if (!failure.empty()) s.bind(6, failure);
  const bool inserted = s.step() == kRow;
  if (inserted) *id = s.integer(0);
  s.reset();
  if (!inserted) return *error = db.message(), false;

  Statement& entry = prepared(db, state->tableEntry, "INSERT INTO SNAPSHOT_TABLES VALUES (?, ?, ?, ?, ?)", error);
  if (!entry) return false;
  for (const TableRows& t : snap.tables) {
    entry.bind(1, *id).bind(2, t.name).bind(4, static_cast<int64_t>(t.rows.size()));
    if (t.failed()) {
      entry.bind(5, t.error);
    } else {
      RowsLayout* layout = layoutFor(db, state, t, made, error);
      if (!layout) return entry.reset(), false;
      auto last = state->stored.find(t.name);
      const bool same = last != state->stored.end() && last->second.columns == t.columns && last->second.rows == t.rows;
      if (!same && !storeRows(db, state, *layout, t, *id, error)) return entry.reset(), false;
      const int64_t from = same ? last->second.snapshot : *id;
      entry.bind(3, from);
      if (!same) (*changes)[t.name] = StoredRows{from, t.columns, t.rows};
    }
    const int rc = entry.step();
    entry.reset();
    if (rc != SQLITE_DONE) return *error = db.message(), false;
  }
  if (!trackEpisodes(db, snap, *id, settings.everySeconds, error)) return false;
  return prune(db, *state, *id, snap.takenMs, snap.takenMs - settings.keepSeconds * 1000, textsPruned, error);
}

}  // namespace

bool loadState(Db& db, WriterState* state, std::string* error) {
  for (const std::string& name : recordedTables()) {
    RowsLayout layout = readLayout(db, name);
    if (layout.columns.empty()) continue;
    const int64_t from = db.scalar("SELECT ROWSFROM FROM SNAPSHOT_TABLES WHERE TABLENAME = " + quoted(name) +
                                       " AND ROWSFROM IS NOT NULL ORDER BY SNAPSHOT DESC LIMIT 1",
                                   0);
    if (from != 0) {
      StoredRows stored{from, layout.columns, {}};
      Statement rows = db.prepare("SELECT " + decodedColumns(layout) + " FROM " + quotedName(rowsTable(name)) +
                                      " r WHERE STORED = ? ORDER BY SEQ",
                                  error);
      if (!rows) return false;
      rows.bind(1, from);
      while (rows.step() == SQLITE_ROW) {
        Row row;
        for (int i = 0; i < rows.columns(); ++i) row.push_back(rows.cell(i));
        stored.rows.push_back(std::move(row));
      }
      state->stored[name] = std::move(stored);
    }
    state->layouts[name] = std::move(layout);
  }
  return true;
}

bool writeSnapshot(HistoryFile& file, const Snapshot& snap, const WriteSettings& settings, WriterState* state,
                   int64_t* id, std::string* error) {
  Db& db = file.db();
  std::string err;
  if (!db.exec(db.beginWrite(), error)) return false;
  StoredCache changes;
  std::set<std::string> made;
  bool textsPruned = false;
  if (writeAll(file, snap, settings, state, &changes, &made, &textsPruned, id, error) && db.exec("COMMIT", error)) {
    for (auto& [name, stored] : changes) state->stored[name] = std::move(stored);
    state->texts.commit();
    if (textsPruned) state->texts.clear();
    return true;
  }
  db.exec("ROLLBACK", &err);
  // What the transaction made is gone with it: found again next time.
  for (const std::string& name : made) state->layouts.erase(name);
  state->texts.rollback();
  return false;
}

}  // namespace hub::history
