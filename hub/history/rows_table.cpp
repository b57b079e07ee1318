// rows_table.cpp - T_ROWS, its view and the texts kept once.
#include "rows_table.h"

namespace hub::history {
namespace {

// Starts a view's text without the CREATE, which the caller puts in front. `schema` goes in as it
// is, so it is empty or brings its own dot; the text ends in a comma, so columns must follow.
std::string viewHead(const std::string& name, const std::string& schema) {
  // Not the live table's own name: in a connection where the history is
  // attached, that one must stay the live table.
  return "VIEW " + schema + quotedName(name + "_SNAP") + " AS SELECT t.SNAPSHOT AS SNAPSHOT, s.TAKEN AS TAKEN, ";
}

// Joining on ROWSFROM instead of the snapshot's own number lets snapshots share rows: if snapshot
// 5 has ROWSFROM 3, the rows with STORED 3 come back under SNAPSHOT 5. A NULL ROWSFROM matches
// nothing, so a failed query gives no rows.
std::string viewTail(const std::string& name) {
  return " FROM SNAPSHOT_TABLES t JOIN SNAPSHOTS s ON s.SNAPSHOT = t.SNAPSHOT JOIN " + quotedName(rowsTable(name)) +
         " r ON r.STORED = t.ROWSFROM WHERE t.TABLENAME = " + quoted(name);
}

// A subquery rather than a join: a NULL id gives a NULL text and the row stays.
std::string decoded(const std::string& column) {
  return "(SELECT TEXT FROM HISTORY_TEXTS WHERE TEXT_ID = r." + quotedName(column) + ")";
}

}  // namespace

std::string rowsTable(const std::string& name) { return name + "_ROWS"; }

bool codesTexts(const Db& db) { return db.dialect() == Db::Dialect::SQLite; }

RowsLayout readLayout(Db& db, const std::string& name) {
  RowsLayout layout;
  const std::vector<std::string> columns = db.columnsOf(rowsTable(name));
  // No such table; the iterator two past the start below would be invalid.
  if (columns.size() < 2) return layout;
  layout.columns.assign(columns.begin() + 2, columns.end());  // after STORED and SEQ
  layout.coded.assign(layout.columns.size(), false);
  if (!codesTexts(db)) return layout;
  std::string err;
  // The foreign key is what marks a coded column, since by type it looks like any other INTEGER
  // column.
  Statement s = db.prepare("SELECT \"from\" FROM pragma_foreign_key_list(?1) WHERE \"table\" = 'HISTORY_TEXTS'", &err);
  if (!s) return layout;
  s.bind(1, rowsTable(name));
  while (s.step() == kRow)
    for (size_t i = 0; i < layout.columns.size(); ++i)
      if (layout.columns[i] == s.text(0)) layout.coded[i] = true;
  return layout;
}

std::string decodedColumns(const RowsLayout& layout) {
  std::string out;
  for (size_t i = 0; i < layout.columns.size(); ++i) {
    const std::string& c = layout.columns[i];
    out += (i ? ", " : "") + (layout.coded[i] ? decoded(c) : "r." + quotedName(c)) + " AS " + quotedName(c);
  }
  return out;
}

std::string snapshotViewText(const std::string& name, const RowsLayout& layout, const std::string& schema) {
  bool coded = false;
  for (bool c : layout.coded) coded = coded || c;
  if (!coded) return plainSnapshotViewText(name, schema);
  return viewHead(name, schema) + "r.STORED AS STORED, r.SEQ AS SEQ, " + decodedColumns(layout) + viewTail(name);
}

std::string plainSnapshotViewText(const std::string& name, const std::string& schema) {
  return viewHead(name, schema) + "r.*" + viewTail(name);
}

bool TextIds::load(Db& db, std::string* error) {
  ids_.clear();
  added_.clear();
  Statement s = db.prepare("SELECT TEXT_ID, TEXT FROM HISTORY_TEXTS", error);
  if (!s) return false;
  int rc;
  while ((rc = s.step()) == kRow) ids_.emplace(s.text(1), s.integer(0));
  if (rc != kDone) return *error = db.message(), false;
  loaded_ = true;
  return true;
}

bool TextIds::idOf(Db& db, const std::string& text, int64_t* id, std::string* error) {
  if (auto it = ids_.find(text); it != ids_.end()) return *id = it->second, true;
  if (!insert_ && !(insert_ = db.prepare("INSERT INTO HISTORY_TEXTS (TEXT) VALUES (?) RETURNING TEXT_ID", error)))
    return false;
  insert_.bind(1, text);
  const bool ok = insert_.step() == kRow;
  // The id is read before the reset, which ends the row that RETURNING gave.
  if (ok) *id = insert_.integer(0);
  insert_.reset();
  if (!ok) return *error = db.message(), false;
  // Remembered at once, so a repeat in the same snapshot finds it here and does not run into the
  // UNIQUE constraint.
  ids_.emplace(text, *id);
  added_.push_back(text);
  return true;
}

// SQLite may hand a rolled-back id to another text: if 41 was undone but stayed in ids_, later
// rows could show the wrong text.
void TextIds::rollback() {
  for (const std::string& t : added_) ids_.erase(t);
  added_.clear();
}

void TextIds::clear() {
  ids_.clear();
  added_.clear();
  loaded_ = false;
}

bool codeRowsTables(Db& db, const std::vector<std::string>& names, std::string* error) {
  for (const std::string& name : names) {
    const std::string table = quotedName(rowsTable(name)), coded = quotedName(rowsTable(name) + "_CODED");
    Statement info = db.prepare("SELECT name, type FROM pragma_table_info(?1) ORDER BY cid", error);
    if (!info) return false;
    info.bind(1, rowsTable(name));
    std::string ddl = "CREATE TABLE " + coded + " (STORED INTEGER NOT NULL, SEQ INTEGER NOT NULL";
    std::string copy = "INSERT INTO " + coded + " SELECT STORED, SEQ", texts;
    RowsLayout layout;
    while (info.step() == kRow) {
      const std::string column = info.text(0), type = info.text(1), q = quotedName(column);
      if (column == "STORED" || column == "SEQ") continue;
      const bool text = type == "TEXT";
      layout.columns.push_back(column);
      layout.coded.push_back(text);
      ddl += ", " + q + (text ? " INTEGER REFERENCES HISTORY_TEXTS" : " " + type);
      // Both sides use the same CAST, so each value finds its text; NULL matches none and stays
      // NULL.
      copy += text ? ", (SELECT TEXT_ID FROM HISTORY_TEXTS WHERE TEXT = CAST(" + q + " AS TEXT))" : ", " + q;
      if (text)
        texts += "INSERT OR IGNORE INTO HISTORY_TEXTS (TEXT) SELECT CAST(" + q + " AS TEXT) FROM " + table + " WHERE " +
                 q + " IS NOT NULL;\n";
    }
    info = Statement();
    if (layout.columns.empty()) continue;  // no such table yet
    // The order matters: texts come first so that the copy finds their ids, the old view goes
    // before the table it reads, and the new view is made once the coded table bears the final
    // name.
    if (!db.exec(texts + ddl + ", PRIMARY KEY (STORED, SEQ)) WITHOUT ROWID;\n" + copy + " FROM " + table +
                     ";\nDROP VIEW IF EXISTS " + quotedName(name + "_SNAP") + ";\nDROP TABLE " + table +
                     ";\nALTER TABLE " + coded + " RENAME TO " + table + ";\nCREATE " +
                     snapshotViewText(name, layout, "") + ";",
                 error))
      return false;
  }
  return true;
}

bool pruneTexts(Db& db, const std::vector<std::string>& names, std::string* error) {
  std::string used;
  for (const std::string& name : names) {
    const RowsLayout layout = readLayout(db, name);
    // NULLs must stay out: one NULL in the list would make NOT IN true for no text, and nothing
    // would be deleted.
    for (size_t i = 0; i < layout.columns.size(); ++i)
      if (layout.coded[i])
        used += std::string(used.empty() ? "" : " UNION ") + "SELECT " + quotedName(layout.columns[i]) + " FROM " +
                quotedName(rowsTable(name)) + " WHERE " + quotedName(layout.columns[i]) + " IS NOT NULL";
  }
  // An empty list means no coded columns, as in a PostgreSQL history, so there is nothing to
  // prune.
  return used.empty() || db.exec("DELETE FROM HISTORY_TEXTS WHERE TEXT_ID NOT IN (" + used + ")", error);
}

}  // namespace hub::history
