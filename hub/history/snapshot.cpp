// snapshot.cpp - reading one snapshot from the hub: every summary table, the
// MENTRENQ report, the detail rows of every reported resource and the
// analysis tables, each by its own column list.
#include "snapshot.h"

#include <chrono>

#include "hub/analysis/analysis.h"
#include "hub/store/values.h"

namespace hub::history {
namespace {

struct Recorded {
  std::string name;  // in the history
  std::string sql;   // on the hub
};

const std::vector<Recorded>& recorded() {
  static const std::vector<Recorded> list = [] {
    std::vector<Recorded> out;
    for (const auto& t : hub::server::catalog())
      if (t.indexSets.empty()) out.push_back({t.name, std::string("SELECT * FROM ") + t.name});
    out.push_back({"MENTRENQ", "SELECT * FROM MENTRENQ WHERE REPORT = 'YES'"});
    out.push_back({"ENQDETAIL",
                   "SELECT d.* FROM MENTRENQ r JOIN MENTRENQ d ON d.MAJORNAME = r.MAJORNAME AND d.MINORNAME = "
                   "r.MINORNAME AND d.ENQPLEX = r.ENQPLEX WHERE r.REPORT = 'YES'"});
    for (const auto& t : hub::server::analysisTables()) out.push_back({t.name, std::string("SELECT * FROM ") + t.name});
    return out;
  }();
  return list;
}

std::string historyType(const char* declared) {
  if (!declared) return "";
  const std::string t = declared;
  return t.find("INT") != std::string::npos ? "INTEGER" : "TEXT";
}

TableRows readTable(sqlite3* db, const Recorded& r) {
  TableRows out;
  out.name = r.name;
  sqlite3_stmt* raw = nullptr;
  if (sqlite3_prepare_v2(db, r.sql.c_str(), -1, &raw, nullptr) != SQLITE_OK) {
    out.error = sqlite3_errmsg(db);
    sqlite3_finalize(raw);
    return out;
  }
  Statement s = Statement::ofSqlite(db, raw);
  for (int i = 0; i < s.columns(); ++i) {
    out.columns.push_back(sqlite3_column_name(raw, i));
    out.types.push_back(historyType(sqlite3_column_decltype(raw, i)));
  }
  int rc;
  while ((rc = s.step()) == SQLITE_ROW) {
    Row row;
    row.reserve(out.columns.size());
    for (int i = 0; i < s.columns(); ++i) {
      Cell c = s.cell(i);
      // CHAR columns come padded: the history keeps the text without them.
      if (auto* t = std::get_if<std::string>(&c)) t->resize(hub::server::withoutTrailingBlanks(*t).size());
      row.push_back(std::move(c));
    }
    out.rows.push_back(std::move(row));
  }
  if (rc != SQLITE_DONE) {
    out.error = sqlite3_errmsg(db);
    out.rows.clear();
  }
  return out;
}

}  // namespace

int TableRows::column(const std::string& wanted) const {
  for (size_t i = 0; i < columns.size(); ++i)
    if (columns[i] == wanted) return static_cast<int>(i);
  return -1;
}

const TableRows* Snapshot::ran(const std::string& name) const {
  for (const TableRows& t : tables)
    if (t.name == name) return t.failed() ? nullptr : &t;
  return nullptr;
}

std::string Snapshot::firstError() const {
  if (!hubError.empty()) return hubError;
  for (const TableRows& t : tables)
    if (t.failed()) return t.name + ": " + t.error;
  return "";
}

std::vector<std::string> recordedTables() {
  std::vector<std::string> names;
  for (const Recorded& r : recorded()) names.push_back(r.name);
  return names;
}

Snapshot takeSnapshot(const std::string& hub, const hub::server::Options& options, int64_t takenMs) {
  Snapshot snap;
  snap.takenMs = takenMs;
  const auto started = std::chrono::steady_clock::now();
  hub::server::Options o = options;
  o.explainedErrors = true;  // a failed table keeps the message hubsql prints
  std::string err;
  auto server = hub::server::Server::openHub(hub, o, &err);
  if (!server) {
    snap.hubError = err;
  } else {
    // One read transaction: a hub file rewritten meanwhile is seen either
    // before or after, never half of each.
    sqlite3_exec(server->db(), "BEGIN", nullptr, nullptr, nullptr);
    for (const Recorded& r : recorded()) snap.tables.push_back(readTable(server->db(), r));
    sqlite3_exec(server->db(), "COMMIT", nullptr, nullptr, nullptr);
  }
  snap.durationMs =
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started).count();
  return snap;
}

}  // namespace hub::history
