// sql_rows.cpp - stepping a statement into text.
#include "support/sql_rows.h"

#include <sqlite3.h>

namespace test_support {

std::string rowsText(sqlite3* db, const std::string& sql) {
  std::string out;
  sqlite3_stmt* s = nullptr;
  int rc = sqlite3_prepare_v2(db, sql.c_str(), -1, &s, nullptr);
  if (rc == SQLITE_OK) {
    // `rc` leaves the loop as SQLITE_DONE or as the step's error; a failed prepare skips the loop
    // and meets the same check below.
    while ((rc = sqlite3_step(s)) == SQLITE_ROW) {
      for (int i = 0; i < sqlite3_column_count(s); ++i) {
        const unsigned char* t = sqlite3_column_text(s, i);
        if (i > 0) out += '|';
        out += t ? reinterpret_cast<const char*>(t) : "NULL";
      }
      out += '\n';
    }
  }
  // The message is fetched before the finalize, while the connection's last error is still this
  // statement's.
  if (rc != SQLITE_DONE)
    out +=
        std::string("error: ") + sqlite3_errmsg(db) + " (code " + std::to_string(sqlite3_extended_errcode(db)) + ")\n";
  sqlite3_finalize(s);
  return out;
}

}  // namespace test_support
