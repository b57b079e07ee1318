// sql_rows.h - a statement's answer as one string, for comparing answers
// across connections, threads, stores and time.
#pragma once

#include <string>

struct sqlite3;

namespace test_support {

// The rows of `sql` on `db`: columns joined by '|', a line a row, NULL as
// "NULL".  A failure adds "error: MESSAGE (code N)" as the last line, after
// the rows that came before it.
std::string rowsText(sqlite3* db, const std::string& sql);

}  // namespace test_support
