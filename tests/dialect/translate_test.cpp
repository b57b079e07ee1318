// translate_test.cpp - the dialect's constructs and errors, as tables of
// statement text -> SQLite text or error.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dialect.h"
#include "test_schema.h"
#include "view_statements.h"

namespace hub::dialect::test {
namespace {

// One database serves the whole test program. It is built on first use, because reading the schema
// for each case would repeat the same work, and it is const because these tests translate
// statements and do not run them.
const HubDatabase& hub() {
  static const HubDatabase db;
  return db;
}

// ---- what each construct becomes ------------------------------------------

struct TextCase {
  const char* name;
  const char* text;
  const char* sqlite;
};

// Expected texts are compared byte for byte, so blanks and parentheses count. Tables become t1, t2
// in FROM order, ?1 is the AT node, and character literals are numbered from ?2 even without AT.
// The closing rowids make the row order definite. CHAR comparisons carry COLLATE RTRIM so that
// trailing blanks do not count; LIKE gets the same effect from rtrim() and a pattern without its
// trailing blanks: 'a[b]?%_*c  ' becomes 'a[[]b[]][?]%_*c', where the brackets take away a
// character's GLOB meaning.
const TextCase kTextCases[] = {
    {"plain hub table", "SELECT INODESTS.NODE FROM Q9SRV.INODESTS",
     R"(SELECT t1."NODE" FROM "INODESTS" AS t1 ORDER BY t1.rowid)"},
    {"keywords and names in any case", "select inodests.Node , InodeSts.THRUNODE from q9srv.inodests ;",
     R"(SELECT t1."NODE", t1."THRUNODE" FROM "INODESTS" AS t1 ORDER BY t1.rowid)"},
    {"AT restricts the agent table and ORDER BY keeps rowid as tie-breaker",
     "SELECT MCFSTRCT.CFSYSTEM FROM RZ4.MCFSTRCT AT (\"N1\") ORDER BY MCFSTRCT.PRBLMUSERS DESC;",
     R"(SELECT t1."CFSYSTEM" FROM "MCFSTRCT" AS t1 WHERE t1."AT_NODE" = ?1 COLLATE RTRIM ORDER BY t1."PRBLMUSERS" DESC, t1.rowid)"},
    {"several ORDER BY terms, ASC explicit",
     "SELECT MSRVCLS.CLSNAME FROM RZ4.MSRVCLS ORDER BY MSRVCLS.PERIODNUM ASC, MSRVCLS.PERHINDX DESC",
     R"(SELECT t1."CLSNAME" FROM "MSRVCLS" AS t1 ORDER BY t1."PERIODNUM", t1."PERHINDX" DESC, t1.rowid)"},
    {"join with AT restricts both tables, rowids in FROM order",
     "SELECT ENQ_RESRC.MAJOR_NAME, ENQ_TASKS.JOBNAME FROM RZ4.ENQ_RESRC, RZ4.ENQ_TASKS AT (\"S1\") "
     "WHERE ENQ_RESRC.RIB = ENQ_TASKS.RIB",
     R"(SELECT t1."MAJOR_NAME", t2."JOBNAME" FROM "ENQ_RESRC" AS t1, "ENQ_TASKS" AS t2 WHERE t1."AT_NODE" = ?1 COLLATE RTRIM AND t2."AT_NODE" = ?1 COLLATE RTRIM AND t1."RIB" = t2."RIB" ORDER BY t1.rowid, t2.rowid)"},
    {"AT on the hub's own table still names the node parameter",
     "SELECT INODESTS.NODE FROM Q9SRV.INODESTS AT (\"HUB\")",
     R"(SELECT t1."NODE" FROM "INODESTS" AS t1 WHERE ?1 IS NOT NULL ORDER BY t1.rowid)"},
    {"an OR beside the AT restriction keeps its parentheses",
     "SELECT XCF_GROUP.GRP_NAME FROM RZ4.XCF_GROUP AT (\"N\") WHERE XCF_GROUP.PROBCT = 1 OR XCF_GROUP.MEMBERCT = 2",
     R"(SELECT t1."GRP_NAME" FROM "XCF_GROUP" AS t1 WHERE t1."AT_NODE" = ?1 COLLATE RTRIM AND (t1."PROBCT" = 1 OR t1."MEMBERCT" = 2) ORDER BY t1.rowid)"},
    {"an OR of pairs of equalities becomes one row-value IN over the list, with the comparisons' collation",
     "SELECT ENQ_RESRC.RIB FROM RZ4.ENQ_RESRC WHERE ( ENQ_RESRC.MAJOR_NAME = 'A' AND ENQ_RESRC.RIB = 1 ) OR "
     "( ENQ_RESRC.MAJOR_NAME = 'B''C' AND ENQ_RESRC.RIB = 2 )",
     R"(SELECT t1."RIB" FROM "ENQ_RESRC" AS t1 WHERE (t1."MAJOR_NAME", t1."RIB") IN (SELECT column1 COLLATE RTRIM, column2 FROM (VALUES (?2, ?3), (?4, ?5))) ORDER BY t1.rowid)"},
    {"pairs that name other columns, or compare otherwise, stay an OR",
     "SELECT ENQ_RESRC.RIB FROM RZ4.ENQ_RESRC WHERE ( ENQ_RESRC.MAJOR_NAME = 'A' AND ENQ_RESRC.RIB = 1 ) OR "
     "( ENQ_RESRC.RIB = 2 AND ENQ_RESRC.MAJOR_NAME = 'B' ) OR ( ENQ_RESRC.MAJOR_NAME = 'C' AND ENQ_RESRC.RIB > 3 )",
     R"(SELECT t1."RIB" FROM "ENQ_RESRC" AS t1 WHERE t1."MAJOR_NAME" = ?2 COLLATE RTRIM AND t1."RIB" = 1 OR t1."RIB" = 2 AND t1."MAJOR_NAME" = ?3 COLLATE RTRIM OR t1."MAJOR_NAME" = ?4 COLLATE RTRIM AND t1."RIB" > 3 ORDER BY t1.rowid)"},
    {"OR under AND keeps its parentheses, AND under OR needs none",
     "SELECT XCF_GROUP.GRP_NAME FROM RZ4.XCF_GROUP WHERE (XCF_GROUP.PROBCT = 1 OR XCF_GROUP.PROBCT = 2) AND "
     "XCF_GROUP.MEMBERCT = 3 OR XCF_GROUP.MEMBERCT = 4 AND XCF_GROUP.PROBCT = 5",
     R"(SELECT t1."GRP_NAME" FROM "XCF_GROUP" AS t1 WHERE (t1."PROBCT" = 1 OR t1."PROBCT" = 2) AND t1."MEMBERCT" = 3 OR t1."MEMBERCT" = 4 AND t1."PROBCT" = 5 ORDER BY t1.rowid)"},
    {"hexadecimal integer becomes decimal, integer comparison has no collation",
     "SELECT MSRVCLS.CLSNAME FROM RZ4.MSRVCLS WHERE MSRVCLS.PERIODNUM = 0X0001 AND MSRVCLS.PERHINDX = 0xfF",
     R"(SELECT t1."CLSNAME" FROM "MSRVCLS" AS t1 WHERE t1."PERIODNUM" = 1 AND t1."PERHINDX" = 255 ORDER BY t1.rowid)"},
    {"every comparison operator",
     "SELECT XCF_GROUP.GRP_NAME FROM RZ4.XCF_GROUP WHERE XCF_GROUP.PROBCT <> 1 AND XCF_GROUP.PROBCT < 2 AND "
     "XCF_GROUP.PROBCT <= 3 AND XCF_GROUP.PROBCT > 4 AND XCF_GROUP.PROBCT >= 5",
     R"(SELECT t1."GRP_NAME" FROM "XCF_GROUP" AS t1 WHERE t1."PROBCT" <> 1 AND t1."PROBCT" < 2 AND t1."PROBCT" <= 3 AND t1."PROBCT" > 4 AND t1."PROBCT" >= 5 ORDER BY t1.rowid)"},
    {"SUBSTR against a double-quoted literal compares as CHAR",
     "SELECT INODESTS.NODE FROM Q9SRV.INODESTS WHERE SUBSTR(INODESTS.AFFINITIES,1,1) = \"W\"",
     R"(SELECT t1."NODE" FROM "INODESTS" AS t1 WHERE substr(t1."AFFINITIES", 1, 1) = ?2 COLLATE RTRIM ORDER BY t1.rowid)"},
    {"literals are bound, whatever quotes they hold (see LiteralsAreBound)",
     "SELECT INODESTS.NODE FROM Q9SRV.INODESTS WHERE INODESTS.NODE = 'O''HARE \"X\"' OR INODESTS.NODE = \"A\"\"B'C\"",
     R"(SELECT t1."NODE" FROM "INODESTS" AS t1 WHERE t1."NODE" = ?2 COLLATE RTRIM OR t1."NODE" = ?3 COLLATE RTRIM ORDER BY t1.rowid)"},
    {"column against column of the same table, literal on the left",
     "SELECT INODESTS.NODE FROM Q9SRV.INODESTS WHERE INODESTS.NODE = INODESTS.THRUNODE AND 'Y' = INODESTS.Q9ONLINE",
     R"(SELECT t1."NODE" FROM "INODESTS" AS t1 WHERE t1."NODE" = t1."THRUNODE" COLLATE RTRIM AND ?2 = t1."Q9ONLINE" COLLATE RTRIM ORDER BY t1.rowid)"},
    {"LIKE: * kept, GLOB's [ ] ? bracketed, % and _ plain, trailing blanks dropped",
     "SELECT INODESTS.NODE FROM Q9SRV.INODESTS WHERE INODESTS.NODE LIKE 'a[b]?%_*c  '",
     R"(SELECT t1."NODE" FROM "INODESTS" AS t1 WHERE rtrim(t1."NODE", ' ') GLOB 'a[[]b[]][?]%_*c' ORDER BY t1.rowid)"},
    {"LIKE on SUBSTR, pattern with a quote, ending in * with no blank: no rtrim",
     "SELECT INODESTS.NODE FROM Q9SRV.INODESTS WHERE SUBSTR(INODESTS.NODE, 2, 3) LIKE 'O''*'",
     R"(SELECT t1."NODE" FROM "INODESTS" AS t1 WHERE substr(t1."NODE", 2, 3) GLOB 'O''*' ORDER BY t1.rowid)"},
    {"LIKE ending in * with a blank before it keeps rtrim",
     "SELECT INODESTS.NODE FROM Q9SRV.INODESTS WHERE INODESTS.NODE LIKE 'O *'",
     R"(SELECT t1."NODE" FROM "INODESTS" AS t1 WHERE rtrim(t1."NODE", ' ') GLOB 'O *' ORDER BY t1.rowid)"},
    {"SYSTEM.PARMA is a true term",
     "SELECT ENQ_TASKS.JOBNAME FROM RZ4.ENQ_TASKS WHERE ENQ_TASKS.STATUS = 1 AND SYSTEM.PARMA(\"REQ_TYPE\", \"GENQ\", "
     "4)",
     R"(SELECT t1."JOBNAME" FROM "ENQ_TASKS" AS t1 WHERE t1."STATUS" = 1 AND 1 ORDER BY t1.rowid)"},
    {"SELECT * leaves out AT_NODE", "SELECT * FROM RZ4.XCF_GROUP",
     R"(SELECT t1."ORIGINNODE", t1."GRP_NAME", t1."MEMBERCT", t1."PROBCT" FROM "XCF_GROUP" AS t1 ORDER BY t1.rowid)"},
    {"blanks of every kind between tokens, none needed around punctuation",
     "SELECT\tINODESTS.NODE\r\n,INODESTS.THRUNODE FROM Q9SRV.INODESTS WHERE(INODESTS.Q9ONLINE='Y');  \n ",
     R"(SELECT t1."NODE", t1."THRUNODE" FROM "INODESTS" AS t1 WHERE t1."Q9ONLINE" = ?2 COLLATE RTRIM ORDER BY t1.rowid)"},
};

// Carries one row of kTextCases into the test; the rows are attached by INSTANTIATE_TEST_SUITE_P
// further down.
class TextTest : public testing::TestWithParam<TextCase> {};

TEST_P(TextTest, TranslatesTo) {
  Translation tr;
  Error err = translate(GetParam().text, hub(), &tr);
  // Stops here on an error, so that the report is the translator's message and not a useless
  // comparison of SQL texts.
  ASSERT_FALSE(err) << err.message;
  EXPECT_EQ(tr.sql, GetParam().sqlite);
}

// Character literals are bound, in order, with the quotes they stand for:
// '' and "" are one quote, the other kind is plain.  Statements that differ
// in a literal alone (a detail query's resource) are then one SQLite text.
TEST(LiteralsAreBound, WithTheQuotesTheyStandForSoThatOtherValuesShareTheText) {
  // The two statements have the same shape but different values and, in the first, embedded quotes
  // of both kinds. Both translations are kept so that their SQL can be compared at the end.
  Translation first, second;
  ASSERT_FALSE(
      translate("SELECT INODESTS.NODE FROM Q9SRV.INODESTS WHERE INODESTS.NODE = 'O''HARE \"X\"' OR "
                "INODESTS.NODE = \"A\"\"B'C\"",
                hub(), &first));
  // An assertion, because the lines after it index the vector. Entry 0 belongs to ?2 and entry 1
  // to ?3, since ?1 stays with the node even though this statement has no AT.
  ASSERT_EQ(first.bound.size(), 2u);
  EXPECT_EQ(first.bound[0].text, "O'HARE \"X\"");
  EXPECT_EQ(first.bound[1].text, "A\"B'C");
  EXPECT_TRUE(first.bound[0].isText && first.bound[1].isText);
  ASSERT_FALSE(translate("SELECT INODESTS.NODE FROM Q9SRV.INODESTS WHERE INODESTS.NODE = 'X' OR INODESTS.NODE = \"Y\"",
                         hub(), &second));
  // Equal text is what lets a prepared statement serve both. If a literal were written into the
  // SQL, 'X' and 'O''HARE "X"' would give different texts.
  EXPECT_EQ(first.sql, second.sql);
}

// The list's literals are bound, in order, so that lists of one length are
// one SQLite text whatever their values.
TEST(RowValueIn, BindsTheListsValuesSoThatListsOfOneLengthShareATranslation) {
  // The lists differ in every value and also in the AT node, N1 against N2. The node is ?1 in the
  // SQL, so it must not make the texts differ either.
  const char* kLists[] = {
      "SELECT ENQ_RESRC.RIB FROM RZ4.ENQ_RESRC AT (\"N1\") WHERE ( ENQ_RESRC.MAJOR_NAME = 'A' AND ENQ_RESRC.RIB = 1 ) "
      "OR ( ENQ_RESRC.MAJOR_NAME = 'B''C' AND ENQ_RESRC.RIB = 0x10 )",
      "SELECT ENQ_RESRC.RIB FROM RZ4.ENQ_RESRC AT (\"N2\") WHERE ( ENQ_RESRC.MAJOR_NAME = 'X' AND ENQ_RESRC.RIB = 7 ) "
      "OR ( ENQ_RESRC.MAJOR_NAME = 'Y' AND ENQ_RESRC.RIB = 8 )"};
  Translation first, second;
  ASSERT_FALSE(translate(kLists[0], hub(), &first));
  ASSERT_FALSE(translate(kLists[1], hub(), &second));
  EXPECT_EQ(first.sql, second.sql);
  // Two pairs of two values are bound pair by pair: A, 1, B'C, 16. They fill ?2 to ?5.
  ASSERT_EQ(first.bound.size(), 4u);
  EXPECT_TRUE(first.bound[0].isText);
  EXPECT_EQ(first.bound[0].text, "A");
  // Integers inside such a list are bound too, with isText false, whereas an ordinary comparison
  // such as PROBCT = 1 keeps its number in the SQL text. Without this, another RIB would be
  // another statement.
  EXPECT_FALSE(first.bound[1].isText);
  EXPECT_EQ(first.bound[1].number, 1);
  EXPECT_EQ(first.bound[2].text, "B'C");
  // The hexadecimal literal 0x10 is bound by its value, 16, so the way a number was spelled does
  // not matter.
  EXPECT_EQ(first.bound[3].number, 16);
}

// A statement that differs from a translated one only in its AT node has
// that translation with its own node; any other difference, or a node
// literal the tokenizer would refuse, is no such statement.
TEST(OtherNode, OnlyTheNodesLiteralMayDiffer) {
  // The node has trailing blanks and the WHERE literal holds a double quote of its own, so a
  // search for quotes alone would not be enough to find where the node literal ends.
  const std::string from =
      "SELECT MCFSTRCT.STRUCTNAME FROM RZ4.MCFSTRCT AT (\"PLEXA:GATEWAY   \") WHERE MCFSTRCT.CFSYSTEM = 'CF\"1' "
      "ORDER BY MCFSTRCT.PRBLMUSERS DESC";
  Translation tr;
  ASSERT_FALSE(translate(from, hub(), &tr));
  // Puts another literal in place of the node's, quotes included, and leaves the rest of `from` as
  // it is. It relies on atNodeBegin and atNodeEnd from the translation above, so that must have
  // succeeded first.
  auto at = [&](const std::string& literal) {
    std::string text = from;
    return text.replace(static_cast<size_t>(tr.atNodeBegin), static_cast<size_t>(tr.atNodeEnd - tr.atNodeBegin),
                        literal);
  };
  // Pins the range down before it is used: it starts at the opening quote and ends just after the
  // closing one, with the padding blanks inside. The cases below would test the wrong texts if
  // this did not hold.
  ASSERT_EQ(from.substr(static_cast<size_t>(tr.atNodeBegin), static_cast<size_t>(tr.atNodeEnd - tr.atNodeBegin)),
            "\"PLEXA:GATEWAY   \"");
  // Covers a shorter node, an empty one, one with doubled quotes and a trailing blank, and finally
  // the original literal, which shows that an identical statement is accepted as well.
  for (const std::string literal : {"\"PLEXB:GATEWAY\"", "\"\"", "\"SAY \"\"HI\"\" \"", "\"PLEXA:GATEWAY   \""}) {
    const std::string text = at(literal);
    std::string node;
    int end = 0;
    ASSERT_TRUE(otherNode(text, from, tr, &node, &end)) << text;
    // A full translation of the same text is the yardstick: the shortcut must give the node, the
    // end offset and the SQL that translate() would have given.
    Translation direct;
    ASSERT_FALSE(translate(text, hub(), &direct));
    // The node is compared in its decoded form. For "SAY ""HI"" " that is SAY "HI", with the
    // doubled quotes made single and the trailing blank dropped.
    EXPECT_EQ(node, direct.atNode) << text;
    // The end is an offset in the new text, not in `from`. For the empty literal "" it is two past
    // the beginning.
    EXPECT_EQ(end, direct.atNodeEnd) << text;
    EXPECT_EQ(tr.sql, direct.sql);
  }
  std::string node;
  int end = 0;
  // In these texts something other than the content of a well-formed node literal differs, so
  // reusing the translation would be wrong or would hide a syntax error. The NUL case gives its
  // length, 7, because a std::string made from the bare literal would stop at the NUL.
  const std::string others[] = {
      at("'PLEXB:GATEWAY'"),                                      // the other quote: another opening
      at("\"PLEXB\" , \"X\""),                                    // more than the literal differs
      at("\"PLEXB"),                                              // unterminated
      at(std::string("\"PL\0XB\"", 7)),                           // a NUL, which no literal holds
      std::string(from).replace(from.find("CF\"1"), 4, "CF\"2"),  // the same node, another value
      from + " ",                                                 // trailing text
  };
  for (const std::string& text : others) EXPECT_FALSE(otherNode(text, from, tr, &node, &end)) << text;
  // Without AT there is no node literal to exchange, so even a statement compared with itself is
  // refused.
  Translation noAt;
  ASSERT_FALSE(translate("SELECT INODESTS.NODE FROM Q9SRV.INODESTS", hub(), &noAt));
  EXPECT_FALSE(otherNode("SELECT INODESTS.NODE FROM Q9SRV.INODESTS", "SELECT INODESTS.NODE FROM Q9SRV.INODESTS", noAt,
                         &node, &end));
}

// Test names are built from the index, since gtest allows only letters, digits and underscores
// there and the descriptions hold blanks and punctuation. The first row is case0, and a row put in
// the middle renumbers those after it.
INSTANTIATE_TEST_SUITE_P(Constructs, TextTest, testing::ValuesIn(kTextCases),
                         [](const testing::TestParamInfo<TextCase>& i) { return "case" + std::to_string(i.index); });

// ---- errors ----------------------------------------------------------------

struct ErrorCase {
  const char* text;
  ErrorKind kind;
  // Counted in characters from 0. When something is missing at the end, it is the length of the
  // text.
  int offset;
};

// Syntax errors point at the token that does not fit: in "SELECT NODE FROM ..." that is FROM at
// 12, where a period was due after NODE. A string without an end is reported at its opening quote
// and a bad number at its first digit. Unknown tables are reported at the owner and unknown
// columns at the qualifier, not at the name that failed. 0X8000000000000000 is one more than the
// largest signed 64-bit integer, hence refused.
const ErrorCase kErrorCases[] = {
    // malformed text
    {"", ErrorKind::Syntax, 0},
    {"   ", ErrorKind::Syntax, 3},
    {"UPDATE INODESTS", ErrorKind::Syntax, 0},
    {"SELECT FROM Q9SRV.INODESTS", ErrorKind::Syntax, 7},
    {"SELECT NODE FROM Q9SRV.INODESTS", ErrorKind::Syntax, 12},  // unqualified column
    {"SELECT INODESTS. FROM Q9SRV.INODESTS", ErrorKind::Syntax, 17},
    {"SELECT INODESTS.NODE, FROM Q9SRV.INODESTS", ErrorKind::Syntax, 22},
    {"SELECT INODESTS.NODE Q9SRV.INODESTS", ErrorKind::Syntax, 21},
    {"SELECT INODESTS.NODE FROM INODESTS", ErrorKind::Syntax, 34},  // table without owner
    {"SELECT INODESTS.NODE FROM Q9SRV.INODESTS WHERE", ErrorKind::Syntax, 46},
    {"SELECT INODESTS.NODE FROM Q9SRV.INODESTS WHERE INODESTS.NODE", ErrorKind::Syntax, 60},
    {"SELECT INODESTS.NODE FROM Q9SRV.INODESTS WHERE INODESTS.NODE = ", ErrorKind::Syntax, 63},
    {"SELECT INODESTS.NODE FROM Q9SRV.INODESTS WHERE INODESTS.NODE == 'A'", ErrorKind::Syntax, 62},
    {"SELECT INODESTS.NODE FROM Q9SRV.INODESTS WHERE INODESTS.NODE = 'A' AND", ErrorKind::Syntax, 70},
    {"SELECT INODESTS.NODE FROM Q9SRV.INODESTS WHERE (INODESTS.NODE = 'A'", ErrorKind::Syntax, 67},
    {"SELECT INODESTS.NODE FROM Q9SRV.INODESTS WHERE INODESTS.NODE LIKE 5", ErrorKind::Syntax, 66},
    {"SELECT INODESTS.NODE FROM Q9SRV.INODESTS WHERE INODESTS.NODE = 'A", ErrorKind::Syntax, 63},
    {"SELECT INODESTS.NODE FROM Q9SRV.INODESTS WHERE INODESTS.NODE = \"A", ErrorKind::Syntax, 63},
    {"SELECT INODESTS.NODE FROM Q9SRV.INODESTS WHERE INODESTS.NODE = 12AB", ErrorKind::Syntax, 63},
    {"SELECT INODESTS.NODE FROM Q9SRV.INODESTS WHERE INODESTS.NODE = 0X", ErrorKind::Syntax, 63},
    {"SELECT INODESTS.NODE FROM Q9SRV.INODESTS WHERE INODESTS.NODE = 0XG", ErrorKind::Syntax, 63},
    {"SELECT INODESTS.NODE FROM Q9SRV.INODESTS WHERE INODESTS.NODE = 99999999999999999999", ErrorKind::Syntax, 63},
    {"SELECT INODESTS.NODE FROM Q9SRV.INODESTS WHERE INODESTS.NODE = 0X8000000000000000", ErrorKind::Syntax, 63},
    {"SELECT INODESTS.NODE FROM Q9SRV.INODESTS WHERE INODESTS.NODE ! 'A'", ErrorKind::Syntax, 61},
    {"SELECT INODESTS.NODE FROM Q9SRV.INODESTS WHERE SUBSTR(INODESTS.NODE, 1) = 'A'", ErrorKind::Syntax, 70},
    {"SELECT INODESTS.NODE FROM Q9SRV.INODESTS WHERE SUBSTR(INODESTS.NODE, 'A', 1) = 'A'", ErrorKind::Syntax, 69},
    {"SELECT INODESTS.NODE FROM Q9SRV.INODESTS WHERE SUBSTR(1, 1, 1) = 'A'", ErrorKind::Syntax, 54},
    {"SELECT INODESTS.NODE FROM Q9SRV.INODESTS WHERE SYSTEM.PARMA(\"A\", \"B\")", ErrorKind::Syntax, 68},
    {"SELECT INODESTS.NODE FROM Q9SRV.INODESTS WHERE SYSTEM.PARMA(A, \"B\", 1)", ErrorKind::Syntax, 60},
    {"SELECT INODESTS.NODE FROM Q9SRV.INODESTS AT", ErrorKind::Syntax, 43},
    {"SELECT INODESTS.NODE FROM Q9SRV.INODESTS AT (NODE1)", ErrorKind::Syntax, 45},
    {"SELECT INODESTS.NODE FROM Q9SRV.INODESTS AT (\"N\"", ErrorKind::Syntax, 48},
    {"SELECT INODESTS.NODE FROM Q9SRV.INODESTS AT \"N\"", ErrorKind::Syntax, 44},
    {"SELECT INODESTS.NODE FROM Q9SRV.INODESTS ORDER INODESTS.NODE", ErrorKind::Syntax, 47},
    {"SELECT INODESTS.NODE FROM Q9SRV.INODESTS ORDER BY", ErrorKind::Syntax, 49},
    {"SELECT INODESTS.NODE FROM Q9SRV.INODESTS ORDER BY INODESTS.NODE DOWN", ErrorKind::Syntax, 64},
    {"SELECT INODESTS.NODE FROM Q9SRV.INODESTS ORDER BY INODESTS.NODE WHERE INODESTS.NODE = 'A'", ErrorKind::Syntax,
     64},  // clauses out of order
    {"SELECT INODESTS.NODE FROM Q9SRV.INODESTS WHERE INODESTS.NODE = 'A' AT (\"N\")", ErrorKind::Syntax, 67},
    {"SELECT INODESTS.NODE FROM Q9SRV.INODESTS; SELECT", ErrorKind::Syntax, 42},
    {"SELECT INODESTS.NODE FROM Q9SRV.INODESTS;;", ErrorKind::Syntax, 41},
    {"SELECT INODESTS.NODE FROM Q9SRV.INODESTS % ", ErrorKind::Syntax, 41},
    {"SELECT INODESTS.NODE FROM RZ4.ENQ_RESRC, RZ4.ENQ_RESRC", ErrorKind::Syntax, 41},  // ambiguous qualifier
    // unknown tables: another owner, an unknown name, a known name under the wrong owner
    {"SELECT INODESTS.NODE FROM SYSADM.INODESTS", ErrorKind::UnknownTable, 26},
    {"SELECT INODESTS.NODE FROM RZ4.INODESTS", ErrorKind::UnknownTable, 26},
    {"SELECT MCFSTRCT.CFSYSTEM FROM Q9SRV.MCFSTRCT", ErrorKind::UnknownTable, 30},
    {"SELECT NOSUCH.X FROM RZ4.NOSUCH", ErrorKind::UnknownTable, 21},
    {"SELECT ENQ_TASKS.RIB FROM RZ4.ENQ_TASKS, RZ4.ENQ_TASKZ", ErrorKind::UnknownTable, 41},
    // unknown columns, wherever they stand
    {"SELECT INODESTS.NODEX FROM Q9SRV.INODESTS", ErrorKind::UnknownColumn, 7},
    {"SELECT MCFSTRCT.NODE FROM Q9SRV.INODESTS", ErrorKind::UnknownColumn, 7},  // qualifier not in FROM
    {"SELECT INODESTS.NODE FROM Q9SRV.INODESTS WHERE INODESTS.RIB = 1", ErrorKind::UnknownColumn, 47},
    {"SELECT INODESTS.NODE FROM Q9SRV.INODESTS WHERE 1 = ENQ_TASKS.RIB", ErrorKind::UnknownColumn, 51},
    {"SELECT INODESTS.NODE FROM Q9SRV.INODESTS WHERE SUBSTR(INODESTS.X, 1, 1) = 'A'", ErrorKind::UnknownColumn, 54},
    {"SELECT INODESTS.NODE FROM Q9SRV.INODESTS WHERE INODESTS.X LIKE 'A*'", ErrorKind::UnknownColumn, 47},
    {"SELECT INODESTS.NODE FROM Q9SRV.INODESTS ORDER BY INODESTS.X", ErrorKind::UnknownColumn, 50},
    {"SELECT ENQ_RESRC.JOBNAME FROM RZ4.ENQ_RESRC, RZ4.ENQ_TASKS", ErrorKind::UnknownColumn, 7},
};

// Carries one row of kErrorCases; the kind, the offset and the message are checked together in one
// test.
class ErrorTest : public testing::TestWithParam<ErrorCase> {};

TEST_P(ErrorTest, Rejects) {
  const ErrorCase& c = GetParam();
  Translation tr;
  Error err = translate(c.text, hub(), &tr);
  // These are expectations and not assertions, so a case that fails on the kind still shows its
  // offset and message.
  EXPECT_EQ(err.kind, c.kind) << c.text << "\n" << err.message;
  EXPECT_EQ(err.offset, c.offset) << c.text << "\n" << err.message;
  // The offset must also be readable in the message, because that is the part of the error a user
  // gets to see as text.
  EXPECT_NE(err.message.find("at offset " + std::to_string(c.offset)), std::string::npos) << err.message;
}

// There is no name generator here, so gtest numbers the cases from 0 in table order.
INSTANTIATE_TEST_SUITE_P(Dialect, ErrorTest, testing::ValuesIn(kErrorCases));

TEST(ErrorMessage, SaysWhatWasExpectedAndWhatIsUnknown) {
  // The same Translation is passed to every call; what a failed call leaves in it is not looked
  // at, just the returned message.
  Translation tr;
  EXPECT_EQ(translate("SELECT INODESTS.NODE Q9SRV.INODESTS", hub(), &tr).message,
            "syntax error at offset 21: expected FROM");
  EXPECT_EQ(translate("SELECT INODESTS.NODE FROM Q9SRV.INODESTS WHERE INODESTS.NODE = 'A", hub(), &tr).message,
            "syntax error at offset 63: unterminated string");
  EXPECT_EQ(translate("SELECT INODESTS.NODE FROM RZ4.NOSUCH", hub(), &tr).message,
            "unknown table RZ4.NOSUCH at offset 26");
  // MCFSTRCT is a table of the hub, but this statement does not select from it. The message says
  // so in parentheses, which tells this case from a misspelled column.
  EXPECT_EQ(translate("SELECT MCFSTRCT.NODE FROM Q9SRV.INODESTS", hub(), &tr).message,
            "unknown column MCFSTRCT.NODE (MCFSTRCT is not in FROM) at offset 7");
}

// A lexical fault behind a grammatical one is not what gets reported.
TEST(ErrorMessage, EarliestFaultWins) {
  Translation tr;
  // The string left open begins at offset 58, but the missing FROM at 21 comes first in the text
  // and is the one reported.
  Error err = translate("SELECT INODESTS.NODE Q9SRV.INODESTS WHERE INODESTS.NODE = 'A", hub(), &tr);
  EXPECT_EQ(err.offset, 21);
  // The unknown table stands at offset 21, ahead of the missing condition at 37, and still the
  // syntax error wins. Position decides between syntax errors; names are looked up after the whole
  // statement has parsed.
  err = translate("SELECT NOSUCH.X FROM RZ4.NOSUCH WHERE", hub(), &tr);
  EXPECT_EQ(err.kind, ErrorKind::Syntax) << "syntax is checked before names";
}

// ---- the AT node, the select list, the request options ----------------------

TEST(Nesting, DeepParenthesesAreBoundedNotFatal) {
  // Builds a valid statement whose one comparison sits inside `depth` pairs of parentheses. The
  // text before the first parenthesis is 47 characters long, which the last offset below depends
  // on.
  auto nested = [](int depth) {
    return "SELECT INODESTS.NODE FROM Q9SRV.INODESTS WHERE " + std::string(depth, '(') + "INODESTS.NODE = 'A'" +
           std::string(depth, ')');
  };
  Translation tr;
  // The deepest nesting that is accepted. A change of the limit has to change this line and the
  // last offset together.
  Error err = translate(nested(100), hub(), &tr);
  EXPECT_FALSE(err) << err.message;
  // A depth this large must come back as an ordinary error and not exhaust the stack, which would
  // end the whole test program.
  err = translate(nested(100000), hub(), &tr);
  EXPECT_EQ(err.kind, ErrorKind::Syntax);
  // The first parenthesis is at 47, so the 101st, the first one over the limit, is at 147.
  EXPECT_EQ(err.offset, 47 + 100);
}

TEST(AtNode, QuotesAndBlanks) {
  struct {
    // The text after the word AT, parentheses included, so that blanks inside them can be tested
    // too.
    const char* at;
    const char* node;
  } cases[] = {
      {"(\"PLEXHUB1:HUB                   \")", "PLEXHUB1:HUB"},  // trailing blanks not significant
      {"(\"  LEAD\")", "  LEAD"},                                 // leading ones are
      {"(\"A\"\"B\")", "A\"B"},                                   // "" is one double quote
      {"(\"\"\"\")", "\""},
      {"(\"\")", ""},
      {"(   \"x y\"   )", "x y"},  // case kept
      {"('N''1')", "N'1"},
  };
  for (const auto& c : cases) {
    Translation tr;
    std::string text = std::string("SELECT MCFSTRCT.CFSYSTEM FROM RZ4.MCFSTRCT AT ") + c.at + ";";
    Error err = translate(text, hub(), &tr);
    ASSERT_FALSE(err) << text << ": " << err.message;
    // Checked apart from the node because AT ("") is present yet names an empty node; atNode alone
    // could not tell it from a statement without AT.
    EXPECT_TRUE(tr.hasAt);
    EXPECT_EQ(tr.atNode, c.node) << text;
  }
  Translation tr;
  ASSERT_FALSE(translate("SELECT MCFSTRCT.CFSYSTEM FROM RZ4.MCFSTRCT", hub(), &tr));
  EXPECT_FALSE(tr.hasAt);
  // A leftover ?1 would compare AT_NODE with a parameter that has no node to be bound to it, and a
  // comparison with NULL selects no rows.
  EXPECT_EQ(tr.sql.find("?1"), std::string::npos) << "no AT restricts nothing: " << tr.sql;
}

TEST(SelectList, ColumnsInOrderWithTypesAndWidths) {
  Translation tr;
  // ASID is selected twice on purpose: repeated columns must keep their places, since results are
  // matched to columns by position.
  ASSERT_FALSE(
      translate("SELECT MGLBLENQ.MINORNAME, MGLBLENQ.ASID, MGLBLENQ.SWAPPED, MGLBLENQ.WAITTIME, "
                "MGLBLENQ.REPORT, MGLBLENQ.ASID FROM RZ4.MGLBLENQ",
                hub(), &tr));
  // Widths are the declared length for CHAR and the size in bytes for the integer types: 4, 2 and
  // 1.
  struct {
    const char* name;
    ColumnType type;
    int width;
  } expected[] = {{"MINORNAME", ColumnType::Char, 255}, {"ASID", ColumnType::SmallInt, 2},
                  {"SWAPPED", ColumnType::TinyInt, 1},  {"WAITTIME", ColumnType::Integer, 4},
                  {"REPORT", ColumnType::Char, 3},      {"ASID", ColumnType::SmallInt, 2}};
  // Must hold before the loop, which uses one index for both arrays.
  ASSERT_EQ(tr.columns.size(), std::size(expected));
  for (size_t i = 0; i < tr.columns.size(); ++i) {
    EXPECT_EQ(tr.columns[i].name, expected[i].name) << i;
    EXPECT_EQ(tr.columns[i].type, expected[i].type) << i;
    EXPECT_EQ(tr.columns[i].width, expected[i].width) << i;
  }
}

TEST(RequestOption, RecordedInOrder) {
  Translation tr;
  // Two options are joined by OR, the first in lower case and the second with blanks around the
  // period and parentheses. Both must be recorded in the order of the text, whatever the
  // condition's logic.
  ASSERT_FALSE(
      translate("SELECT ENQ_TASKS.RIB FROM RZ4.ENQ_TASKS WHERE system.parma(\"REQ_TYPE\", \"GENQ\", 4) "
                "OR SYSTEM . PARMA ( 'b''x' , \"\" , 0X10 )",
                hub(), &tr));
  ASSERT_EQ(tr.options.size(), 2u);
  EXPECT_EQ(tr.options[0].name, "REQ_TYPE");
  EXPECT_EQ(tr.options[0].value, "GENQ");
  EXPECT_EQ(tr.options[0].number, 4);
  EXPECT_EQ(tr.options[1].name, "b'x");
  EXPECT_EQ(tr.options[1].value, "");
  // Option numbers take the same hexadecimal form as other integers: 0X10 is 16. The empty value
  // before it is kept as an empty string and does not drop the option.
  EXPECT_EQ(tr.options[1].number, 16);
}

// A table and a column may be named like the functions and the option.
TEST(Names, FunctionWordsAreNamesWithoutParenthesis) {
  // The hub has no table with such names, so a one-table schema stands in. Its lookup compares
  // exactly, so the statement below spells its names in upper case.
  struct Tiny : Schema {
    TableInfo t{"RZ4", "SYSTEM", {{"PARMA", ColumnType::Integer, 4}, {"SUBSTR", ColumnType::Char, 4}}, false};
    const TableInfo* find(std::string_view owner, std::string_view table) const override {
      // The pointer refers to the member t, so it is valid as long as `tiny` lives, which is to
      // the end of the test.
      return owner == t.owner && table == t.name ? &t : nullptr;
    }
  } tiny;
  Translation tr;
  Error err = translate("SELECT SYSTEM.SUBSTR FROM RZ4.SYSTEM WHERE SYSTEM.PARMA = 1", tiny, &tr);
  ASSERT_FALSE(err) << err.message;
  // What makes SYSTEM.PARMA an option is the parenthesis after it. Here an equals sign follows, so
  // it must be read as a column and leave no option behind.
  EXPECT_TRUE(tr.options.empty());
  EXPECT_EQ(tr.sql, R"(SELECT t1."SUBSTR" FROM "SYSTEM" AS t1 WHERE t1."PARMA" = 1 ORDER BY t1.rowid)");
}

// ---- the statements the views send ------------------------------------------

TEST(ViewStatements, TranslateWithTheirColumnsNodeAndOptions) {
  // Runs the views' real statements against the hub schema, so a column renamed in the schema or a
  // construct no longer translated shows up here.
  for (const ViewCase& c : viewCases()) {
    // Adds the case's name to failures inside the loop, which would otherwise all point at the
    // same lines.
    SCOPED_TRACE(c.name);
    Translation tr;
    Error err = translate(c.text, hub(), &tr);
    ASSERT_FALSE(err) << err.message << "\n" << c.text;
    ASSERT_EQ(tr.columns.size(), c.columns.size());
    for (size_t i = 0; i < c.columns.size(); ++i) EXPECT_EQ(tr.columns[i].name, c.columns[i]);
    // A null node in the case means that the statement has no AT, and the node is compared just
    // when there is one.
    EXPECT_EQ(tr.hasAt, c.node != nullptr);
    if (c.node) {
      EXPECT_EQ(tr.atNode, c.node);
    }
    EXPECT_EQ(tr.options.size(), c.options);
  }
}

// ---- declared types ------------------------------------------------------------

TEST(DeclaredType, MapsTheHubTypesOnly) {
  // Type and width count for accepted declarations; the refused rows fill them with placeholders.
  // The HubDatabase constructor uses the same function for its columns, so a type refused here
  // would fail there as well.
  struct {
    const char* decl;
    bool ok;
    ColumnType type;
    int width;
  } cases[] = {
      {"CHAR(32)", true, ColumnType::Char, 32},
      {"char ( 1 )", true, ColumnType::Char, 1},
      {"CHAR(255)", true, ColumnType::Char, 255},
      {"INTEGER", true, ColumnType::Integer, 4},
      {"smallint", true, ColumnType::SmallInt, 2},
      {"TINYINT", true, ColumnType::TinyInt, 1},
      {"CHAR(0)", false, {}, 0},
      {"CHAR()", false, {}, 0},
      {"CHAR(3", false, {}, 0},
      {"CHAR(x)", false, {}, 0},
      {"VARCHAR(8)", false, {}, 0},
      {"TEXT", false, {}, 0},
      {"", false, {}, 0},
      {"CHAR(99999999999)", false, {}, 0},
      // INT is INTEGER's synonym; types that only contain INT are other widths.
      {"int", true, ColumnType::Integer, 4},
      {"BIGINT", false, {}, 0},
      {"INT8", false, {}, 0},
      {"MEDIUMINT", false, {}, 0},
      // Widths travel as 16-bit lengths.
      {"CHAR(32767)", true, ColumnType::Char, 32767},
      {"CHAR(32768)", false, {}, 0},
      {"CHAR(8x)", false, {}, 0},
  };
  for (const auto& c : cases) {
    ColumnInfo info;
    // The result is compared with c.ok in both directions, so accepting a foreign type is as much
    // a failure as refusing one of the hub's.
    EXPECT_EQ(columnFromDeclaredType("C", c.decl, &info), c.ok) << c.decl;
    // After a refusal the content of `info` is not part of what is tested.
    if (!c.ok) continue;
    EXPECT_EQ(info.name, "C");
    EXPECT_EQ(info.type, c.type) << c.decl;
    // 32767 is the largest value of a signed 16-bit integer, so CHAR(32767) passes with that width
    // and CHAR(32768) is refused and not wrapped to a negative length.
    EXPECT_EQ(info.width, c.width) << c.decl;
  }
}

}  // namespace
}  // namespace hub::dialect::test
