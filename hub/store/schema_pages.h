// schema_pages.h - a hub file's table texts, read from its own pages.
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <string>
#include <vector>

namespace hub::server {

// A row of the file's schema table: a table's, index's, view's or
// trigger's name, its table, its b-tree's first page (-1: not an integer)
// and its text.
struct SchemaEntry {
  std::string type, name, table;
  int64_t rootPage = -1;
  std::string sql;
};

// The rows of the schema table of the main database of `db` (a file), in
// order, and the file's length in pages, read through the connection's own file handle
// inside a read transaction: SQLite itself then has not yet parsed the
// schema, which a statement that names no table never needs.  False when
// the file is not in the plain layout read here (a file in WAL mode, text
// other than UTF-8, a record that spills onto overflow pages, anything
// malformed) or cannot be read now: SQLite is to be asked then.
bool readSchemaPages(sqlite3* db, std::vector<SchemaEntry>* out, uint32_t* pages);

}  // namespace hub::server
