// answers.cpp - a statement's answer as text.
#include "answers.h"

#include <algorithm>

namespace hub::bench {

// Rows read before a failing step stay in `rows`, so after false it may hold part of the answer.
bool answerRows(sqlite3* db, const std::string& sql, std::vector<std::string>* rows, std::string* error) {
  rows->clear();
  sqlite3_stmt* s = nullptr;
  if (sqlite3_prepare_v2(db, sql.c_str(), -1, &s, nullptr) != SQLITE_OK) {
    *error = sqlite3_errmsg(db);
    return false;
  }
  const int columns = sqlite3_column_count(s);
  int rc;
  while ((rc = sqlite3_step(s)) == SQLITE_ROW) {
    std::string line;
    for (int i = 0; i < columns; ++i) {
      const unsigned char* t = sqlite3_column_text(s, i);
      std::string v = t ? reinterpret_cast<const char*>(t) : "NULL";
      // For a blank or empty value the search gives npos, and npos + 1 wraps to 0, so everything
      // is erased; "AB  " gives 1 + 1 and keeps "AB".
      v.erase(v.find_last_not_of(' ') + 1);
      line += (i ? "|" : "") + v;
    }
    rows->push_back(std::move(line));
  }
  // Read before the finalize, since a later SQLite call may replace the connection's message.
  if (rc != SQLITE_DONE) *error = sqlite3_errmsg(db);
  sqlite3_finalize(s);
  return rc == SQLITE_DONE;
}

std::string answerDifference(std::vector<std::string> view, std::vector<std::string> baseline, bool ordered) {
  if (!ordered) {
    // Sorts the by-value copies, leaving the caller's rows in order; duplicates still count.
    std::sort(view.begin(), view.end());
    std::sort(baseline.begin(), baseline.end());
  }
  if (view.size() != baseline.size())
    return std::to_string(view.size()) + " rows, the baseline " + std::to_string(baseline.size());
  // The row number reported is a place in the sorted order when `ordered` is false.
  for (size_t i = 0; i < view.size(); ++i)
    if (view[i] != baseline[i])
      return "row " + std::to_string(i + 1) + " '" + view[i] + "', the baseline '" + baseline[i] + "'";
  return "";
}

}  // namespace hub::bench
