// schema_pages.h - a hub file's table texts, read from its own pages.
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <functional>
#include <string_view>

namespace hub::server {

// A row of the file's schema table: a table's, index's, view's or
// trigger's name, its table, its b-tree's first page (-1: not an integer)
// and its text, in the page being read.
struct SchemaEntry {
  std::string_view type, name, table;
  int64_t rootPage = -1;
  std::string_view sql;
};

// Each row of the schema table of the main database of `db` (a file) in
// turn, to `each` (which may stop the reading with false), the file's
// length in pages set first; read through the connection's own file handle
// inside a read transaction: SQLite itself then has not yet parsed the
// schema, which a statement that names no table never needs.
enum class SchemaPages {
  Read,
  // Not in the plain layout read here (a file in WAL mode, text other than
  // UTF-8, a record that spills onto overflow pages, anything malformed),
  // or `each` stopped the reading: SQLite is to be asked.
  Unread,
  // SQLite cannot read the file now (locked by a writer, not a database):
  // the connection's error says why, as for a statement needing the schema.
  Failed,
};
SchemaPages readSchemaPages(sqlite3* db, const std::function<bool(const SchemaEntry&)>& each, uint32_t* pages);

}  // namespace hub::server
