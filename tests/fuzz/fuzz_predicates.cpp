// fuzz_predicates.cpp - MENTRENQ queries with random index predicates.
//
// The input is decoded into a WHERE clause on MENTRENQ over the demo hub:
// terms on random columns with random operators (=, <>, <, <=, >, >=, LIKE,
// IN, IS NULL) and values (the hub's own names, their prefixes and
// extensions, NUL bytes, blobs, integers, NULL), joined by AND with at most
// one OR between two groups.  The values are bound as parameters, so a NUL
// byte reaches the table as part of the value.
//
// A query the view cannot answer fails with a message.  A query that
// succeeds must give exactly the rows that the same WHERE clause selects
// from a plain table holding everything MENTRENQ can answer (the report
// rows and the detail rows of every resource, with the view table's own
// column types), where a report row answers only a group of terms that asks
// for REPORT by equality: the two forms of the view, joined by OR as SQL
// joins any two conditions.  So a row of another value (a value cut at a
// NUL byte or at its column's width), a row lost or a row twice is caught.
#include <sqlite3.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "hub/server/server.h"
#include "hub/trc.h"

namespace {

struct Column {
  std::string name, type, collation;
};

const char* const kNames[] = {
    "SYSDSN",
    "SYSIGGV2",
    "SPFEDIT",
    "SYSZVVDS",
    "PROD.PAYROLL.MASTER",
    "CATALOG.SHARED.UCAT",
    "SYS1.VVDS.VGLO002",
    "PROD.GL.MONTHEND.INPUT",
    "PROD.BILLING.DAILY.G0412V00",
    "CATALOG.PLEXA.UCAT01",
    "SYS1.PROCLIB(NIGHTLY)",
    "PLEXMIM",
    "PLEXA",
    "YES",
    "NO",
    "SYSC",
    "SYSD",
    "SYSE",
    "MIMGR1",
    "PAYRPT1",
    "",
    " ",
    "%",
    "_",
    "SYSDSN%",
};

struct Value {
  enum Kind { Text, Blob, Integer, Null } kind = Text;
  std::string bytes;
  int64_t integer = 0;
};

struct Term {
  std::string sql;            // "MAJORNAME = ?3"
  std::vector<Value> values;  // bound in order
};

class Reader {
 public:
  Reader(const uint8_t* d, size_t n) : d_(d), n_(n) {}
  uint8_t byte() { return i_ < n_ ? d_[i_++] : 0; }
  bool done() const { return i_ >= n_; }
  Value value() {
    Value v;
    uint8_t k = byte();
    switch (k % 8) {
      case 0:
        v.kind = Value::Integer;
        v.integer = static_cast<int8_t>(byte());
        return v;
      case 1:
        v.kind = Value::Null;
        return v;
      default:
        break;
    }
    std::string s = kNames[byte() % (sizeof kNames / sizeof kNames[0])];
    switch (k % 8) {
      case 2:
        s.resize(byte() % (s.size() + 1));
        break;  // a prefix
      case 3:
        s += std::string(1, '\0') + "JUNK";
        break;
      case 4:
        s += std::string(byte() % 4, ' ');
        break;
      case 5:
        s += static_cast<char>(byte());
        break;
      case 6: {
        size_t n = byte() % 12;
        for (size_t j = 0; j < n; ++j) s += static_cast<char>(byte());
        break;
      }
      default:
        break;
    }
    v.kind = (k & 0x80) ? Value::Blob : Value::Text;
    v.bytes = s;
    return v;
  }

 private:
  const uint8_t* d_;
  size_t n_, i_ = 0;
};

struct Fixture {
  sqlite3* db = nullptr;
  std::vector<Column> columns;

  Fixture() {
    trc_set_output("/dev/null");
    sqlite3_open(":memory:", &db);
    if (sqlite3_exec(db, hub::server::hubSchemaText(), nullptr, nullptr, nullptr) != SQLITE_OK) fail("schema");
    std::string script = readFile(DEMO_HUB);
    if (sqlite3_exec(db, script.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK) fail(sqlite3_errmsg(db));
    hub::server::Options o;
    o.viewsDir = HUB_BIN_DIR;
    o.log = &discarded();
    std::string err;
    auto server = hub::server::Server::attach(db, o, &err);
    if (!server || hub::server::registerViewTables(db, server.release(), true) != SQLITE_OK) fail(err.c_str());
    // The view table's declared column types.  (Its columns declare no
    // collation: were one declared, the table below would need it too.)
    sqlite3_stmt* info = nullptr;
    sqlite3_prepare_v2(db, "SELECT name, type FROM pragma_table_info('MENTRENQ')", -1, &info, nullptr);
    while (sqlite3_step(info) == SQLITE_ROW) columns.push_back({text(info, 0), text(info, 1), "BINARY"});
    sqlite3_finalize(info);
    if (columns.size() != hub::server::findTable("MENTRENQ")->columns.size()) fail("the columns of MENTRENQ");
    // Everything MENTRENQ answers, in a plain table declared as the view's.
    std::string ddl = "CREATE TEMP TABLE everything(";
    for (size_t i = 0; i < columns.size(); ++i)
      ddl += (i ? ", " : "") + columns[i].name + " " + columns[i].type + " COLLATE " + columns[i].collation;
    exec(ddl + ")");
    exec("INSERT INTO everything SELECT * FROM MENTRENQ WHERE REPORT = 'YES'");
    sqlite3_stmt* s = nullptr;
    sqlite3_prepare_v2(db, "SELECT MAJORNAME, MINORNAME, ENQPLEX FROM everything", -1, &s, nullptr);
    std::vector<std::vector<std::string>> resources;
    while (sqlite3_step(s) == SQLITE_ROW) resources.push_back({text(s, 0), text(s, 1), text(s, 2)});
    sqlite3_finalize(s);
    for (const auto& r : resources) {
      sqlite3_prepare_v2(db,
                         "INSERT INTO everything SELECT * FROM MENTRENQ WHERE MAJORNAME = ?1 AND MINORNAME = ?2 "
                         "AND ENQPLEX = ?3",
                         -1, &s, nullptr);
      for (int i = 0; i < 3; ++i) sqlite3_bind_text(s, i + 1, r[static_cast<size_t>(i)].c_str(), -1, SQLITE_TRANSIENT);
      if (sqlite3_step(s) != SQLITE_DONE) fail(sqlite3_errmsg(db));
      sqlite3_finalize(s);
    }
  }

  static std::ostringstream& discarded() {
    static std::ostringstream s;
    s.str("");
    return s;
  }
  static std::string text(sqlite3_stmt* s, int i) {
    const unsigned char* t = sqlite3_column_text(s, i);
    return t ? reinterpret_cast<const char*>(t) : "";
  }
  static std::string readFile(const char* path) {
    FILE* f = std::fopen(path, "rb");
    if (!f) fail(path);
    std::string s;
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) s.append(buf, n);
    std::fclose(f);
    return s;
  }
  void exec(const std::string& sql) {
    char* err = nullptr;
    if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &err) != SQLITE_OK) fail(err ? err : sql.c_str());
  }
  [[noreturn]] static void fail(const char* what) {
    std::fprintf(stderr, "fuzz_predicates: set-up: %s\n", what);
    std::abort();
  }
};

// Every row of `sql` on `table` with the values bound, each row as one text
// (type and bytes of every column), sorted; false when the statement fails.
bool rowsOf(sqlite3* db, const std::string& sql, const std::vector<Value>& values, std::vector<std::string>* out,
            std::string* error) {
  sqlite3_stmt* s = nullptr;
  if (sqlite3_prepare_v2(db, sql.c_str(), -1, &s, nullptr) != SQLITE_OK) {
    *error = sqlite3_errmsg(db);
    return false;
  }
  for (size_t i = 0; i < values.size(); ++i) {
    const Value& v = values[i];
    int p = static_cast<int>(i) + 1;
    switch (v.kind) {
      case Value::Text:
        sqlite3_bind_text(s, p, v.bytes.data(), static_cast<int>(v.bytes.size()), SQLITE_TRANSIENT);
        break;
      case Value::Blob:
        sqlite3_bind_blob(s, p, v.bytes.data(), static_cast<int>(v.bytes.size()), SQLITE_TRANSIENT);
        break;
      case Value::Integer:
        sqlite3_bind_int64(s, p, v.integer);
        break;
      case Value::Null:
        sqlite3_bind_null(s, p);
        break;
    }
  }
  int rc;
  while ((rc = sqlite3_step(s)) == SQLITE_ROW) {
    std::string row;
    for (int c = 0; c < sqlite3_column_count(s); ++c) {
      int type = sqlite3_column_type(s, c);
      row += static_cast<char>('0' + type);
      const void* b = sqlite3_column_blob(s, c);
      row.append(static_cast<const char*>(b ? b : ""), static_cast<size_t>(sqlite3_column_bytes(s, c)));
      row += '\x1f';
    }
    out->push_back(row);
  }
  if (rc != SQLITE_DONE) *error = sqlite3_errmsg(db);
  sqlite3_finalize(s);
  std::sort(out->begin(), out->end());
  return rc == SQLITE_DONE;
}

std::string shown(const std::vector<Value>& values) {
  std::string s;
  for (const Value& v : values) {
    s += " [";
    if (v.kind == Value::Integer)
      s += std::to_string(v.integer);
    else if (v.kind == Value::Null)
      s += "NULL";
    else {
      s += v.kind == Value::Blob ? "x'" : "'";
      for (char c : v.bytes) {
        char buf[8];
        if (c >= 32 && c < 127)
          s += c;
        else
          std::snprintf(buf, sizeof buf, "\\x%02x", static_cast<unsigned char>(c)), s += buf;
      }
      s += "'";
    }
    s += "]";
  }
  return s;
}

// Whether `v`, compared with index column `column`, means something else to
// the view than to the model: the view compares its index columns as
// blank-padded fields of their width (the value cut there, trailing blanks
// padding; e2e enqmerge/index-detail-cut-padded-quoted), plain SQL does not.
bool paddingMatters(const std::string& column, const Value& v) {
  // A NUL byte is refused by the view whatever the width: still checked.
  if ((v.kind != Value::Text && v.kind != Value::Blob) || v.bytes.find('\0') != std::string::npos) return false;
  for (const auto& c : hub::server::findTable("MENTRENQ")->columns)
    if (c.viewAnswers && column == c.name)
      return v.bytes.size() > static_cast<size_t>(c.width) || (!v.bytes.empty() && v.bytes.back() == ' ');
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Fixture fx;
  static const char* const ops[] = {"=", "<>", "<", "<=", ">", ">=", "LIKE", "IN", "IS NULL", "="};
  constexpr size_t kOps = sizeof ops / sizeof ops[0];
  Reader in(data, size);
  int terms = 1 + in.byte() % 6;
  int orAt = in.byte() % 8;  // an OR before this term, when inside the range
  // The query's WHERE clause, and the model's: a report row is answered
  // only to a group of terms that asks for REPORT by equality; the detail
  // rows to any group they satisfy.
  std::string where, model;
  std::vector<Value> values;
  bool asksReport = false;
  auto closeGroup = [&](const std::string& group) {
    where += group + ")";
    model += group + (asksReport ? ")" : ") AND REPORT IS NOT 'YES')");
    asksReport = false;
  };
  std::string group;
  for (int t = 0; t < terms; ++t) {
    // The four index columns most of the time, any column sometimes.
    uint8_t c = in.byte();
    const Column& col =
        c & 0x80 ? fx.columns[c % fx.columns.size()] : fx.columns[std::array<size_t, 4>{0, 1, 15, 12}[c % 4]];
    const char* op = ops[in.byte() % kOps];
    std::string term = col.name + " " + op;
    const size_t firstValueOfTerm = values.size();
    if (std::string(op) == "IN") {
      term += " (";
      int n = 1 + in.byte() % 3;
      for (int k = 0; k < n; ++k) {
        values.push_back(in.value());
        term += (k ? ", ?" : "?") + std::to_string(values.size());
      }
      term += ")";
    } else if (std::string(op) != "IS NULL") {
      values.push_back(in.value());
      term += " ?" + std::to_string(values.size());
    }
    // Such a value answers as the view's fields say; the model cannot say it.
    for (size_t k = values.size(); k-- > 0 && k >= firstValueOfTerm;)
      if (paddingMatters(col.name, values[k])) return 0;
    if (t == orAt && t > 0) {
      closeGroup(group);
      where += " OR ";
      model += " OR ";
      group.clear();
    }
    if (group.empty()) {
      where += "(";
      model += "((";
    }
    group += (group.empty() ? "" : " AND ") + term;
    if (col.name == "REPORT" && (std::string(op) == "=" || std::string(op) == "IN")) asksReport = true;
  }
  closeGroup(group);

  std::string query = "SELECT * FROM MENTRENQ WHERE " + where;
  std::vector<std::string> got, want;
  std::string err;
  if (!rowsOf(fx.db, query, values, &got, &err)) {
    if (err.empty()) {
      std::fprintf(stderr, "fuzz_predicates: failed without a message: %s%s\n", query.c_str(), shown(values).c_str());
      std::abort();
    }
    return 0;
  }
  std::string wantErr;
  if (!rowsOf(fx.db, "SELECT * FROM everything WHERE " + model, values, &want, &wantErr)) return 0;
  if (got != want) {
    std::fprintf(stderr,
                 "fuzz_predicates: %zu rows where the same WHERE clause selects %zu of everything "
                 "MENTRENQ answers\n  %s\n  values:%s\n",
                 got.size(), want.size(), query.c_str(), shown(values).c_str());
    std::abort();
  }
  return 0;
}
