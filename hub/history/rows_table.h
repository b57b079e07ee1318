// rows_table.h - private to the history: T_ROWS, where the rows of recorded
// table T are stored, and the view T_SNAP that gives them back as recorded.
//
// In an SQLite history the text columns of T_ROWS hold ids of HISTORY_TEXTS
// (declared REFERENCES HISTORY_TEXTS), where each text is kept once: the same
// job, system and resource names come back in every snapshot.  T_SNAP gives
// the texts themselves.  A PostgreSQL history keeps the texts in place.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <unordered_map>
#include <vector>

#include "db.h"

namespace hub::history {

std::string rowsTable(const std::string& name);

// What a T_ROWS holds after STORED and SEQ.
struct RowsLayout {
  std::vector<std::string> columns;  // the live table's, in T_ROWS's order
  std::vector<bool> coded;           // held as ids of HISTORY_TEXTS
  Statement insert;                  // INSERT of STORED, SEQ and `columns`, made when first needed
};

// T_ROWS of `name` as the history has it; no columns when there is none.
RowsLayout readLayout(Db& db, const std::string& name);

// "VIEW schema"T_SNAP" AS ...": every snapshot's rows of T, texts decoded.
std::string snapshotViewText(const std::string& name, const RowsLayout& layout, const std::string& schema);
// The view over a T_ROWS of plain columns (r.*), as a PostgreSQL history has it.
std::string plainSnapshotViewText(const std::string& name, const std::string& schema);
// The columns of `layout` from T_ROWS `r`, texts decoded, for a SELECT list.
std::string decodedColumns(const RowsLayout& layout);

// Whether texts of new T_ROWS columns are kept in HISTORY_TEXTS.
bool codesTexts(const Db& db);

// The ids of HISTORY_TEXTS that this recorder knows.  New texts are added
// within the snapshot's transaction; rollback() forgets them again.
class TextIds {
 public:
  bool load(Db& db, std::string* error);
  // The id of `text`, inserted into HISTORY_TEXTS when it is new.
  bool idOf(Db& db, const std::string& text, int64_t* id, std::string* error);
  void commit() { added_.clear(); }
  void rollback();
  // Forgets every text: the next snapshot loads them again.
  void clear();
  bool loaded() const { return loaded_; }

 private:
  std::unordered_map<std::string, int64_t> ids_;
  std::vector<std::string> added_;
  Statement insert_;
  bool loaded_ = false;
};

// The upgrade of an SQLite history's T_ROWS to ids of HISTORY_TEXTS, keyed
// by (STORED, SEQ) without rowids, inside the upgrade's transaction.
bool codeRowsTables(Db& db, const std::vector<std::string>& names, std::string* error);

// Removes the texts that no T_ROWS refers to any longer.
bool pruneTexts(Db& db, const std::vector<std::string>& names, std::string* error);

}  // namespace hub::history
