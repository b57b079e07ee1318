// bind.h - a translation's parameters bound to its prepared statement.
#pragma once

#include <sqlite3.h>

#include "dialect.h"

namespace hub::dialect {

// Binds the AT node (?1, when the statement has one) and the bound literals
// (?2, ...) of `tr` to `stmt`, a statement prepared from tr.sqlite.  SQLite's
// status: SQLITE_OK, or the first failure.
int bindTranslation(sqlite3_stmt* stmt, const Translation& tr);

}  // namespace hub::dialect
