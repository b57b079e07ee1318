// hubscript.h - running SQL scripts: the hub schema, and hub scripts under
// the rules of a hub.
#pragma once

#include <sqlite3.h>

#include <functional>
#include <string>

namespace hub::server {

// Runs an SQL script statement by statement with full rights (the hub
// schema); on failure `error` holds "<file>:<line>: <SQLite's message>".
bool runScript(sqlite3* db, const std::string& text, const std::string& file, std::string* error);

// Loads a hub script into `db`, which holds the hub schema and nothing else
// yet.  The script may insert rows into the hub's tables (INSERT ... VALUES,
// INSERT ... SELECT, with WITH clauses, recursive ones included), run
// transactions (BEGIN, COMMIT, ROLLBACK, SAVEPOINT, RELEASE) and hold
// comments; inside those it may read the hub's tables and call any SQL
// function but load_extension.  Anything else (ATTACH, VACUUM, PRAGMA,
// CREATE, DROP, UPDATE, DELETE, a bare query, ...) is refused before it runs.
// A value its column cannot carry (values.h) is refused at its row, and the
// whole load stops once it has taken `timeoutSeconds`, in the middle of a
// statement if need be, or once `interrupted` (asked every 50 ms from
// another thread, when given) returns true.  A transaction the script leaves
// open is committed.  On failure `error` is "<file>:<line>: <why>", naming
// the statement where it helps.
bool loadHubScript(sqlite3* db, const std::string& text, const std::string& file, double timeoutSeconds,
                   std::string* error, const std::function<bool()>& interrupted = {});

}  // namespace hub::server
