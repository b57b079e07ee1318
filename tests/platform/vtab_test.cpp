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

  void install() {
    auto& v = linkedView();
    v.create = [this](uint32_t id, HostObject* req) {
      next = 0;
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

TEST(ViewTables, EveryOperatorReachesTheViewAndSqliteStillChecksSummaryTables) {
  struct Case {
    const char* where;
    const char* predicate;
    size_t rows;  // of the A (probct 1) and B (probct 5) rows
  } cases[] = {
      {"PLXNAME = 'A'", "1 PLXNAME A", 1},  {"PLXNAME <> 'A'", "2 PLXNAME A", 1},
      {"PROBCT >= 5", "3 PROBCT 5", 1},      {"PROBCT <= 1", "4 PROBCT 1", 1},
      {"PROBCT < 5", "5 PROBCT 5", 1},       {"PROBCT > 1", "6 PROBCT 1", 1},
      {"PLXNAME LIKE 'B%'", "10 PLXNAME B%", 1},
  };
  TempDir dir;
  auto server = openServer(dir);
  RecordingView view;
  view.rows = {xcfRow("A", 1), xcfRow("B", 5)};
  view.install();
  for (const Case& c : cases) {
    Rows r = query(*server, std::string("SELECT PLXNAME FROM MPLXXCF WHERE ") + c.where);
    EXPECT_EQ(r.error, "") << c.where;
    // SQLite may add the range it derives from a LIKE prefix; the LIKE itself must be there.
    EXPECT_NE(std::find(view.predicates.begin(), view.predicates.end(), c.predicate), view.predicates.end())
        << c.where;
    if (std::string(c.where).find("LIKE") == std::string::npos) {
      EXPECT_EQ(view.predicates.size(), 1u) << c.where;
    }
    EXPECT_EQ(r.rows.size(), c.rows) << c.where;
  }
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
  EXPECT_EQ(view.predicates,
            (std::vector<std::string>{"1 MAJORNAME SYSDSN", "1 MINORNAME X'Y", "1 ENQPLEX PLEXA", "1 PLXNAME "}));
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
