// bind.h - a translation's parameters bound to its prepared SQLite statement.
#pragma once

#include <sqlite3.h>

#include <string>
#include <vector>

#include "dialect.h"

namespace hub::dialect {

// Binds the AT node (?1, when given) and the bound literals (?2, ...) to
// `stmt`, a statement prepared from an SQLite translation.  SQLite's status:
// SQLITE_OK, or the first failure.  With `copy` false the texts are not
// copied: they must then outlive the statement's run.
int bindParameters(sqlite3_stmt* stmt, const std::string* atNode, const std::vector<BoundValue>* bound,
                   bool copy = true);

// The same for the translation `stmt` was prepared from.
int bindTranslation(sqlite3_stmt* stmt, const Translation& tr);

}  // namespace hub::dialect
