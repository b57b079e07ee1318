// postgres_test.cpp - the dialect's PostgreSQL translation: the same rows in
// the same order as SQLite's for every statement in the tables below (run on
// both, over the same rows, on PostgreSQL through the hub's store with the
// literals bound), the PostgreSQL text of the constructs that differ, and
// what is refused rather than approximated.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dialect.h"
#include "fixture_rows.h"
#include "hub/store/pg_hub.h"
#include "hub/store/store.h"
#include "pg_support.h"
#include "test_schema.h"
#include "view_statements.h"

namespace hub::dialect::test {
namespace {

using Rows = std::vector<std::string>;

// The PostgreSQL translations need only table and column descriptions, so they share one database
// without rows. It is built on the first call and kept until the program ends, which also lets the
// text tests below run without a server.
const HubDatabase& schemaOnly() {
  static const HubDatabase db;
  return db;
}

// Beyond the shared fixture: NULLs and ties in ORDER BY columns, and names
// whose byte order differs from a dictionary's.
constexpr const char* kMoreRows = R"(
  INSERT INTO MCFSTRCT VALUES
    ('N3', 'PH3', 'A', 'CF1', NULL, 1), ('N3', 'PH3', 'B', 'cf1', 4, NULL), ('N3', 'PH3', 'C', 'CF1 ', NULL, 1),
    ('N3', 'PH3', 'D', 'Cf1', 7, 1), ('N3', 'PH3', 'E', NULL, 4, 2), ('N3', 'PH3', 'F', '_CF', 4, 1);
  INSERT INTO INODESTS VALUES ('A\B', 'G5', '', 'N'), ('ÉTÉ', 'G6', ' ', 'N'), ('EZ', 'G7', '42', 'N');
  INSERT INTO ENQ_RESRC VALUES ('PLEXHUB1:HUB', 4, 'A"B', 'C\D,{E}'), ('PLEXHUB1:HUB', 5, 'NULL', '');
  INSERT INTO ENQ_TASKS (AT_NODE, RIB, STATUS, JOBNAME) VALUES ('PLEXHUB1:HUB', 4, 1, 'JOB4'), ('PLEXHUB1:HUB', 5, 0, 'JOB5');
)";

// Rows of a statement on SQLite, fields without trailing blanks as the views
// get them (padded to the field either way).
Rows trimmed(Rows rows) {
  // The rows arrive with their fields joined by a bar, so blanks have to go before each bar as
  // well as at the end of the row: "PH3 |Y   " becomes "PH3|Y". A value that itself held a bar
  // would be treated as two fields.
  for (std::string& r : rows) {
    std::string out, field;
    size_t start = 0;
    for (;;) {
      size_t bar = r.find('|', start);
      field = r.substr(start, bar == std::string::npos ? std::string::npos : bar - start);
      // For a field that is empty or all blanks find_last_not_of gives npos, and npos + 1 wraps to
      // 0, so the whole field is erased.
      field.erase(field.find_last_not_of(' ') + 1);
      out += field;
      // Leaving before the bar is added keeps the number of fields as it was; an empty last field
      // still has its bar in front of it.
      if (bar == std::string::npos) break;
      out += '|';
      start = bar + 1;
    }
    // The row is replaced only after the scan, since find and substr read the old text up to the
    // last field.
    r = out;
  }
  return rows;
}

class BothTargets : public testing::Test {
 protected:
  void SetUp() override {
    if (pgtest::cluster().empty()) GTEST_SKIP() << "no PostgreSQL cluster (HUB_PG_A)";
    ASSERT_TRUE(pg_.ok());
    pg_.exec(hub::server::pg::schemaText());
    pg_.exec(kFixtureRows);
    pg_.exec(kMoreRows);
    sqlite_.exec(kFixtureRows);
    sqlite_.exec(kMoreRows);
    std::string err;
    store_ = hub::server::postgresStore(pg_.conninfo(), {}, &err);
    ASSERT_TRUE(store_) << err;
  }

  void TearDown() override {
    if (store_) store_->endQuery();
  }

  // The rows of `tr` run by the hub's PostgreSQL store, as
  // pgtest::Database::rows gives them.
  Rows storeRows(hub::server::StoreCursor& cursor, const Translation& tr) {
    Rows out;
    std::string err;
    if (int32_t st = cursor.start(tr.hasAt ? &tr.atNode : nullptr, &err, &tr.bound); st != 0) {
      ADD_FAILURE() << "status " << st << ": " << err;
      return out;
    }
    while (cursor.step(&err) == hub::server::StoreCursor::Step::Row) {
      std::string row;
      for (int i = 0; i < cursor.columnCount(); ++i) {
        const hub::server::HubValue v = cursor.column(i);
        if (i) row += "|";
        if (v.type == hub::server::ValueType::Null)
          row += "NULL";
        else if (v.type == hub::server::ValueType::Integer)
          row += std::to_string(v.integer);
        else
          row += hub::server::withoutTrailingBlanks(v.bytes);
      }
      out.push_back(row);
    }
    cursor.stop();
    return out;
  }

  // The statement's rows on both targets; fails when they differ.
  void same(const std::string& text) {
    SCOPED_TRACE(text);
    Translation lite, pg;
    Rows want = trimmed(sqlite_.query(text, &lite));
    Error err = translate(text, schemaOnly(), &pg, Target::PostgreSQL);
    ASSERT_FALSE(err) << err.message;
    EXPECT_EQ(pg.columns.size(), lite.columns.size());
    std::string why;
    auto cursor = store_->cursor(pg.sql, &why);
    ASSERT_TRUE(cursor) << why;
    // The first run prepares the text in the message that runs it, with the
    // values as literals; the second binds them to the prepared statement.
    EXPECT_EQ(storeRows(*cursor, pg), want) << "first run of " << pg.sql;
    EXPECT_EQ(storeRows(*cursor, pg), want) << "prepared run of " << pg.sql;
  }

  HubDatabase sqlite_;
  pgtest::Database pg_;
  std::unique_ptr<hub::server::Store> store_;
};

TEST_F(BothTargets, EveryViewStatement) {
  for (const ViewCase& c : viewCases()) same(c.text);
  // The same statements AT other nodes: none, several, trailing blanks.
  same(fill(kTopCf, "N3"));
  // No fixture row belongs to this node, so both targets have to give an empty result without an
  // error.
  same(fill(kTopCf, "NOBODY"));
  // The rows are stored as 'PLEXHUB2:HUB' without blanks; the three blanks in the statement must
  // make no difference on either side.
  same(fill(kMxcfsys, "PLEXHUB2:HUB   "));
}

TEST_F(BothTargets, Constructs) {
  // Under N3 the PRBLMUSERS values are A NULL, B 4, C NULL, D 7, E 4, F 4. Ascending order
  // therefore gives A, C, B, E, F, D and descending gives D, B, E, F, A, C: the ties keep
  // insertion order in both directions. In the OR and AND case AND binds tighter, so PH2, which is
  // 'N', drops out and PH1 stays.
  const char* cases[] = {
      // order: NULL first ascending and last descending, ties in insertion order,
      // characters in byte order without trailing blanks
      "SELECT MCFSTRCT.STRUCTNAME FROM RZ4.MCFSTRCT AT (\"N3\") ORDER BY MCFSTRCT.PRBLMUSERS",
      "SELECT MCFSTRCT.STRUCTNAME FROM RZ4.MCFSTRCT AT (\"N3\") ORDER BY MCFSTRCT.PRBLMUSERS DESC",
      "SELECT MCFSTRCT.STRUCTNAME, MCFSTRCT.CFSYSTEM FROM RZ4.MCFSTRCT ORDER BY MCFSTRCT.CFSYSTEM",
      "SELECT MCFSTRCT.STRUCTNAME FROM RZ4.MCFSTRCT ORDER BY MCFSTRCT.CFSYSTEM DESC, MCFSTRCT.TOTALUSERS",
      "SELECT INODESTS.NODE FROM Q9SRV.INODESTS ORDER BY INODESTS.NODE",
      "SELECT * FROM RZ4.MCFSTRCT",
      // comparisons of characters ignore trailing blanks, compare bytes
      "SELECT INODESTS.NODE FROM Q9SRV.INODESTS WHERE INODESTS.NODE = 'PH3'",
      "SELECT INODESTS.NODE FROM Q9SRV.INODESTS WHERE 'PH1   ' = INODESTS.NODE",
      "SELECT INODESTS.NODE FROM Q9SRV.INODESTS WHERE INODESTS.NODE > 'SYSA' AND INODESTS.NODE <> 'sysb'",
      "SELECT INODESTS.NODE FROM Q9SRV.INODESTS WHERE INODESTS.NODE >= 'SYSA' AND INODESTS.NODE < 'SYSB'",
      "SELECT INODESTS.NODE FROM Q9SRV.INODESTS WHERE INODESTS.NODE < 'a'",
      "SELECT MCFSTRCT.STRUCTNAME FROM RZ4.MCFSTRCT WHERE MCFSTRCT.CFSYSTEM = 'CF1'",
      "SELECT INODESTS.NODE FROM Q9SRV.INODESTS WHERE INODESTS.NODE = INODESTS.THRUNODE OR 'a ' = 'a'",
      "SELECT INODESTS.NODE FROM Q9SRV.INODESTS WHERE SUBSTR(INODESTS.AFFINITIES, 1, 3) = '100  '",
      "SELECT INODESTS.NODE FROM Q9SRV.INODESTS WHERE SUBSTR(INODESTS.NODE, 4, 1) = ' '",
      "SELECT INODESTS.NODE FROM Q9SRV.INODESTS WHERE SUBSTR(INODESTS.NODE, 0, 2) = 'P'",
      "SELECT INODESTS.NODE FROM Q9SRV.INODESTS WHERE SUBSTR(INODESTS.NODE, 2, 0) = ''",
      // LIKE: only * is special; trailing blanks are not significant
      "SELECT INODESTS.NODE FROM Q9SRV.INODESTS WHERE INODESTS.NODE LIKE 'A[1]?*'",
      "SELECT INODESTS.NODE FROM Q9SRV.INODESTS WHERE INODESTS.NODE LIKE 'B%_'",
      "SELECT INODESTS.NODE FROM Q9SRV.INODESTS WHERE INODESTS.NODE LIKE 'B%*'",
      "SELECT INODESTS.NODE FROM Q9SRV.INODESTS WHERE INODESTS.NODE LIKE 'PH3   '",
      "SELECT INODESTS.NODE FROM Q9SRV.INODESTS WHERE INODESTS.NODE LIKE '*H*'",
      "SELECT INODESTS.NODE FROM Q9SRV.INODESTS WHERE INODESTS.NODE LIKE 's*'",
      "SELECT MCFSTRCT.STRUCTNAME FROM RZ4.MCFSTRCT WHERE MCFSTRCT.CFSYSTEM LIKE '\\_*'",
      "SELECT MCFSTRCT.STRUCTNAME FROM RZ4.MCFSTRCT WHERE MCFSTRCT.PRBLMUSERS LIKE '*9'",
      "SELECT INODESTS.NODE FROM Q9SRV.INODESTS WHERE SUBSTR(INODESTS.THRUNODE, 1, 4) LIKE 'PLEX'",
      // integers, OR and AND, the option, AT on the hub's own table
      "SELECT MSRVCLS.CLSNAME FROM RZ4.MSRVCLS WHERE MSRVCLS.PERIODNUM = 0X0001 AND MSRVCLS.PERHINDX >= 300",
      "SELECT INODESTS.NODE FROM Q9SRV.INODESTS WHERE INODESTS.NODE = 'PH1' OR INODESTS.NODE = 'PH2' AND "
      "INODESTS.Q9ONLINE = 'Y'",
      "SELECT INODESTS.NODE FROM Q9SRV.INODESTS WHERE INODESTS.Q9ONLINE = 'N' AND SYSTEM.PARMA(\"A\", \"B\", 0)",
      "SELECT INODESTS.NODE FROM Q9SRV.INODESTS AT (\"PLEXHUB1:HUB\") WHERE INODESTS.THRUNODE LIKE 'PLEXHUB*'",
      "SELECT ENQ_RESRC.MAJOR_NAME, ENQ_TASKS.JOBNAME FROM RZ4.ENQ_RESRC, RZ4.ENQ_TASKS AT (\"PLEXHUB1:HUB\") "
      "WHERE ENQ_RESRC.RIB = ENQ_TASKS.RIB ORDER BY ENQ_TASKS.STATUS",
      "SELECT ENQ_RESRC.RIB, ENQ_TASKS.JOBNAME FROM RZ4.ENQ_RESRC, RZ4.ENQ_TASKS WHERE ENQ_RESRC.RIB = ENQ_TASKS.RIB",
  };
  for (const char* text : cases) same(text);
}

// Literals are bound as parameters declared text and cast where the literal
// was: forms whose typing or quoting could differ from a literal in the text.
TEST_F(BothTargets, BoundLiteralForms) {
  const char* cases[] = {
      // padding: blanks after the value, a literal longer than the column, empty
      "SELECT INODESTS.NODE FROM Q9SRV.INODESTS WHERE INODESTS.NODE = 'PH3       '",
      "SELECT INODESTS.NODE FROM Q9SRV.INODESTS WHERE INODESTS.NODE = 'PH3 0123456789012345678901234567890123'",
      "SELECT INODESTS.NODE FROM Q9SRV.INODESTS WHERE INODESTS.AFFINITIES = ''",
      "SELECT INODESTS.NODE FROM Q9SRV.INODESTS WHERE INODESTS.AFFINITIES = ' ' OR INODESTS.AFFINITIES < ' '",
      // what quoting must carry through: quotes, a backslash, bytes above 127
      "SELECT MGLBLENQ.MAXWAITTM FROM RZ4.MGLBLENQ WHERE MGLBLENQ.MAJORNAME = 'O''NEIL' AND MGLBLENQ.MINORNAME = "
      "'A''''B'",
      "SELECT INODESTS.NODE FROM Q9SRV.INODESTS WHERE INODESTS.NODE = 'A\\\\B' OR INODESTS.NODE = 'A\\B'",
      "SELECT INODESTS.NODE FROM Q9SRV.INODESTS WHERE INODESTS.NODE >= '\xc3\x89' ORDER BY INODESTS.NODE",
      "SELECT INODESTS.NODE FROM Q9SRV.INODESTS WHERE INODESTS.NODE = '\xc3\x89T\xc3\x89'",
      // digits compare as characters; LIKE's characters mean themselves in =
      "SELECT INODESTS.NODE FROM Q9SRV.INODESTS WHERE INODESTS.AFFINITIES > '100' AND INODESTS.AFFINITIES < '5'",
      "SELECT INODESTS.NODE FROM Q9SRV.INODESTS WHERE INODESTS.AFFINITIES = '42'",
      "SELECT INODESTS.NODE FROM Q9SRV.INODESTS WHERE INODESTS.NODE = 'B%_' OR INODESTS.NODE = 'B__'",
      // literal against literal, on the left, against a SUBSTR
      "SELECT INODESTS.NODE FROM Q9SRV.INODESTS WHERE '' = ' ' AND 'b' > 'a   ' AND 'A' < 'a'",
      "SELECT INODESTS.NODE FROM Q9SRV.INODESTS WHERE 'PH' = SUBSTR(INODESTS.NODE, 1, 2)",
      // bound beside what stays in the text: a pattern, integers, a
      // double-quoted literal; with and without AT; a list of resources
      "SELECT INODESTS.NODE FROM Q9SRV.INODESTS WHERE INODESTS.NODE LIKE 'P*' AND INODESTS.Q9ONLINE = 'Y'",
      "SELECT MCFSTRCT.STRUCTNAME FROM RZ4.MCFSTRCT AT (\"PLEXHUB1:HUB\") WHERE MCFSTRCT.CFSYSTEM = 'CF2' AND "
      "MCFSTRCT.PRBLMUSERS < 9",
      "SELECT INODESTS.NODE FROM Q9SRV.INODESTS WHERE SUBSTR(INODESTS.AFFINITIES, 1, 1) = \"W\" OR "
      "INODESTS.NODE = 'sysb'",
      "SELECT ENQ_RESRC.RIB, ENQ_TASKS.JOBNAME FROM RZ4.ENQ_RESRC, RZ4.ENQ_TASKS AT (\"PLEXHUB1:HUB\") WHERE "
      "ENQ_RESRC.RIB = ENQ_TASKS.RIB AND (( ENQ_RESRC.MAJOR_NAME = 'SYSDSN' AND ENQ_RESRC.MINOR_NAME = "
      "'SYS1.LINKLIB' ) OR ( ENQ_RESRC.MAJOR_NAME = 'O''K' AND ENQ_RESRC.MINOR_NAME = 'IT''S   ' ))",
      // a list's values as array elements: what an array's text must
      // escape, NULL and empty as values, integers, a pair named twice
      "SELECT ENQ_RESRC.RIB FROM RZ4.ENQ_RESRC WHERE ( ENQ_RESRC.MAJOR_NAME = 'A\"B' AND ENQ_RESRC.MINOR_NAME = "
      "'C\\D,{E}' ) OR ( ENQ_RESRC.MAJOR_NAME = 'NULL' AND ENQ_RESRC.MINOR_NAME = '' ) OR ( ENQ_RESRC.MAJOR_NAME = "
      "'SYSDSN ' AND ENQ_RESRC.MINOR_NAME = 'SYS1.LINKLIB' )",
      "SELECT ENQ_RESRC.MINOR_NAME FROM RZ4.ENQ_RESRC AT (\"PLEXHUB1:HUB\") WHERE ( ENQ_RESRC.RIB = 1 AND "
      "ENQ_RESRC.MAJOR_NAME = 'SYSDSN' ) OR ( ENQ_RESRC.RIB = 4 AND ENQ_RESRC.MAJOR_NAME = 'A\"B' ) OR ( "
      "ENQ_RESRC.RIB = 1 AND ENQ_RESRC.MAJOR_NAME = 'SYSDSN' ) OR ( ENQ_RESRC.RIB = 3000000000 AND "
      "ENQ_RESRC.MAJOR_NAME = 'x' )",
  };
  for (const char* text : cases) same(text);
}

// ---- text and refusals (no server needed) -----------------------------------

struct PgText {
  const char* text;
  // Compared character for character, so aliases, casts and spacing are all part of the
  // expectation.
  const char* sql;
};

TEST(PostgresText, ConstructsThatDifferFromSqlite) {
  const PgText cases[] = {
      {"SELECT MCFSTRCT.CFSYSTEM FROM RZ4.MCFSTRCT AT (\"N1\") ORDER BY MCFSTRCT.PRBLMUSERS DESC, MCFSTRCT.TOTALUSERS",
       R"(SELECT t1."cfsystem" FROM "mcfstrct" AS t1 WHERE t1."at_node" = CAST($1 AS bpchar) ORDER BY t1."prblmusers" DESC NULLS LAST, t1."totalusers" NULLS FIRST, t1."hub_order")"},
      {"SELECT INODESTS.NODE FROM Q9SRV.INODESTS AT (\"HUB\") WHERE SUBSTR(INODESTS.AFFINITIES,1,1) = \"W\"",
       R"(SELECT t1."node" FROM "inodests" AS t1 WHERE CAST($1 AS text) IS NOT NULL AND CAST(substr(CAST(t1."affinities" AS text), 1, 1) AS bpchar) = CAST($2 AS bpchar) COLLATE "C" ORDER BY t1."hub_order")"},
      {"SELECT INODESTS.NODE FROM Q9SRV.INODESTS WHERE INODESTS.NODE LIKE 'a%_\\*  ' AND SYSTEM.PARMA(\"A\", \"B\", 1)",
       R"(SELECT t1."node" FROM "inodests" AS t1 WHERE rtrim(CAST(t1."node" AS text), ' ') LIKE 'a\%\_\\%' ESCAPE '\' AND TRUE ORDER BY t1."hub_order")"},
      {"SELECT ENQ_RESRC.RIB FROM RZ4.ENQ_RESRC WHERE ( ENQ_RESRC.MAJOR_NAME = 'A' AND ENQ_RESRC.RIB = 1 ) OR "
       "( ENQ_RESRC.MAJOR_NAME = 'B' AND ENQ_RESRC.RIB = 2 )",
       R"(SELECT t1."rib" FROM "enq_resrc" AS t1 WHERE (t1."major_name", t1."rib") IN (SELECT l.c1 COLLATE "C", l.c2 FROM unnest(CAST($2 AS bpchar[]), CAST($3 AS int8[])) AS l(c1, c2)) ORDER BY t1."hub_order")"},
  };
  for (const PgText& c : cases) {
    Translation tr;
    Error err = translate(c.text, schemaOnly(), &tr, Target::PostgreSQL);
    ASSERT_FALSE(err) << err.message;
    EXPECT_EQ(tr.sql, c.sql);
  }
}

// A detail query's texts differ in their resource's literals alone: one
// PostgreSQL text for them all, the literals bound in order.
TEST(PostgresText, TextsOfOneShapeAreOneText) {
  const std::string head = "SELECT MGLBLENQ.SYSNAME FROM RZ4.MGLBLENQ AT (\"N1\") WHERE MGLBLENQ.MAJORNAME = ";
  Translation a, b;
  ASSERT_FALSE(
      translate(head + "'SYSDSN' AND MGLBLENQ.MINORNAME = 'SYS1.LINKLIB'", schemaOnly(), &a, Target::PostgreSQL));
  ASSERT_FALSE(translate(head + "'O''K' AND MGLBLENQ.MINORNAME = ''", schemaOnly(), &b, Target::PostgreSQL));
  EXPECT_EQ(a.sql, b.sql);
  ASSERT_EQ(b.bound.size(), 2u);
  EXPECT_EQ(b.bound[0].text, "O'K");
  EXPECT_EQ(b.bound[1].text, "");
  EXPECT_NE(a.sql.find("CAST($3 AS bpchar)"), std::string::npos) << a.sql;

  // Lists of resources of any length: one text, a column's values one array.
  const std::string list =
      "SELECT ENQ_RESRC.RIB FROM RZ4.ENQ_RESRC WHERE ( ENQ_RESRC.MAJOR_NAME = 'A' AND "
      "ENQ_RESRC.MINOR_NAME = 'B' ) OR ( ENQ_RESRC.MAJOR_NAME = 'C' AND ENQ_RESRC.MINOR_NAME = 'D' )";
  Translation two, three;
  ASSERT_FALSE(translate(list, schemaOnly(), &two, Target::PostgreSQL));
  ASSERT_FALSE(translate(list + " OR ( ENQ_RESRC.MAJOR_NAME = 'E' AND ENQ_RESRC.MINOR_NAME = 'F' )", schemaOnly(),
                         &three, Target::PostgreSQL));
  EXPECT_EQ(two.sql, three.sql);
  std::string params;
  for (const BoundValue& v : three.bound) params += v.text + std::to_string(v.parameter) + (v.element ? " " : "! ");
  EXPECT_EQ(params, "A2 B3 C2 D3 E2 F3 ");
}

TEST(PostgresText, WhatPostgresqlCannotAnswerAlikeIsRefused) {
  const struct {
    const char* text;
    const char* message;
  } cases[] = {
      {"SELECT XCF_GROUP.GRP_NAME FROM RZ4.XCF_GROUP WHERE XCF_GROUP.PROBCT = '1'",
       "cannot be expressed for PostgreSQL: a comparison of characters with an integer at offset 51"},
      {"SELECT XCF_GROUP.GRP_NAME FROM RZ4.XCF_GROUP WHERE XCF_GROUP.GRP_NAME < XCF_GROUP.MEMBERCT",
       "cannot be expressed for PostgreSQL: a comparison of characters with an integer at offset 51"},
      {"SELECT INODESTS.NODE FROM Q9SRV.INODESTS WHERE SUBSTR(INODESTS.NODE, 3000000000, 1) = 'A'",
       "cannot be expressed for PostgreSQL: a SUBSTR position beyond 2147483647 at offset 47"},
      // a list whose column takes characters in one pair and an integer in another
      {"SELECT ENQ_RESRC.RIB FROM RZ4.ENQ_RESRC WHERE ( ENQ_RESRC.MAJOR_NAME = 'A' AND ENQ_RESRC.RIB = 1 ) OR ( "
       "ENQ_RESRC.MAJOR_NAME = 2 AND ENQ_RESRC.RIB = 2 )",
       "cannot be expressed for PostgreSQL: a comparison of characters with an integer at offset 104"},
  };
  for (const auto& c : cases) {
    Translation tr;
    Error err = translate(c.text, schemaOnly(), &tr, Target::PostgreSQL);
    EXPECT_EQ(err.kind, ErrorKind::Unsupported) << c.text;
    EXPECT_EQ(err.message, c.message);
    EXPECT_FALSE(translate(c.text, schemaOnly(), &tr)) << "SQLite takes it: " << c.text;
  }
}

}  // namespace
}  // namespace hub::dialect::test
