// pg_hub.h - a hub in PostgreSQL: its schema, its checks, writing rows into it.
//
// The PostgreSQL twin of hub/schema.sql is made from that file, so the two
// cannot drift apart: the same tables, columns and indexes, names in lower
// case; CHAR(n) as char(n) COLLATE "C" (blank-padded, compared without
// trailing blanks, in byte order: SQLite's COLLATE RTRIM) holding at most n
// bytes as in schema.sql; TINYINT as smallint and SMALLINT as integer, each
// with the range check of schema.sql; and a last column hub_order, the order of insertion, that
// breaks ties as SQLite's rowid does.  Beside them, hub_routes: which
// database answers the statements AT which nodes.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "hub/store/hubdb.h"
#include "hub/store/store.h"

namespace hub::server::pg {

// Whether this build has libpq.
bool available();

// CREATE TABLE IF NOT EXISTS ... for every hub table, its indexes and
// hub_routes.
std::string schemaText();

// The PostgreSQL type of a column declared `type` in hub/schema.sql.
std::string columnType(const std::string& type);

// Checks the columns a PostgreSQL hub has (table and column in lower case,
// type as information_schema's data_type, with "(n)" for character) against
// the hub schema.  `name` starts the message.
bool checkHubColumns(const std::vector<DeclaredColumn>& have, const std::string& name, std::string* error);

// The catalog query whose rows checkHubColumns reads: table, column, type.
extern const char* const kColumnsQuery;
// The routes, in the order they are tried: pattern, target.
extern const char* const kRoutesQuery;

// What opening a PostgreSQL hub reads: the rows of kColumnsQuery and of
// kRoutesQuery, each as a cursor over its answer; null when that statement
// failed (run it on its own for its message).
struct HubAnswers {
  std::unique_ptr<StoreCursor> columns, routes;
};

// Reads both, in the transaction they share, in one round trip on a session
// of the process's pool (connected when it has no connection), which the
// hub's first view query then takes up.  False and `error` (the message a
// view query's statement would give) when the database cannot be reached or
// was lost.
bool readHub(const std::string& conninfo, const PgTimeouts& timeouts, HubAnswers* out, std::string* error);

// Whether a listed target allows the PostgreSQL route target `target`
// (routeTargetAllowed, store.h); a listed connection string gives its
// password to `password`.
bool targetAllowed(const std::string& target, const std::vector<std::string>& allowed, std::string* password);

// Creates the hub schema in the database `conninfo` names (what is there
// already is kept).  With `replace`, the hub's tables are dropped first.
bool initHub(const std::string& conninfo, bool replace, std::string* error);

// A value for a COPY row.
struct Field {
  enum class Kind { Null, Integer, Text } kind = Kind::Null;
  int64_t integer = 0;
  std::string_view text;
};

// Writes rows into a PostgreSQL hub with COPY, in one transaction: rows are
// gathered per table and sent a table's batch at a time, so each table keeps
// the order its rows came in.
class HubWriter {
 public:
  virtual ~HubWriter() = default;
  // Names the columns of a hub table (upper case, as in hub/schema.sql);
  // returns the number to give row().
  virtual int table(const std::string& name, const std::vector<std::string>& columns) = 0;
  // False and `error` once a batch failed; later rows are dropped.
  virtual bool row(int table, std::span<const Field> fields, std::string* error) = 0;
  // Sends what is left and commits.
  virtual bool finish(std::string* error) = 0;
};

// Connects, creates the schema (after dropping the hub's tables with
// `replace`) and begins the transaction.  Null and `error` on failure.
std::unique_ptr<HubWriter> hubWriter(const std::string& conninfo, bool replace, std::string* error);

// Copies every row of the hub tables of the SQLite database `db` into the
// PostgreSQL hub `conninfo`, after creating its schema.
bool copyHub(sqlite3* db, const std::string& conninfo, std::string* error);

}  // namespace hub::server::pg
