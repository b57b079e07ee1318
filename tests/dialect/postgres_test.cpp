// postgres_test.cpp - the dialect's PostgreSQL translation: the same rows in
// the same order as SQLite's for every statement in the tables below (run on
// both, over the same rows), the PostgreSQL text of the constructs that
// differ, and what is refused rather than approximated.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dialect.h"
#include "fixture_rows.h"
#include "hub/store/pg_hub.h"
#include "pg_support.h"
#include "test_schema.h"
#include "view_statements.h"

namespace hub::dialect::test {
namespace {

using Rows = std::vector<std::string>;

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
)";

// Rows of a statement on SQLite, fields without trailing blanks as the views
// get them (padded to the field either way).
Rows trimmed(Rows rows) {
  for (std::string& r : rows) {
    std::string out, field;
    size_t start = 0;
    for (;;) {
      size_t bar = r.find('|', start);
      field = r.substr(start, bar == std::string::npos ? std::string::npos : bar - start);
      field.erase(field.find_last_not_of(' ') + 1);
      out += field;
      if (bar == std::string::npos) break;
      out += '|';
      start = bar + 1;
    }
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
  }

  // The statement's rows on both targets; fails when they differ.
  void same(const std::string& text) {
    SCOPED_TRACE(text);
    Translation lite, pg;
    Rows want = trimmed(sqlite_.query(text, &lite));
    Error err = translate(text, schemaOnly(), &pg, Target::PostgreSQL);
    ASSERT_FALSE(err) << err.message;
    EXPECT_EQ(pg.columns.size(), lite.columns.size());
    Rows got = pg_.rows(pg.sql, pg.hasAt ? &pg.atNode : nullptr);
    EXPECT_EQ(got, want) << pg.sql;
  }

  HubDatabase sqlite_;
  pgtest::Database pg_;
};

TEST_F(BothTargets, EveryViewStatement) {
  for (const ViewCase& c : viewCases()) same(c.text);
  // The same statements AT other nodes: none, several, trailing blanks.
  same(fill(kTopCf, "N3"));
  same(fill(kTopCf, "NOBODY"));
  same(fill(kMxcfsys, "PLEXHUB2:HUB   "));
}

TEST_F(BothTargets, Constructs) {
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

// ---- text and refusals (no server needed) -----------------------------------

struct PgText {
  const char* text;
  const char* sql;
};

TEST(PostgresText, ConstructsThatDifferFromSqlite) {
  const PgText cases[] = {
      {"SELECT MCFSTRCT.CFSYSTEM FROM RZ4.MCFSTRCT AT (\"N1\") ORDER BY MCFSTRCT.PRBLMUSERS DESC, MCFSTRCT.TOTALUSERS",
       R"(SELECT t1."cfsystem" FROM "mcfstrct" AS t1 WHERE t1."at_node" = CAST($1 AS bpchar) ORDER BY t1."prblmusers" DESC NULLS LAST, t1."totalusers" NULLS FIRST, t1."hub_order")"},
      {"SELECT INODESTS.NODE FROM Q9SRV.INODESTS AT (\"HUB\") WHERE SUBSTR(INODESTS.AFFINITIES,1,1) = \"W\"",
       R"(SELECT t1."node" FROM "inodests" AS t1 WHERE CAST($1 AS text) IS NOT NULL AND CAST(substr(CAST(t1."affinities" AS text), 1, 1) AS bpchar) = CAST('W' AS bpchar) COLLATE "C" ORDER BY t1."hub_order")"},
      {"SELECT INODESTS.NODE FROM Q9SRV.INODESTS WHERE INODESTS.NODE LIKE 'a%_\\*  ' AND SYSTEM.PARMA(\"A\", \"B\", 1)",
       R"(SELECT t1."node" FROM "inodests" AS t1 WHERE rtrim(CAST(t1."node" AS text), ' ') LIKE 'a\%\_\\%' ESCAPE '\' AND TRUE ORDER BY t1."hub_order")"},
      {"SELECT ENQ_RESRC.RIB FROM RZ4.ENQ_RESRC WHERE ( ENQ_RESRC.MAJOR_NAME = 'A' AND ENQ_RESRC.RIB = 1 ) OR "
       "( ENQ_RESRC.MAJOR_NAME = 'B' AND ENQ_RESRC.RIB = 2 )",
       R"(SELECT t1."rib" FROM "enq_resrc" AS t1 WHERE t1."major_name" = CAST('A' AS bpchar) COLLATE "C" AND t1."rib" = 1 OR t1."major_name" = CAST('B' AS bpchar) COLLATE "C" AND t1."rib" = 2 ORDER BY t1."hub_order")"},
  };
  for (const PgText& c : cases) {
    Translation tr;
    Error err = translate(c.text, schemaOnly(), &tr, Target::PostgreSQL);
    ASSERT_FALSE(err) << err.message;
    EXPECT_EQ(tr.sql, c.sql);
  }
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
