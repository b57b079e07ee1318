// The output modes on one result that holds what each must handle: text of
// several characters per byte, quotes, commas and pipes, NULL, a blob, an
// empty blob, integers and reals.
#include <gtest/gtest.h>

#include <sstream>

#include "run.h"

namespace cli_test {
namespace {

// Runs hubsql on small SELECT statements and compares its standard output byte for byte: first in
// every listed mode on this shared three-row result, then with headers off or a null text set,
// then on a result long enough to outgrow the table's first batch. The first SELECT names the
// columns for the whole union. All eight expected texts of the first test spell out these rows, so
// a changed value here must be changed in each of them.
const char* kValues =
    "SELECT 'plain' AS S, 10 AS N, NULL AS Z, x'00FF' AS B, 1.5 AS R "
    "UNION ALL SELECT '\u00fcn\u00efc\u00f6d\u00e9', -2, NULL, NULL, 2.0 "
    "UNION ALL SELECT 'a|b,c\"d', 0, NULL, x'', 0.25";

TEST(Formats, EveryModeWritesTheSameRows) {
  const struct Case {
    const char* mode;
    // The complete standard output, final newline included. Of these modes only table ends with a
    // row count.
    const char* expected;
  } cases[] = {
      // Widths count characters: the accented word is 7 wide, as "a|b,c\"d" is.
      {"table",
       "S         N  Z  B           R\n"
       "-------  --  -  -------  ----\n"
       "plain    10     X'00FF'   1.5\n"
       "\u00fcn\u00efc\u00f6d\u00e9  -2               2.0\n"
       "a|b,c\"d   0     X''      0.25\n"
       "(3 rows)\n"},
      {"box",
       "\u250c\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u252c\u2500\u2500\u2500\u2500\u252c\u2500\u2500"
       "\u2500\u252c\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u252c\u2500\u2500\u2500\u2500\u2500\u2500"
       "\u2510\n"
       "\u2502 S       \u2502  N \u2502 Z \u2502 B       \u2502    R \u2502\n"
       "\u251c\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u253c\u2500\u2500\u2500\u2500\u253c\u2500\u2500"
       "\u2500\u253c\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u253c\u2500\u2500\u2500\u2500\u2500\u2500"
       "\u2524\n"
       "\u2502 plain   \u2502 10 \u2502   \u2502 X'00FF' \u2502  1.5 \u2502\n"
       "\u2502 \u00fcn\u00efc\u00f6d\u00e9 \u2502 -2 \u2502   \u2502         \u2502  2.0 \u2502\n"
       "\u2502 a|b,c\"d \u2502  0 \u2502   \u2502 X''     \u2502 0.25 \u2502\n"
       "\u2514\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2534\u2500\u2500\u2500\u2500\u2534\u2500\u2500"
       "\u2500\u2534\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2534\u2500\u2500\u2500\u2500\u2500\u2500"
       "\u2518\n"},
      {"markdown",
       "| S        |  N | Z | B       |    R |\n"
       "|----------|---:|--:|---------|-----:|\n"
       "| plain    | 10 |   | X'00FF' |  1.5 |\n"
       "| \u00fcn\u00efc\u00f6d\u00e9  | -2 |   |         |  2.0 |\n"
       "| a\\|b,c\"d |  0 |   | X''     | 0.25 |\n"},
      {"line",
       "S = plain\nN = 10\nZ = \nB = X'00FF'\nR = 1.5\n\n"
       "S = \u00fcn\u00efc\u00f6d\u00e9\nN = -2\nZ = \nB = \nR = 2.0\n\n"
       "S = a|b,c\"d\nN = 0\nZ = \nB = X''\nR = 0.25\n"},
      {"csv",
       "S,N,Z,B,R\n"
       "plain,10,,X'00FF',1.5\n"
       "\u00fcn\u00efc\u00f6d\u00e9,-2,,,2.0\n"
       "\"a|b,c\"\"d\",0,,X'',0.25\n"},
      {"tsv",
       "S\tN\tZ\tB\tR\n"
       "plain\t10\t\tX'00FF'\t1.5\n"
       "\u00fcn\u00efc\u00f6d\u00e9\t-2\t\t\t2.0\n"
       "a|b,c\"d\t0\t\tX''\t0.25\n"},
      // JSON: a blob is the string of its bytes in hex.
      {"json",
       "[{\"S\":\"plain\",\"N\":10,\"Z\":null,\"B\":\"00FF\",\"R\":1.5},"
       "{\"S\":\"\u00fcn\u00efc\u00f6d\u00e9\",\"N\":-2,\"Z\":null,\"B\":null,\"R\":2.0},"
       "{\"S\":\"a|b,c\\\"d\",\"N\":0,\"Z\":null,\"B\":\"\",\"R\":0.25}]\n"},
      {"jsonl",
       "{\"S\":\"plain\",\"N\":10,\"Z\":null,\"B\":\"00FF\",\"R\":1.5}\n"
       "{\"S\":\"\u00fcn\u00efc\u00f6d\u00e9\",\"N\":-2,\"Z\":null,\"B\":null,\"R\":2.0}\n"
       "{\"S\":\"a|b,c\\\"d\",\"N\":0,\"Z\":null,\"B\":\"\",\"R\":0.25}\n"},
  };
  for (const Case& c : cases) {
    Outcome r = hubsql({"--format", c.mode, kValues});
    // EXPECT rather than ASSERT, so that one broken mode does not hide the results of those after
    // it.
    EXPECT_EQ(r.rc, 0) << c.mode << r.err;
    EXPECT_EQ(r.out, c.expected) << c.mode;
    // The same mode set from a script, named in capitals.
    std::string upper;
    // Shifts each letter by the distance between the cases, so 'c' (99) becomes 99 - 97 + 65 = 67,
    // 'C'. This holds only for names made of lowercase ASCII letters; a digit or hyphen in a mode
    // name would come out as another character.
    for (const char* p = c.mode; *p; ++p) upper += static_cast<char>(*p - 'a' + 'A');
    // The dot command comes before the statement in the arguments, as the mode must be set by the
    // time the rows are written.
    EXPECT_EQ(hubsql({"-c", ".mode " + upper, kValues}).out, c.expected) << upper;
    EXPECT_EQ(hubsql({"--format", upper, kValues}).out, c.expected) << upper;
  }
}

TEST(Formats, HeadersOffAndNullText) {
  const char* sql = "SELECT 'a,b' AS T, NULL AS N";
  const struct Case {
    std::vector<std::string> args;
    const char* expected;
  } cases[] = {
      // Without the names, table's lines are the rows alone: no count either.
      {{"--no-header", "--null", "(null)"}, "a,b  (null)\n"},
      {{"--format", "csv", "--no-header", "--null", "NULL"}, "\"a,b\",NULL\n"},
      {{"--format", "tsv", "--null", "\\N"}, "T\tN\na,b\t\\\\N\n"},
      {{"--format", "box", "--no-header"},
       "\u250c\u2500\u2500\u2500\u2500\u2500\u252c\u2500\u2500\u2510\n"
       "\u2502 a,b \u2502  \u2502\n"
       "\u2514\u2500\u2500\u2500\u2500\u2500\u2534\u2500\u2500\u2518\n"},
      // JSON keeps its null whatever the text.
      {{"--format", "json", "--null", "x"}, "[{\"T\":\"a,b\",\"N\":null}]\n"},
      {{"-c", ".headers off", "-c", ".nullvalue -", "-c", ".mode csv", "-c", sql}, "\"a,b\",-\n"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = c.args;
    if (args.front() != "-c") args.push_back(sql);
    Outcome r = hubsql(args);
    EXPECT_EQ(r.rc, 0) << r.err;
    EXPECT_EQ(r.out, c.expected) << args.front() << " " << args[1];
  }
}

// The table modes hold a bounded batch to size their columns: a value wider
// than all of the first batch widens only its own line.
TEST(Formats, TableColumnsAreSizedOnTheFirstBatch) {
  // The recursion yields 1 to 1001, and only the last row holds a text wider than one character.
  const std::string sql =
      "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 1001) "
      "SELECT CASE WHEN i = 1001 THEN 'wider' ELSE 'x' END AS V, i AS I FROM n";
  Outcome r = hubsql({sql});
  ASSERT_EQ(r.rc, 0) << r.err;
  std::istringstream lines(r.out);
  std::vector<std::string> all;
  for (std::string l; std::getline(lines, l);) all.push_back(l);
  // Heading, rule, 1001 rows and the count line make 1004. ASSERT, because the fixed indexes below
  // would otherwise read past the end.
  ASSERT_EQ(all.size(), 1004u);
  EXPECT_EQ(all[0], "V     I");
  EXPECT_EQ(all[1], "-  ----");
  EXPECT_EQ(all[2], "x     1");
  // Row i stands at index i + 1, after the heading and the rule, so this is row 1000.
  EXPECT_EQ(all[1001], "x  1000");
  // The long value pushes its number to the right and keeps the gap of two blanks; nothing is cut
  // off.
  EXPECT_EQ(all[1002], "wider  1001");
  EXPECT_EQ(all[1003], "(1001 rows)");
}

}  // namespace
}  // namespace cli_test

namespace cli_test {
namespace {

// Data holding control characters never reaches a terminal as control
// sequences: the terminal modes show them visibly, the modes for programs
// keep every byte.  Wide characters take two columns, so boxes stay square.
TEST(Formats, TerminalModesShowControlCharactersAndCountColumns) {
  const std::string sql =
      "SELECT 'a' || char(27) || ']0;title' || char(7) || 'b' AS E, 'x' || char(10) || 'y' || char(9) || 'z' AS N, "
      "'\u65e5\u672c\U0001F600' AS W, char(155) AS C";
  const struct Case {
    const char* mode;
    const char* expected;
  } cases[] = {
      {"table",
       "E                   N        W       C\n"
       "------------------  -------  ------  ------\n"
       "a\\x1b]0;title\\x07b  x\\ny\\tz  日本😀  \\u009b\n"
       "(1 row)\n"},
      {"box",
       "┌────────────────────┬─────────┬────────┬────────┐\n"
       "│ E                  │ N       │ W      │ C      │\n"
       "├────────────────────┼─────────┼────────┼────────┤\n"
       "│ a\\x1b]0;title\\x07b │ x\\ny\\tz │ 日本😀 │ \\u009b │\n"
       "└────────────────────┴─────────┴────────┴────────┘\n"},
      {"markdown",
       "| E                  | N         | W      | C      |\n"
       "|--------------------|-----------|--------|--------|\n"
       "| a\\x1b]0;title\\x07b | x<br>y\\tz | 日本😀 | \\u009b |\n"},
      {"line", "E = a\\x1b]0;title\\x07b\nN = x\\ny\\tz\nW = \u65e5\u672c\U0001F600\nC = \\u009b\n"},
      {"csv",
       "E,N,W,C\na\x1b]0;title\x07"
       "b,\"x\ny\tz\",\u65e5\u672c\U0001F600,\u009b\n"},
      {"tsv",
       "E\tN\tW\tC\na\x1b]0;title\x07"
       "b\tx\\ny\\tz\t\u65e5\u672c\U0001F600\t\u009b\n"},
      {"jsonl",
       "{\"E\":\"a\\u001b]0;title\\u0007b\",\"N\":\"x\\ny\\tz\",\"W\":\"\u65e5\u672c\U0001F600\",\"C\":\"\u009b\"}\n"},
  };
  for (const Case& c : cases) {
    Outcome r = hubsql({"--format", c.mode, sql});
    EXPECT_EQ(r.rc, 0) << c.mode << r.err;
    EXPECT_EQ(r.out, c.expected) << c.mode;
  }
  // A column name is data too.
  EXPECT_EQ(hubsql({"SELECT 1 AS \"a"
                    "\x1b"
                    "[2J\""})
                .out,
            "a\\x1b[2J\n--------\n       1\n(1 row)\n");
}

}  // namespace
}  // namespace cli_test
