// contention.cpp - the merge view's report joined with its detail rows, as
// the analysis reads it.
//
// The report is the outer table: MENTRENQ's planner rules put the detail
// table inner, so the merge view runs once for the report and once per
// resource.  Rowids keep each run's rows in the order the view emitted them.
#include <string>

#include "hub/analysis/analysis.h"

namespace hub::server {

const char* const kReportQuery =
    "SELECT ENQPLEX, MAJORNAME, MINORNAME, OWNTASKCT, WAITTASKCT, MAXWAITTM FROM MENTRENQ WHERE REPORT = 'YES'";

namespace {

const char* const kJoin =
    "SELECT r.rowid, r.ENQPLEX, r.MAJORNAME, r.MINORNAME, d.OWNINGAS, d.WAITINGAS, d.SYSNAME, d.PLXNAME, "
    "d.ASID, d.TYPE, d.WAITTIME, d.TRUEOWNER "
    "FROM MENTRENQ r JOIN MENTRENQ d "
    "ON d.MAJORNAME = r.MAJORNAME AND d.MINORNAME = r.MINORNAME AND d.ENQPLEX = r.ENQPLEX "
    "WHERE r.REPORT = 'YES' ORDER BY r.rowid, d.rowid";

std::string text(sqlite3_stmt* s, int column) {
  const unsigned char* t = sqlite3_column_text(s, column);
  return t ? std::string(reinterpret_cast<const char*>(t), static_cast<size_t>(sqlite3_column_bytes(s, column)))
           : std::string();
}

}  // namespace

bool readContention(sqlite3* db, Contention* out, std::string* error) {
  *out = Contention{};
  sqlite3_stmt* s = nullptr;
  if (sqlite3_prepare_v2(db, kJoin, -1, &s, nullptr) != SQLITE_OK) {
    *error = sqlite3_errmsg(db);
    return false;
  }
  sqlite3_int64 lastReportRow = 0;
  int rc;
  while ((rc = sqlite3_step(s)) == SQLITE_ROW) {
    sqlite3_int64 reportRow = sqlite3_column_int64(s, 0);
    if (out->resources.empty() || reportRow != lastReportRow) {
      EnqResource res;
      res.enqplex = text(s, 1);
      res.major = text(s, 2);
      res.minor = text(s, 3);
      out->resources.push_back(std::move(res));
      lastReportRow = reportRow;
    }
    EnqTaskRow row;
    row.sysname = text(s, 6);
    row.plxname = text(s, 7);
    row.asid = sqlite3_column_int(s, 8);
    row.type = sqlite3_column_int(s, 9);
    row.waittime = sqlite3_column_int64(s, 10);
    row.trueowner = sqlite3_column_int(s, 11);
    row.jobname = text(s, row.holder() ? 4 : 5);
    addContentionRow(out, std::move(row));
  }
  if (rc != SQLITE_DONE) *error = sqlite3_errmsg(db);
  sqlite3_finalize(s);
  return rc == SQLITE_DONE;
}

void addContentionRow(Contention* out, EnqTaskRow row) {
  row.resource = static_cast<int>(out->resources.size()) - 1;
  EnqResource& res = out->resources.back();
  int index = static_cast<int>(out->rows.size());
  if (row.holder()) {
    res.holders.push_back(index);
    if (res.topBlocker < 0 || (row.trueOwner() && !out->rows[static_cast<size_t>(res.topBlocker)].trueOwner()))
      res.topBlocker = index;
  } else {
    res.waiters.push_back(index);
    if (row.waittime > res.longestWait) res.longestWait = row.waittime;
  }
  out->rows.push_back(std::move(row));
}

}  // namespace hub::server
