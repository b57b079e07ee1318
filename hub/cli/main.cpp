// hubsql - runs SQL on a monitoring hub and on the views' output tables.
//
//   hubsql --hub hub.sql 'SELECT NODE, THRUNODE FROM INODESTS'
//   hubsql --format json "SELECT * FROM MENTRENQ WHERE REPORT = 'YES'"
//   hubsql --list
//
// Without SQL it prints every summary view table and the MENTRENQ report.
// Exit status: 0 every statement succeeded, 1 one failed, 2 bad usage.
#include <CLI/CLI.hpp>
#include <nlohmann/json.hpp>

#include <cstdio>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "hub/server/server.h"
#include "messages.h"
#include "hub/trc.h"

#if defined(_WIN32)
#include <fcntl.h>
#include <io.h>
#endif

namespace {

using hub::server::QueryReport;
using hub::server::Server;

enum class Format { Table, Csv, Json, Hex };

struct Cell {
  int type = SQLITE_NULL;
  int64_t integer = 0;
  double real = 0;
  std::string text;  // text, or the value as SQLite writes it
};

struct Result {
  std::vector<std::string> columns;
  std::vector<std::vector<Cell>> rows;
};

std::string rtrim(std::string s) {
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

std::string shown(const Cell& c) { return c.type == SQLITE_NULL ? "" : c.text; }

// "(1 row)", "(N rows)".
std::string rowCount(size_t n) { return "(" + std::to_string(n) + (n == 1 ? " row)" : " rows)"); }

// Columns two blanks apart; a column whose values are all numbers is
// aligned to the right, every other to the left; no line ends in blanks.
void printTable(const Result& r, std::ostream& out) {
  size_t n = r.columns.size();
  std::vector<size_t> width(n);
  std::vector<bool> numeric(n, !r.rows.empty());
  for (size_t i = 0; i < n; ++i) width[i] = r.columns[i].size();
  for (const auto& row : r.rows)
    for (size_t i = 0; i < n; ++i) {
      width[i] = std::max(width[i], shown(row[i]).size());
      if (row[i].type != SQLITE_INTEGER && row[i].type != SQLITE_FLOAT && row[i].type != SQLITE_NULL)
        numeric[i] = false;
    }
  auto line = [&](auto cellText, bool alignNumbers) {
    std::string s;
    for (size_t i = 0; i < n; ++i) {
      std::string t = cellText(i);
      std::string pad(width[i] - t.size(), ' ');
      s += alignNumbers && numeric[i] ? pad + t : t + pad;
      if (i + 1 < n) s += "  ";
    }
    out << rtrim(s) << '\n';
  };
  line([&](size_t i) { return r.columns[i]; }, true);
  line([&](size_t i) { return std::string(width[i], '-'); }, false);
  for (const auto& row : r.rows) line([&](size_t i) { return shown(row[i]); }, true);
  out << rowCount(r.rows.size()) << '\n';
}

std::string csvField(const std::string& s) {
  if (s.find_first_of(",\"\r\n") == std::string::npos) return s;
  std::string q = "\"";
  for (char c : s) q += c == '"' ? std::string("\"\"") : std::string(1, c);
  return q + "\"";
}

void printCsv(const Result& r, std::ostream& out) {
  for (size_t i = 0; i < r.columns.size(); ++i) out << (i ? "," : "") << csvField(r.columns[i]);
  out << '\n';
  for (const auto& row : r.rows) {
    for (size_t i = 0; i < row.size(); ++i) out << (i ? "," : "") << csvField(shown(row[i]));
    out << '\n';
  }
}

// Written member by member rather than through a JSON object, which keeps
// one value per key: a statement may name two columns alike (a view table
// joined with itself), and neither value may be dropped.
void printJson(const Result& r, std::ostream& out) {
  using nlohmann::json;
  auto text = [](const json& j) { return j.dump(-1, ' ', false, json::error_handler_t::replace); };
  std::string s = "[";
  for (size_t k = 0; k < r.rows.size(); ++k) {
    s += k ? ",{" : "{";
    const auto& row = r.rows[k];
    for (size_t i = 0; i < row.size(); ++i) {
      const Cell& c = row[i];
      json value;
      switch (c.type) {
        case SQLITE_INTEGER: value = c.integer; break;
        case SQLITE_FLOAT: value = c.real; break;
        case SQLITE_NULL: value = nullptr; break;
        default: value = c.text; break;
      }
      if (i) s += ",";
      s += text(json(r.columns[i])) + ":" + text(value);
    }
    s += "}";
  }
  out << s << "]\n";
}

void printHex(const std::vector<QueryReport>& reports, std::ostream& out) {
  static const char digits[] = "0123456789ABCDEF";
  for (const QueryReport& r : reports)
    for (const auto& row : r.rows) {
      std::string s;
      s.reserve(row.size() * 2);
      for (unsigned char b : row) {
        s += digits[b >> 4];
        s += digits[b & 15];
      }
      out << s << '\n';
    }
}

// The hub used without --hub: the full demo when the tree has it, else the
// first small one; looked for in the source tree and beside the program.
std::string defaultHub() {
  namespace fs = std::filesystem;
  std::vector<fs::path> places = {fs::path(HUB_SOURCE_DIR) / "examples", fs::path(hub::server::executableDir()) / "examples",
                                  fs::path(hub::server::executableDir())};
  for (const char* name : {"demo-hub.sql", "first-hub.sql"})
    for (const fs::path& dir : places) {
      std::error_code ec;
      if (fs::exists(dir / name, ec)) return (dir / name).string();
    }
  return (fs::path(HUB_SOURCE_DIR) / "examples" / "first-hub.sql").string();
}

class Runner {
 public:
  Runner(Server& server, Format format, bool leakCheck) : server_(server), format_(format), leakCheck_(leakCheck) {
    server_.onQueryEnd = [this](const QueryReport& r) { onQuery(r); };
  }

  // Runs every statement of `sql`; false when one failed.
  bool run(const std::string& sql) {
    sqlite3* db = server_.db();
    const char* tail = sql.c_str();
    bool ok = true;
    while (*tail) {
      sqlite3_stmt* stmt = nullptr;
      const char* start = tail;
      if (sqlite3_prepare_v2(db, start, -1, &stmt, &tail) != SQLITE_OK) {
        std::cerr << "hubsql: " << sqlite3_errmsg(db) << '\n';
        return false;
      }
      if (!stmt) continue;
      ok = step(stmt) && ok;
      sqlite3_finalize(stmt);
    }
    return ok;
  }

  bool failed() const { return leaked_; }

 private:
  void onQuery(const QueryReport& r) {
    reports_.push_back(r);
    if (!leakCheck_) return;
    if (r.leakedPlans || r.leakedRequests || r.leakedCursors) {
      std::cerr << "hubsql: " << r.unit << " left " << r.leakedPlans << " plans, " << r.leakedRequests
                << " requests, " << r.leakedCursors << " cursors alive\n";
      leaked_ = true;
    }
    if (r.leakedPaths) {
      std::cerr << "hubsql: " << r.unit << " left " << r.leakedPaths << " SQL paths alive\n";
      leaked_ = true;
    }
  }

  bool step(sqlite3_stmt* stmt) {
    reports_.clear();
    Result r;
    int n = sqlite3_column_count(stmt);
    for (int i = 0; i < n; ++i) r.columns.push_back(sqlite3_column_name(stmt, i));
    int rc;
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
      std::vector<Cell> row(static_cast<size_t>(n));
      for (int i = 0; i < n; ++i) {
        Cell& c = row[static_cast<size_t>(i)];
        c.type = sqlite3_column_type(stmt, i);
        if (c.type == SQLITE_INTEGER) c.integer = sqlite3_column_int64(stmt, i);
        if (c.type == SQLITE_FLOAT) c.real = sqlite3_column_double(stmt, i);
        if (c.type != SQLITE_NULL) {
          const unsigned char* t = sqlite3_column_text(stmt, i);
          c.text = rtrim(t ? reinterpret_cast<const char*>(t) : "");
        }
      }
      r.rows.push_back(std::move(row));
    }
    if (rc != SQLITE_DONE) {
      // A failed view query is explained from its report; anything else is
      // SQLite's own message.
      const QueryReport* failed = nullptr;
      for (const QueryReport& q : reports_)
        if (q.failed()) failed = &q;
      std::cerr << "hubsql: " << (failed ? hubsql::viewFailureLine(*failed) : sqlite3_errmsg(server_.db())) << '\n';
      return false;
    }
    if (n == 0) return true;
    if (format_ == Format::Hex) {
      if (reports_.empty()) {
        std::cerr << "hubsql: --format hex shows the rows of view tables; this statement reads none\n";
        return false;
      }
      printHex(reports_, std::cout);
      return true;
    }
    if (printed_ && format_ != Format::Json) std::cout << '\n';
    printed_ = true;
    if (format_ == Format::Table) printTable(r, std::cout);
    if (format_ == Format::Csv) printCsv(r, std::cout);
    if (format_ == Format::Json) printJson(r, std::cout);
    return true;
  }

  Server& server_;
  Format format_;
  bool leakCheck_;
  bool leaked_ = false;
  bool printed_ = false;
  std::vector<QueryReport> reports_;
};

// --list: needs no hub, only the views; served on an empty one.
int listViewTables(const hub::server::Options& options) {
  sqlite3* db = nullptr;
  sqlite3_open(":memory:", &db);
  std::string err;
  std::unique_ptr<Server> server;
  char* sqlErr = nullptr;
  if (sqlite3_exec(db, hub::server::hubSchemaText(), nullptr, nullptr, &sqlErr) == SQLITE_OK)
    server = Server::attach(db, options, &err);
  else
    err = std::string("the hub schema: ") + (sqlErr ? sqlErr : "");
  sqlite3_free(sqlErr);
  if (server) hubsql::printViewTables(*server, std::cout);
  server.reset();
  sqlite3_close(db);
  if (!err.empty()) {
    std::cerr << "hubsql: " << err << '\n';
    return 1;
  }
  std::cout.flush();
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
#if defined(_WIN32)
  _setmode(_fileno(stdout), _O_BINARY);
#endif
  std::string demoHub = defaultHub();
  CLI::App app{hubsql::helpDescription(demoHub)};
  app.footer(hubsql::helpFooter());
  std::string hubFile, formatName = "table", sqlLog, trace, traceFile, views;
  std::vector<std::string> faultTexts, sql;
  int64_t storageLimit = -1, callLimit = 1000000;
  bool leakCheck = false, version = false, list = false;
  app.add_option("--hub", hubFile, "hub: SQLite database file, or .sql script of INSERT statements (default: the demo hub)");
  app.add_option("--format", formatName, "output format")->check(CLI::IsMember({"table", "csv", "json", "hex"}));
  app.add_option("--sql-log", sqlLog, "write every statement the views prepare to FILE (JSON Lines)");
  app.add_option("--trace", trace, "trace setting, e.g. ENQMERGE=flow,detail,error");
  app.add_option("--trace-file", traceFile, "write the trace to FILE instead of standard error");
  app.add_option("--fault", faultTexts, "SERVICE[#N]=STATUS: the Nth call of SERVICE in each view query fails")
      ->allow_extra_args(false);
  app.add_option("--views", views, "folder of the view libraries (default: beside hubsql)");
  app.add_option("--storage-limit", storageLimit, "storage budget of a view query in bytes")->check(CLI::NonNegativeNumber);
  app.add_option("--call-limit", callLimit, "process calls allowed per view query")->check(CLI::PositiveNumber);
  app.add_flag("--leak-check", leakCheck, "report SQL objects and paths a view leaves alive, and fail");
  app.add_flag("--version", version, "print the version");
  app.add_flag("--list", list, "list the view tables, their columns and the deliverable answering each, with its version");
  app.add_option("SQL", sql, "SQL statements (SQLite syntax)");
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    int rc = app.exit(e);
    return rc == 0 ? 0 : 2;
  }
  if (version) {
    std::cout << "hubsql " << HUB_VERSION << '\n';
    return 0;
  }

  hub::server::Options options;
  options.viewsDir = views;
  options.sqlLogPath = sqlLog;
  options.callLimit = callLimit;
  if (storageLimit >= 0) options.storageLimit = storageLimit;
  for (const std::string& text : faultTexts) {
    std::string err;
    auto fault = hub::server::parseFault(text, &err);
    if (!fault) {
      std::cerr << "hubsql: " << err << '\n';
      return 2;
    }
    options.faults.push_back(*fault);
  }
  if (!trace.empty() && trc_configure(trace.c_str()) != 0) {
    std::cerr << "hubsql: bad trace setting '" << trace << "'\n";
    return 2;
  }
  if (!traceFile.empty() && trc_set_output(traceFile.c_str()) != 0) {
    std::cerr << "hubsql: cannot write the trace file " << traceFile << '\n';
    return 2;
  }
  Format format = formatName == "csv" ? Format::Csv : formatName == "json" ? Format::Json
                : formatName == "hex" ? Format::Hex : Format::Table;

  if (list) return listViewTables(options);
  if (hubFile.empty()) hubFile = demoHub;
  std::string err;
  auto server = Server::openHub(hubFile, options, &err);
  if (!server) {
    std::cerr << "hubsql: " << err << '\n';
    return 1;
  }
  if (sql.empty()) {
    for (const auto& t : hub::server::catalog())
      if (std::string(t.name) != "MENTRENQ") sql.push_back(std::string("SELECT * FROM ") + t.name);
    sql.push_back("SELECT * FROM MENTRENQ WHERE REPORT = 'YES'");
  }
  Runner runner(*server, format, leakCheck);
  bool ok = true;
  for (const std::string& s : sql) ok = runner.run(s) && ok;
  std::cout.flush();
  trc_flush();
  return ok && !runner.failed() ? 0 : 1;
}
