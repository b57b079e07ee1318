// Where hubsql takes its SQL from, what it does when a statement fails,
// the dot commands in scripts, and the errors of bad usage and bad input.
#include <gtest/gtest.h>

#include <filesystem>
#include <nlohmann/json.hpp>

#include "run.h"

namespace cli_test {
namespace {

TEST(Sources, EverySourceRunsInTheOrderGiven) {
  TempDir dir;
  const std::string f1 = dir.write("one.sql", "SELECT 'f1' AS F;\n"), f2 = dir.write("two.sql", "SELECT 'f2' AS F;");
  // The args follow --format csv, input is the whole of standard input, and out must equal
  // standard output exactly. An empty line separates two csv results, so a missing, extra or
  // reordered result changes the text.
  const struct Case {
    std::vector<std::string> args;
    const char* input;
    const char* out;
  } cases[] = {
      // Standard input when no SQL is given: statements span lines, end at ';'.
      {{}, "SELECT 1 AS A;\nSELECT\n  2 AS B;  SELECT 3 AS C;\n", "A\n1\n\nB\n2\n\nC\n3\n"},
      // The last statement may lack its ';'.
      {{}, "SELECT 1 AS A", "A\n1\n"},
      {{"-c", "SELECT 'c1' AS C", "SELECT 'p' AS P", "-f", f1, "-c", "SELECT 'c2' AS C", "--file", f2},
       "",
       "C\nc1\n\nP\np\n\nF\nf1\n\nC\nc2\n\nF\nf2\n"},
      // "-", as a file or an argument, is standard input.
      {{"-f", "-", "-c", "SELECT 'c' AS C"}, "SELECT 'in' AS I;", "I\nin\n\nC\nc\n"},
      {{"-"}, "SELECT 'in' AS I;", "I\nin\n"},
      // SQL given: standard input is not read.
      {{"SELECT 'arg' AS A"}, "SELECT 'ignored' AS I;", "A\narg\n"},
      // Nothing to run: nothing printed (no demo).
      {{}, "", ""},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = {"--format", "csv"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    Outcome r = hubsql(args, c.input);
    // Input and error text are streamed into the message because all cases share this one
    // assertion; without them a failure would not tell which case it was.
    EXPECT_EQ(r.rc, 0) << c.input << r.err;
    EXPECT_EQ(r.out, c.out) << c.input;
  }
}

// Each failure is reported where it happened and the next statement runs;
// --bail (or .bail on) stops at the first.  Either way the exit status is 1.
TEST(Sources, AFailedStatementIsReportedAndTheNextRunsUnlessBail) {
  const std::string script =
      "SELECT 1 AS A;\n"
      "SELEC 2;\n"
      "SELECT * FROM NOSUCH;\n"
      "\n"
      "SELECT *\n  FROM MENTRENQ;\n"
      "SELECT 3 AS C;\n";
  const char* errors[] = {
      "hubsql: <stdin>:2: near \"SELEC\": syntax error\n  SELEC 2;\n  ^--- error here\n",
      "hubsql: <stdin>:3: no such table: NOSUCH\n",
      "hubsql: <stdin>:5: MENTRENQ: view ENQMERGE returned 71: the view abandoned the query (71): invalid index "
      "predicates",
  };
  Outcome r = hubsql({"--format", "csv"}, script);
  EXPECT_EQ(r.rc, 1);
  EXPECT_EQ(r.out, "A\n1\n\nC\n3\n");
  size_t at = 0;
  for (const char* e : errors) {
    size_t found = r.err.find(e, at);
    EXPECT_NE(found, std::string::npos) << e << "\n" << r.err;
    at = found == std::string::npos ? at : found;
  }

  for (const auto& bail : {std::vector<std::string>{"--bail"}, std::vector<std::string>{"-c", ".bail on"}}) {
    std::vector<std::string> args = {"--format", "csv"};
    args.insert(args.end(), bail.begin(), bail.end());
    args.insert(args.end(), {"-f", "-"});
    Outcome b = hubsql(args, script);
    EXPECT_EQ(b.rc, 1);
    EXPECT_EQ(b.out, "A\n1\n");
    EXPECT_EQ(b.err, errors[0]);
  }

  // Within one argument too: the statement after one SQLite cannot prepare runs.
  Outcome a = hubsql({"--format", "csv", "SELECT 1 AS A; SELEC; SELECT 2 AS B"});
  EXPECT_EQ(a.rc, 1);
  EXPECT_EQ(a.out, "A\n1\n\nB\n2\n");
  // The caret stands under the place SQLite names, counted in terminal
  // columns (the wide characters before it take two each).
  EXPECT_EQ(a.err,
            "hubsql: near \"SELEC\": syntax error\n"
            "  SELECT 1 AS A; SELEC; SELECT 2 AS B\n"
            "                 ^--- error here\n");
  Outcome wide = hubsql({"SELECT '\u65e5\u672c' AS \"\u8868\" FROM WHERE"});
  EXPECT_EQ(wide.rc, 1);
  EXPECT_EQ(wide.err,
            "hubsql: near \"WHERE\": syntax error\n"
            "  SELECT '\u65e5\u672c' AS \"\u8868\" FROM WHERE\n"
            "                             ^--- error here\n");
}

TEST(Sources, DotCommandsInAScript) {
  TempDir dir;
  const std::string once = dir.path("once.txt"), output = dir.path("output.txt");
  const std::string sub = dir.write("sub.sql", ".mode csv\nSELECT 'sub' AS S;\n");
  const std::string script =
      ".mode CSV\n"
      ".headers off\n"
      ".nullvalue 'no value'\n"
      "SELECT NULL AS X, 'a' AS Y;\n"
      ".once " +
      once +
      "\n"
      "SELECT 'once' AS O;\n"
      "SELECT 'after' AS A;\n"
      ".output " +
      output +
      "\n"
      "SELECT 'into the file';\n"
      ".output\n"
      ".headers on\n"
      ".mode json\n"
      "SELECT 4 AS J;\n"
      ".read " +
      sub +
      "\n"
      "   .quit\n"
      "SELECT 'never' AS N;\n";
  Outcome r = hubsql({}, script);
  EXPECT_EQ(r.rc, 0) << r.err;
  // (json puts no blank line between results; csv, after any result, does.)
  EXPECT_EQ(r.out, "no value,a\n\nafter\n[{\"J\":4}]\n\nS\nsub\n");
  EXPECT_EQ(readFile(once), "once\n");
  EXPECT_EQ(readFile(output), "into the file\n");

  // .tables and .schema know the hub's tables and the view tables.
  Outcome t = hubsql({"-c", ".tables", "-c", ".schema mplxcf", "-c", ".schema MCFSTRCT"});
  EXPECT_EQ(t.rc, 0) << t.err;
  for (const char* name : {"INODESTS", "MGLBLENQ", "MPLXCF", "MENTRENQ", "MPLXWLM", "ENQCHAINS"})
    EXPECT_NE(t.out.find(name), std::string::npos) << name << "\n" << t.out;
  EXPECT_NE(t.out.find("CREATE VIRTUAL TABLE MPLXCF USING MPLXCF(PLXNAME CHAR(8), ORIGINNODE CHAR(32), "
                       "STRUCTNAME CHAR(16), CFSYSTEM CHAR(8), PRBLMUSERS INT32, TOTALUSERS INT32, "
                       "THRUNODE CHAR(32));\n"),
            std::string::npos)
      << t.out;
  EXPECT_NE(t.out.find("CREATE TABLE MCFSTRCT"), std::string::npos) << t.out;
  EXPECT_EQ(t.out.find("CREATE TABLE INODESTS"), std::string::npos) << ".schema TABLE shows that table only";

  // What .tables lists, .schema declares: the analysis tables too.
  const char* chains =
      "CREATE VIRTUAL TABLE ENQCHAINS USING ENQCHAINS(CHAIN INTEGER, DEPTH INTEGER, ENQPLEX TEXT, SYSNAME TEXT, "
      "JOBNAME TEXT, ASID INTEGER, MAJORNAME TEXT, MINORNAME TEXT, WAITTIME INTEGER, BLOCKER TEXT, BLOCKERSYS TEXT, "
      "PATH TEXT, DEADLOCK INTEGER);\n";
  Outcome one = hubsql({"-c", ".schema enqchains"});
  EXPECT_EQ(one.rc, 0) << one.err;
  EXPECT_EQ(one.out, chains);
  Outcome all = hubsql({"-c", ".schema"});
  for (const char* name : {"INODESTS (", "MENTRENQ USING", "ENQWAITERS USING", "ENQBLOCKERS USING", "ENQCHAINS USING"})
    EXPECT_NE(all.out.find(name), std::string::npos) << name;
}

// A dot command may be shortened to a prefix that names it alone; .he is
// .headers (as in the shells people know), .hel is .help.
TEST(Sources, DotCommandsByUniquePrefix) {
  const struct Case {
    std::string script;
    int rc;
    std::string out, err;
  } cases[] = {
      {".he off\n.mo csv\nSELECT 1 AS A, 2 AS B;\n", 0, "1,2\n", ""},
      {".mo\n", 0, "table\n", ""},
      {".m\n", 0, "table\n", ""},  // naming one command alone
      {".tab MPLXC%\n", 0, "MPLXCF\n", ""},
      {".hel\n", 0, "", ""},
      {".n -\nSELECT NULL AS N;\n", 0, "N\n-\n-\n(1 row)\n", ""},
      {"SELECT 1 AS A;\n.q\nSELECT 2 AS B;\n", 0, "A\n-\n1\n(1 row)\n", ""},
      {".exit\nSELECT 2 AS B;\n", 0, "", ""},
      {".o x\n", 1, "", "hubsql: <stdin>:1: '.o' is short for more than one command: .once, .output, .open\n"},
      {".t\n", 1, "", "hubsql: <stdin>:1: '.t' is short for more than one command: .tables, .timer, .trace, .tree\n"},
  };
  for (const Case& c : cases) {
    Outcome r = hubsql({}, c.script);
    EXPECT_EQ(r.rc, c.rc) << c.script << r.err;
    if (c.script == ".hel\n")
      EXPECT_EQ(r.out.rfind(".help ", 0), 0u) << r.out;
    else
      EXPECT_EQ(r.out, c.out) << c.script;
    EXPECT_EQ(r.err, c.err) << c.script;
  }
}

// .open switches hubs (and keeps the one open when the other cannot be
// opened); .show names the hub and the settings.
TEST(Sources, OpenSwitchesHubsAndShowSaysWhich) {
  TempDir dir;
  const std::string other = dir.write("other.sql",
                                      "INSERT INTO INODESTS VALUES ('PLEXZ:SYSZ:PLEXVIEW', 'PLEXZ:GATEWAY', "
                                      "'1000000000000000000000000000000000000000000', 'Y');\n");
  const std::string script = ".mode csv\n.headers off\nSELECT count(*) FROM INODESTS;\n.open " + other +
                             "\nSELECT NODE FROM INODESTS;\n.open " + dir.path("missing.db") +
                             "\nSELECT NODE FROM INODESTS;\n.show\n";
  Outcome r = hubsql({"--trace", "ENQMERGE=error"}, script);
  EXPECT_EQ(r.rc, 1);
  EXPECT_NE(r.err.find("hubsql: <stdin>:6: " + dir.path("missing.db")), std::string::npos) << r.err;
  const std::string demoNodes = hubsql({"--format", "csv", "--no-header", "SELECT count(*) FROM INODESTS"}).out;
  EXPECT_EQ(r.out, demoNodes + "\nPLEXZ:SYSZ:PLEXVIEW\n\nPLEXZ:SYSZ:PLEXVIEW\n" + "      hub: " + other +
                       "\n"
                       "     mode: csv\n"
                       "  headers: off\n"
                       "nullvalue: \"\"\n"
                       "   output: stdout\n"
                       "    timer: off\n"
                       "     bail: off\n"
                       "    trace: ENQMERGE=error\n");
  // The views run on the hub switched to.
  Outcome views = hubsql({"--format", "csv"}, ".open " + other + "\nSELECT PLXNAME FROM MPLXCF;\n");
  EXPECT_EQ(views.rc, 0) << views.err;
  EXPECT_EQ(views.out, "PLXNAME\nPLEXZ\n");
}

// .tree draws what --tree draws, into the current output.
TEST(Sources, TreeAtThePromptIsTheTreeOfTheOption) {
  TempDir dir;
  const std::string file = dir.path("tree.txt");
  // The option's output is the reference for the dot command. It is first checked to hold a known
  // job name, since two empty trees would also compare equal.
  Outcome option = hubsql({"--tree"});
  ASSERT_EQ(option.rc, 0) << option.err;
  ASSERT_NE(option.out.find("BILLJOB1"), std::string::npos) << option.out;
  // .output without a name returns to standard output, so the file holds the tree alone and the
  // later SELECT shows up in dot.out.
  Outcome dot = hubsql({}, ".output " + file + "\n.tree\n.output\nSELECT 'after' AS A;\n");
  EXPECT_EQ(dot.rc, 0) << dot.err;
  EXPECT_EQ(readFile(file), option.out);
  EXPECT_NE(dot.out.find("after"), std::string::npos);
  // A view failure fails the command, explained, and the script goes on.
  Outcome failed = hubsql({"--fault", "CreateAccessPlan=8"}, ".tree\nSELECT 'next' AS N;\n");
  EXPECT_EQ(failed.rc, 1);
  EXPECT_NE(failed.err.find("hubsql: <stdin>:1: MENTRENQ"), std::string::npos) << failed.err;
  EXPECT_NE(failed.out.find("next"), std::string::npos);
}

TEST(Sources, DotCommandErrorsNameTheLineAndCount) {
  const struct Case {
    const char* line;
    const char* message;
  } cases[] = {
      {".frobnicate", "unknown command '.frobnicate'; .help lists the commands"},
      {".mode xml", "unknown mode 'xml'; the modes: table, box, csv, tsv, json, jsonl, markdown, line, hex"},
      {".headers maybe", "usage: .headers on|off"},
      {".read /no/such/file.sql", "cannot read /no/such/file.sql"},
      {".schema NOSUCH", "no table named NOSUCH"},
      {".trace NOSUCH=all",
       "trace setting 'NOSUCH=all' names the unit NOSUCH, which no view table has; the units: ENQMERGE, PLEXCFSV"},
      {".once", "usage: .once FILE"},
      {".tree all", "usage: .tree"},
  };
  for (const Case& c : cases) {
    Outcome r = hubsql({}, std::string("SELECT 1;\n") + c.line + "\nSELECT 2 AS TWO;\n");
    EXPECT_EQ(r.rc, 1) << c.line;
    EXPECT_NE(r.err.find(std::string("hubsql: <stdin>:2: ") + c.message), std::string::npos) << c.line << "\n" << r.err;
    EXPECT_NE(r.out.find("TWO"), std::string::npos) << "the next statement runs: " << c.line;
  }
  // .help lists every command it accepts.
  Outcome h = hubsql({"-c", ".help"});
  for (const char* command : {".tables", ".schema", ".mode", ".headers", ".nullvalue", ".timer", ".once", ".output",
                              ".open", ".read", ".trace", ".tree", ".bail", ".show", ".quit"})
    EXPECT_NE(h.out.find(std::string("\n") + command + " "), std::string::npos) << command;
}

// Bad usage: exit status 2, the program's name first, never a code of the
// option parser's own.
TEST(Sources, BadUsageExitsWithTwo) {
  const struct Case {
    std::vector<std::string> args;
    const char* says;
  } cases[] = {
      {{"--no-such-option"}, "no-such-option"},
      {{"SELECT 1", "--no-such-option", "extra"}, "no-such-option"},
      {{"-c"}, "-c"},
      {{"--format", "xml", "SELECT 1"}, "--format: unknown format 'xml'; the formats: table, box, csv"},
      {{"--trace", "NOSUCH=all", "SELECT 1"}, "names the unit NOSUCH, which no view table has; the units: ENQMERGE"},
      {{"--trace", "=", "SELECT 1"}, "bad trace setting"},
      {{"--fault", "Nothing=1", "SELECT 1"}, "unknown service 'Nothing'"},
      {{"--storage-limit", "-5", "SELECT 1"}, "storage-limit"},
      {{"--hub", "-"}, "--hub - reads the hub from standard input"},
      {{"--hub", "-", "-f", "-"}, "cannot hold SQL as well"},
      {{"--hub", "", "SELECT 1"}, "--hub needs a hub file or a connection string"},
      {{"--hub", "", "--serve", "0"}, "--hub needs a hub file or a connection string"},
      // An option another needs or excludes is refused by name though the
      // command line does not give it.
      {{"--token-file", "f"}, "--token-file requires --serve"},
      {{"--every", "5"}, "--every requires --record"},
      {{"--record", "--every", "5"}, "--record requires --history"},
      {{"--serve", "0", "SELECT 1"}, "SQL excludes --serve"},
      {{"--tree", "-c", "SELECT 1"}, "--command excludes --tree"},
      {{"-qc"}, "--command: 1 required"},
  };
  for (const Case& c : cases) {
    Outcome r = run(HUBSQL_PATH, c.args);
    EXPECT_EQ(r.rc, 2) << c.args.front() << "\n" << r.err;
    EXPECT_EQ(r.err.rfind("hubsql: ", 0), 0u) << r.err;
    EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
  }
  // The services --fault takes are named with the refusal and in --help.
  Outcome f = run(HUBSQL_PATH, {"--fault", "Nothing=1", "SELECT 1"});
  Outcome help = run(HUBSQL_PATH, {"--help"});
  for (const char* service : {"GetParmList", "EmitRow", "FetchRow", "dsq_create_path"}) {
    EXPECT_NE(f.err.find(service), std::string::npos) << service;
    EXPECT_NE(help.out.find(service), std::string::npos) << service;
  }
  EXPECT_NE(help.out.find("Exit status: 0"), std::string::npos);
}

// Every way of writing an option on the command line is taken.
TEST(Sources, OptionsInEachWritingAreTaken) {
  const std::vector<std::vector<std::string>> lines = {
      {"--format=csv", "-c", "SELECT 1 AS one"},    {"--format", "csv", "-qc", "SELECT 1 AS one"},
      {"--format", "csv", "-cSELECT 1 AS one"},     {"--format=csv", "--command=SELECT 1 AS one"},
      {"--format", "csv", "--", "SELECT 1 AS one"},
  };
  for (const auto& args : lines) {
    Outcome r = hubsql(args);
    EXPECT_EQ(r.rc, 0) << args[2] << "\n" << r.err;
    EXPECT_EQ(r.out, "one\n1\n") << args[2];
  }
}

TEST(Sources, HubsAndScriptsThatAreNotWhatTheySeem) {
  TempDir dir;
  std::filesystem::create_directory(dir.path("folder"));
  // The script only inserts a row and creates no table, so the cases that expect the node back
  // also rely on INODESTS being there before the script runs.
  const std::string hub =
      "INSERT INTO INODESTS VALUES ('PLEXA:SYSA:PLEXVIEW', 'PLEXA:GATEWAY', "
      "'1000000000000000000000000000000000000000000', 'Y');\n";
  // Two spellings of the .sql ending with the same text inside: both must be read as a script,
  // whatever the case of the ending.
  const std::string upper = dir.write("HUB.SQL", hub), mixed = dir.write("hub.Sql", hub);
  const char* nodes = "SELECT NODE FROM INODESTS";
  struct Case {
    std::vector<std::string> args;
    std::string input;
    int rc;
    std::string out, err;
  } cases[] = {
      {{"--hub", dir.path("folder"), nodes}, "", 1, "", dir.path("folder") + ": is a folder, not a hub"},
      {{"--hub", upper, "--format", "csv", nodes}, "", 0, "NODE\nPLEXA:SYSA:PLEXVIEW\n", ""},
      {{"--hub", mixed, "--format", "csv", nodes}, "", 0, "NODE\nPLEXA:SYSA:PLEXVIEW\n", ""},
      {{"--hub", "-", "--format", "csv", nodes}, hub, 0, "NODE\nPLEXA:SYSA:PLEXVIEW\n", ""},
      {{"--hub", "-", nodes}, "INSERT INTO NOSUCH VALUES (1);\n", 1, "", "<stdin>:1: no such table: NOSUCH"},
      {{"-f", dir.path("folder")}, "", 1, "", dir.path("folder") + ": is a folder, not a script"},
      {{"-f", dir.path("missing.sql")}, "", 1, "", "cannot read " + dir.path("missing.sql")},
  };
  // The failure messages use args[1], so a new case needs at least two arguments. Cases without
  // --hub run on the demo hub, which the helper adds. An empty err means standard error is not
  // checked.
  for (const Case& c : cases) {
    Outcome r = hubsql(c.args, c.input);
    EXPECT_EQ(r.rc, c.rc) << c.args[1] << "\n" << r.err;
    EXPECT_EQ(r.out, c.out) << c.args[1];
    if (!c.err.empty()) {
      EXPECT_NE(r.err.find(c.err), std::string::npos) << r.err;
    }
  }
}

TEST(Sources, ListAsJson) {
  Outcome r = run(HUBSQL_PATH, {"--list", "--format", "JSON"});
  ASSERT_EQ(r.rc, 0) << r.err;
  nlohmann::json tables = nlohmann::json::parse(r.out);
  ASSERT_EQ(tables.size(), 10u);  // the seven view tables, then the three analysis tables
  EXPECT_EQ(tables[0]["table"], "MPLXCF");
  EXPECT_EQ(tables[0]["unit"], "PLEXCFSV");
  EXPECT_EQ(tables[0]["rowSize"], 104);
  EXPECT_EQ(tables[0]["version"], "V130");
  EXPECT_EQ(tables[0]["columns"][4],
            (nlohmann::json{{"name", "PRBLMUSERS"},
                            {"type", "INT32"},
                            {"offset", 64},
                            {"width", 4},
                            {"indexPredicate", false},
                            {"meaning", "its connected users in a problem state (a count; the view ranks by it)"}}));
  EXPECT_EQ(tables[6]["table"], "MENTRENQ");
  bool reportIsIndex = false;
  for (const auto& c : tables[6]["columns"])
    if (c["name"] == "REPORT") reportIsIndex = c["indexPredicate"];
  EXPECT_TRUE(reportIsIndex);
  EXPECT_EQ(tables[9]["table"], "ENQCHAINS");
  EXPECT_EQ(tables[9]["over"], "MENTRENQ");
  EXPECT_EQ(tables[7]["columns"][0],
            (nlohmann::json{{"name", "ENQPLEX"}, {"type", "TEXT"}, {"meaning", "the enqplex"}}));
}

}  // namespace
}  // namespace cli_test
