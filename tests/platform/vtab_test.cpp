// The view tables in SQL: predicates handed to the view, SQLite's re-check of
// every constraint the view does not answer for, value decoding, failures.
#include <algorithm>
#include <cstring>

#include "support.h"

namespace platform_test {
namespace {

struct Rows {
  std::vector<std::vector<std::string>> rows;
  std::string error;
};

Rows query(Server& s, const std::string& sql) {
  Rows out;
  char* err = nullptr;
  sqlite3_exec(
      s.db(), sql.c_str(),
      [](void* p, int n, char** values, char**) {
        std::vector<std::string> row;
        for (int i = 0; i < n; ++i) row.push_back(values[i] ? values[i] : "NULL");
        static_cast<Rows*>(p)->rows.push_back(row);
        return 0;
      },
      &out, &err);
  if (err) out.error = err;
  sqlite3_free(err);
  return out;
}

// A view that records the predicates it gets and emits the given rows.
struct RecordingView {
  std::vector<std::string> predicates;
  std::vector<std::vector<unsigned char>> rows;
  size_t next = 0;
  int32_t failWith = 0;
  int runs = 0;

  void install() {
    auto& v = linkedView();
    v.create = [this](uint32_t id, HostObject* req) {
      next = 0;
      ++runs;
      predicates.clear();
      HostPredicate p;
      while (host_get_parm(id, req, &p) == 0)
        predicates.push_back(std::to_string(*p.op) + " " + p.column + " " + p.value);
      return failWith;
    };
    v.process = [this](uint32_t id, HostObject* req) {
      if (next == rows.size()) return 62;
      host_emit_row(id, req, rows[next++].data());
      return 0;
    };
  }
};

std::vector<unsigned char> xcfRow(const char* plx, int32_t probct) {
  std::vector<unsigned char> row(88, ' ');
  std::memcpy(row.data(), plx, std::strlen(plx));
  std::memset(row.data() + 48, 0, 8);
  std::memcpy(row.data() + 52, &probct, 4);
  return row;
}

// A summary view returns the same rows whatever it is asked: it gets no
// predicates, runs once per statement (also for an IN list, or as the inner
// table of a join) and SQLite checks every constraint.
TEST(ViewTables, SummaryTablesRunOncePerStatementAndSqliteFiltersTheRows) {
  struct Case {
    const char* sql;
    size_t rows;  // of the A (probct 1) and B (probct 5) rows
  } cases[] = {
      {"SELECT PLXNAME FROM MPLXXCF WHERE PLXNAME = 'A'", 1},
      {"SELECT PLXNAME FROM MPLXXCF WHERE PLXNAME <> 'A'", 1},
      {"SELECT PLXNAME FROM MPLXXCF WHERE PROBCT >= 5", 1},
      {"SELECT PLXNAME FROM MPLXXCF WHERE PROBCT <= 1", 1},
      {"SELECT PLXNAME FROM MPLXXCF WHERE PROBCT < 5", 1},
      {"SELECT PLXNAME FROM MPLXXCF WHERE PROBCT > 1", 1},
      {"SELECT PLXNAME FROM MPLXXCF WHERE PLXNAME LIKE 'B%'", 1},
      {"SELECT PLXNAME FROM MPLXXCF WHERE PLXNAME IN ('A', 'B', 'C', 'D', 'E', 'F', 'G', 'H', 'I', 'J')", 2},
      {"SELECT a.PLXNAME FROM MPLXXCF a JOIN MPLXXCF b ON b.PROBCT > a.PROBCT", 1},
      {"SELECT PLXNAME FROM MPLXXCF WHERE PLXNAME = 'A' OR PROBCT = 5", 2},
  };
  TempDir dir;
  auto server = openServer(dir);
  RecordingView view;
  view.rows = {xcfRow("A", 1), xcfRow("B", 5)};
  view.install();
  for (const Case& c : cases) {
    view.runs = 0;
    Rows r = query(*server, c.sql);
    EXPECT_EQ(r.error, "") << c.sql;
    EXPECT_EQ(r.rows.size(), c.rows) << c.sql;
    EXPECT_TRUE(view.predicates.empty()) << c.sql;
    // Each reference to the table in FROM is one cursor, and runs the view once.
    int refs = std::string(c.sql).find(" JOIN ") != std::string::npos ? 2 : 1;
    EXPECT_EQ(view.runs, refs) << c.sql;
  }
}

// What MENTRENQ's view is handed: the predicates of the form the query
// gives; everything else SQLite checks on the view's rows.
TEST(ViewTables, MentrenqIsHandedThePredicatesOfOneForm) {
  struct Case {
    const char* where;
    std::vector<std::string> handed;
  } cases[] = {
      {"REPORT = 'YES'", {"1 REPORT YES"}},
      {"REPORT = 'YES' AND ENQPLEX = 'PLEXA'", {"1 REPORT YES"}},
      {"REPORT = 'YES' AND MAJORNAME = 'SYSDSN' AND SYSNAME IN ('SYSA', 'SYSB')", {"1 REPORT YES"}},
      {"MAJORNAME = 'M' AND MINORNAME = 'N' AND ENQPLEX = 'E'", {"1 MAJORNAME M", "1 MINORNAME N", "1 ENQPLEX E"}},
      // With the detail form every equality on an index column goes: the
      // view refuses REPORT = 'YES' beside it, as it must.
      {"MAJORNAME = 'M' AND MINORNAME = 'N' AND ENQPLEX = 'E' AND REPORT = 'YES' AND MINORNAME LIKE 'N%'",
       {"1 MAJORNAME M", "1 MINORNAME N", "1 ENQPLEX E", "1 REPORT YES"}},
      // Neither form: every constraint, so that the view says what is missing.
      {"SYSNAME = 'SYSC'", {"1 SYSNAME SYSC"}},
      {"MAJORNAME = 'M' AND MINORNAME = 'N'", {"1 MAJORNAME M", "1 MINORNAME N"}},
      {"MINORNAME LIKE 'N%' AND OWNTASKCT > 1", {"10 MINORNAME N%", "6 OWNTASKCT 1"}},
  };
  TempDir dir;
  auto server = openServer(dir);
  RecordingView view;
  view.install();
  for (const Case& c : cases) {
    view.predicates.clear();
    Rows r = query(*server, std::string("SELECT * FROM MENTRENQ WHERE ") + c.where);
    EXPECT_EQ(r.error, "") << c.where;
    std::vector<std::string> got = view.predicates, want = c.handed;
    std::sort(got.begin(), got.end());
    std::sort(want.begin(), want.end());
    // SQLite may add the range it derives from a LIKE prefix.
    got.erase(std::remove_if(got.begin(), got.end(),
                             [](const std::string& p) { return p.rfind("3 ", 0) == 0 || p.rfind("5 ", 0) == 0; }),
              got.end());
    EXPECT_EQ(got, want) << c.where;
  }
}

// Index values reach the view as NUL-terminated text: one that holds a NUL
// byte, or a blob, would be compared cut short, and is refused; NULL
// compares true with nothing, and the view does not run.
TEST(ViewTables, MentrenqIndexValuesAreComparedWhole) {
  TempDir dir;
  auto server = openServer(dir);
  RecordingView view;
  view.rows = {std::vector<unsigned char>(360, ' ')};
  view.install();
  const std::string detail = " AND MINORNAME = 'N' AND ENQPLEX = 'E'";
  Rows nul = query(*server, "SELECT * FROM MENTRENQ WHERE MAJORNAME = 'SYSDSN' || char(0) || 'JUNK'" + detail);
  EXPECT_EQ(nul.error,
            "MENTRENQ: the value compared with MAJORNAME holds a NUL byte; an index value is compared whole");
  Rows blob = query(*server, "SELECT * FROM MENTRENQ WHERE MAJORNAME = X'53595344534E'" + detail);
  EXPECT_EQ(blob.error, "MENTRENQ: the value compared with MAJORNAME is a blob; give its index predicates as text");
  view.runs = 0;
  Rows null = query(*server, "SELECT * FROM MENTRENQ WHERE MAJORNAME = NULL" + detail);
  EXPECT_EQ(null.error, "");
  EXPECT_TRUE(null.rows.empty());
  EXPECT_EQ(view.runs, 0);
}

TEST(ViewTables, MentrenqIndexColumnsAreLeftToTheView) {
  TempDir dir;
  auto server = openServer(dir);
  RecordingView view;
  std::vector<unsigned char> row(360, ' ');
  std::memcpy(row.data(), "SYSDSN", 6);
  std::memset(row.data() + 263, 0, 1);
  std::memset(row.data() + 264, 0, 12);
  row[300] = 0xFF;  // SWAPPED, signed
  row[301] = 0x02;
  uint16_t asid = 0x8001;
  std::memcpy(row.data() + 302, &asid, 2);
  std::memset(row.data() + 304, 0, 4);
  std::memcpy(row.data() + 351, "PLEXA", 5);
  row[359] = 0x80;  // a true owner
  view.rows = {row};
  view.install();
  // The view's rows carry blank REPORT and another MINORNAME; they come back
  // all the same, since the view answers for its index columns.
  Rows r = query(*server,
                 "SELECT MAJORNAME, MINORNAME, SWAPPED, ASID, ENQPLEX, TRUEOWNER, REPORT FROM MENTRENQ "
                 "WHERE MAJORNAME = 'SYSDSN' AND MINORNAME = 'X''Y' AND ENQPLEX = 'PLEXA' AND PLXNAME = ''");
  ASSERT_EQ(r.error, "");
  EXPECT_EQ(view.predicates, (std::vector<std::string>{"1 MAJORNAME SYSDSN", "1 MINORNAME X'Y", "1 ENQPLEX PLEXA"}));
  ASSERT_EQ(r.rows.size(), 1u);
  EXPECT_EQ(r.rows[0], (std::vector<std::string>{"SYSDSN", "", "-1", "32769", "PLEXA", "128", ""}));
}

TEST(ViewTables, ViewFailureNamesTableAndCode) {
  TempDir dir;
  auto server = openServer(dir);
  for (int32_t code : {60, 64, 71}) {
    RecordingView view;
    view.failWith = code;
    view.install();
    EXPECT_EQ(query(*server, "SELECT * FROM MPLXXCF").error, "MPLXXCF: view PLEXXCFV returned " + std::to_string(code));
  }
}

TEST(ViewTables, EveryCatalogTableIsListedWithItsRowLayout) {
  TempDir dir;
  auto server = openServer(dir);
  for (const auto& t : hub::server::catalog()) {
    Rows r = query(*server, std::string("SELECT name FROM pragma_table_info('") + t.name + "')");
    ASSERT_EQ(r.rows.size(), t.columns.size()) << t.name;
    int end = 0;
    for (const auto& c : t.columns) {
      EXPECT_GE(c.offset, end) << t.name << "." << c.name;  // no overlap
      end = c.offset + c.width;
    }
    EXPECT_LE(end, t.rowSize) << t.name;
  }
  EXPECT_EQ(hub::server::findTable("mentrenq")->rowSize, 360);
  EXPECT_EQ(hub::server::findTable("MPLXWLM")->columns.back().offset, 90);
}

}  // namespace
}  // namespace platform_test
