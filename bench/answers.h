// answers.h - a statement's answer as text, to hold a job's baseline to the
// answer of its view.
#pragma once

#include <sqlite3.h>

#include <string>
#include <vector>

namespace hub::bench {

// Every row of `sql` on `db`, its values without trailing blanks joined by
// '|' (NULL as "NULL"); false with SQLite's message in `error`.
bool answerRows(sqlite3* db, const std::string& sql, std::vector<std::string>* rows, std::string* error);

// Where two answers differ ("" when they do not): the row counts, or the
// first row that differs.  Unordered answers are compared sorted.
std::string answerDifference(std::vector<std::string> view, std::vector<std::string> baseline, bool ordered);

}  // namespace hub::bench
