// options.cpp - hubsql's options, one row each, in --help's order.
#include "options.h"

#include <cstdlib>
#include <iterator>

#include "output.h"

namespace hubsql {
namespace {

using hub::cli::optionFlag;
using hub::cli::optionValue;

// Validator for --load-timeout, in the parser's convention: an empty string accepts the value, and
// any other string is the error shown to the user. It only judges the text and leaves it
// unchanged. Fractions and exponents pass, so "0.5" and "1e3" are accepted, while "0", "-3", "60s"
// and an empty value are refused with the one message. A plain positive-number check would not set
// the upper bound kept here.
std::string positiveSeconds(const std::string& v) {
  char* end = nullptr;
  // strtod converts the longest numeric start of the text and leaves `end` at the first character
  // it did not use. For "60s" it returns 60 with `end` at the "s"; for "abc" it returns 0 with
  // `end` still at the beginning. The number alone therefore cannot tell a good value from a bad
  // one, and the next line needs both results.
  double d = std::strtod(v.c_str(), &end);
  // Four conditions, each for a different bad input. `end` still at the start means no digits were
  // read, as with an empty value; a character left at `end` means trailing text, as in "60s". The
  // test d > 0 refuses zero and negatives, and also "nan", for which every ordered comparison is
  // false. The test d < 1e9 refuses "inf" and numbers too large for a double, which strtod returns
  // as infinity. The upper bound is exclusive: 999999999 passes, 1e9 does not.
  return end != v.c_str() && !*end && d > 0 && d < 1e9 ? "" : "SECONDS must be a positive number";
}

// The man page's headings.
constexpr const char* kHub = "The hub";
// A row joins a section by carrying its heading as `group`, and the manual writer compares the two
// by their text. The rows of this section are spread over the table, from --command near the
// middle to --tree close to the end, and the man page gathers them in table order.
constexpr const char* kSql = "What runs";
// A row's `group` affects the man page only: addOptions never hands it to the parser, so moving a
// row to another heading leaves --help as it was.
constexpr const char* kOutput = "Output";
// Rows of other groups stand between this section's rows: --views comes between --fault and
// --storage-limit, and --load-timeout between --call-limit and --leak-check. Regrouping the man
// page therefore needs no reordering of the table, which would change --help as well.
constexpr const char* kViews = "The views' messages and limits";
// Within this group the order of the rows matters beyond looks. --serve comes first because
// --token-file and --metrics-min-interval need it and --metrics excludes it, and --metrics in turn
// comes before --metrics-file, which needs it.
constexpr const char* kServe = "Serving and metrics";
// The rows of this group form a chain: --every, --keep and --snapshots need --record, which needs
// --history. Each has to stay below the one it names, or the parser would be asked for an option
// it does not have yet.
constexpr const char* kHistory = "The history";
// The help row is the first of the table, and so of --help, yet it appears in the man page's last
// section, because sections follow the heading list in writeOptionsManual and not the table.
constexpr const char* kAbout = "About hubsql";

// The three ways to give SQL, as the `excludes` of the options that take none: --serve, --record
// and --tree. Each entry must equal one whole name of a row, so "--command" finds "-c,--command"
// but "--comm" would find nothing, and the parser throws when told to exclude an option it does
// not know. The rows named here have to stay above those that use the list. An exclusion works
// both ways in the parser, so the rows for SQL, --command and --file need no entry of their own.
const std::vector<std::string> kTakesSql = {"SQL", "--command", "--file"};

// Builds the rows that addOptions registers and writeOptionsManual prints. A row must set `add`,
// which has no default and is called without a check; a row without `argument` is shown as a flag
// in the man page. Designated initializers have to follow the order of OptionRow's fields.
// optionValue and optionFlag reach direct members of CommandLine only, so fields of a nested
// struct, such as record.history, use a lambda, which must capture nothing to become a function
// pointer. The help row has to keep the name "--help", by which addOptions recognizes a request
// for the full table.
std::vector<OptionRow> makeTable() {
  using C = CommandLine;
  // Made in place and moved into the table: a list to initialize it from
  // would be copied, every text and check a second time at every start.
  OptionRow rows[] = {
      {.names = "-h,--help",
       .help = "Print this help message and exit",
       .add = [](CLI::App& app, C&, const OptionRow& row) { return app.set_help_flag(row.names, row.help); },
       .group = kAbout,
       .manual = "Describes the tables, options, formats, trace units and services, and the exit statuses."},
      {.names = "--hub",
       .help = "hub: SQLite database file, .sql script of INSERT statements, - for a script on standard "
               "input, or a PostgreSQL connection string (default: the demo hub)",
       .add = optionValue<&C::hubFile>,
       .group = kHub,
       .argument = "FILE",
       .manual = R"roff(The hub: an SQLite database file (opened read-only), or a script of INSERT
statements whose name ends in
.B .sql
in any case, loaded into a fresh hub in memory.
.B \-\-hub \-
reads the script from standard input.
Or a PostgreSQL database: a libpq connection URI
.RB ( postgresql://... )
or a
.B "host=... dbname=..."
string, the password only from
.B PGPASSWORD
or
.I ~/.pgpass
(a connection string holding one is refused).
The views then read the hub's tables there, each view query in one
read-only REPEATABLE READ snapshot; the view and analysis tables and the SQL
over them still run in hubsql's SQLite engine, while the hub's own tables are
queried in PostgreSQL itself.
A hub's routes (the table hub_routes in PostgreSQL, HUB_ROUTES in an SQLite
file: PATTERN, TARGET) send the statements AT the nodes matching PATTERN
.RB ( * " for any characters)"
to the PostgreSQL database or SQLite file TARGET names.
Without it: the demo hub of the installation.)roff"},
      {.names = "--init-hub",
       .help = "make the hub schema in the PostgreSQL database CONNINFO (with --hub: copy that hub's rows "
               "into it), then stop",
       .add = optionValue<&C::initHub>,
       .typeName = "CONNINFO",
       .group = kHub,
       .argument = "CONNINFO",
       .manual = R"roff(Makes the hub schema in the PostgreSQL database CONNINFO names (what is there
stays), and with
.B \-\-hub
copies that hub's rows into it; then stops.)roff"},
      {.names = "--connect-timeout",
       .help = "seconds a PostgreSQL hub or route may take to connect (default 10)",
       .add = optionValue<&C::connectTimeout>,
       .check = CLI::PositiveNumber,
       .group = kHub,
       .argument = "SECONDS",
       .manual = "How long a PostgreSQL hub or route may take to connect (default 10)."},
      {.names = "--statement-timeout",
       .help = "seconds a statement may run on a PostgreSQL hub or route (default 30)",
       .add = optionValue<&C::statementTimeout>,
       .check = CLI::PositiveNumber,
       .group = kHub,
       .argument = "SECONDS",
       .manual = R"roff(How long a statement may run on a PostgreSQL hub or route (default 30); one
that runs longer fails, and a server that does not answer at all is given up
about 4 seconds later.)roff"},
      {.names = "--pool-size",
       .help = "connections kept open to each PostgreSQL hub or route target, reused by later queries "
               "(default 8)",
       .add = optionValue<&C::poolSize>,
       .check = CLI::PositiveNumber,
       .group = kHub,
       .argument = "N",
       .manual = R"roff(How many connections to each PostgreSQL hub or route target are kept open
between queries and reused (default 8); with \-\-serve, also the most
requests hold to one target at once.  A kept connection is checked before it
is used again, and replaced when its server has gone.)roff"},
      {.names = "--route-targets",
       .help = "the targets the hub's routes may reach, one a line of FILE: a host, a PostgreSQL connection "
               "string or an SQLite file (default: none)",
       .add = optionValue<&C::routeTargets>,
       .typeName = "FILE",
       .group = kHub,
       .argument = "FILE",
       .manual = R"roff(The targets the hub's routes may reach, one a line of FILE (blank lines and
lines starting with # left out): a host, a PostgreSQL connection string (its
password, if any, is the one the route offers) or an SQLite file.
A route to any other target fails its nodes' statements; without this option
no route is followed.
.B PGPASSWORD
is never offered to a route, nor an entry of
.I ~/.pgpass
whose host is *.)roff"},
      {.names = "--busy-timeout",
       .help = "milliseconds a statement on an SQLite hub or route file waits for a writer's lock (default 5000)",
       .add = optionValue<&C::busyTimeout>,
       .typeName = "MS",
       .check = CLI::NonNegativeNumber,
       .group = kHub,
       .argument = "MS",
       .manual = R"roff(How long a statement on an SQLite hub or route file waits for a writer's
lock (default 5000 milliseconds); one that still finds the file locked fails
its view query as "locked by a writer" (503 from
.BR \-\-serve ).)roff"},
      {.names = "-c,--command",
       .help = "SQL to run (statements, or one dot command); repeatable",
       .add = optionValue<&C::commands>,
       .oneValueEach = true,
       .group = kSql,
       .argument = "SQL",
       .manual = "Runs SQL: statements, or one dot command.  Repeatable."},
      {.names = "-f,--file",
       .help = "run the statements and dot commands of FILE (- for standard input); repeatable",
       .add = optionValue<&C::files>,
       .oneValueEach = true,
       .group = kSql,
       .argument = "FILE",
       .manual = R"roff(Runs the statements and dot commands of FILE;
.B \-
is standard input.  Repeatable.)roff"},
      {.names = "--demo",
       .help = "print every summary view table and the MENTRENQ report, each after a title line",
       .add = optionFlag<&C::demo>,
       .group = kSql,
       .manual = "Prints every summary view table and the MENTRENQ report, each after a title line."},
      {.names = "--format",
       .help = "output format: " + modeNames() + " (any case; default table)",
       .add = optionValue<&C::formatName>,
       .group = kOutput,
       .argument = "FORMAT",
       .manual = R"roff(The output format, in any case (see OUTPUT).  Default
.BR table .)roff"},
      {.names = "--no-header",
       .help = "leave the column names out (and table's row count)",
       .add = optionFlag<&C::noHeader>,
       .group = kOutput,
       .manual = "Leaves the column names out (and, in table, the row count)."},
      {.names = "--null",
       .help = "what NULL shows as (default: nothing)",
       .add = optionValue<&C::nullText>,
       .group = kOutput,
       .argument = "TEXT",
       .manual = "What NULL shows as (default: nothing).  JSON keeps its null."},
      {.names = "--bail",
       .help = "stop at the first failing statement",
       .add = optionFlag<&C::bail>,
       .group = kSql,
       .manual = "Stops at the first failing statement."},
      {.names = "-q,--quiet",
       .help = "drop the views' own messages (a --trace-file still gets them all)",
       .add = optionFlag<&C::quiet>,
       .group = kViews,
       .manual = "Drops the views' own messages from standard error (a trace file still gets them all)."},
      {.names = "--sql-log",
       .help = "write every statement the views prepare to FILE (JSON Lines)",
       .add = optionValue<&C::sqlLog>,
       .group = kViews,
       .argument = "FILE",
       .manual = "Writes every statement the views prepare to FILE, one JSON object per line."},
      {.names = "--trace",
       .help = "trace setting, e.g. ENQMERGE=flow,detail,error",
       .add = optionValue<&C::trace>,
       .group = kViews,
       .argument = "SETTING",
       .manual = R"roff(The trace setting: items
.IB UNIT = FLAGS
or
.IB UNIT . ROUTINE = FLAGS
separated by commas; FLAGS is a number (0x41) or names joined by
.B +
or
.BR , :
.BR flow ,
.BR detail ,
.BR error ,
.BR all ,
.BR none .
A unit is a deliverable's name; any other is refused.)roff"},
      {.names = "--trace-file",
       .help = "write the trace and every view message to FILE instead of standard error",
       .add = optionValue<&C::traceFile>,
       .group = kViews,
       .argument = "FILE",
       .manual = R"roff(Writes the trace, and every message of the views, to FILE (appended) instead
of standard error.)roff"},
      {.names = "--fault",
       .help = "SERVICE[#N]=STATUS: the Nth call of SERVICE in each view query fails",
       .add = optionValue<&C::faultTexts>,
       .oneValueEach = true,
       .group = kViews,
       .argument = R"roff(SERVICE\fR[\fP#N\fR][\fP=STATUS\fR]\fP)roff",
       .manual = R"roff(Makes the Nth call of a host service in each view query fail with STATUS;
\-\-help lists the services.)roff"},
      {.names = "--views",
       .help = "folder of the view libraries (default: hubsql's installation, or beside it)",
       .add = optionValue<&C::views>,
       .group = kHub,
       .argument = "DIR",
       .manual = "The folder of the view libraries (default: the installation's, or beside hubsql)."},
      {.names = "--storage-limit",
       .help = "storage budget of a view query in bytes",
       .add = optionValue<&C::storageLimit>,
       .check = CLI::NonNegativeNumber,
       .group = kViews,
       .argument = "BYTES",
       .manual = "The storage budget of a view query."},
      {.names = "--call-limit",
       .help = "process calls allowed per view query",
       .add = optionValue<&C::callLimit>,
       .check = CLI::PositiveNumber,
       .group = kViews,
       .argument = "N",
       .manual = "The process calls a view query may make."},
      {.names = "--load-timeout",
       .help = "longest time a .sql hub script may take to load (default 60)",
       .add = optionValue<&C::loadTimeout>,
       .typeName = "SECONDS",
       .check = CLI::Validator(positiveSeconds, "", ""),
       .group = kHub,
       .argument = "SECONDS",
       .manual = R"roff(The longest time a
.B .sql
hub script may take to load (default 60).)roff"},
      {.names = "--leak-check",
       .help = "report SQL objects and paths a view leaves alive, and fail",
       .add = optionFlag<&C::leakCheck>,
       .group = kViews,
       .manual = "Reports SQL objects and paths a view leaves alive, and fails the statement."},
      {.names = "--version",
       .help = "print the version",
       .add = optionFlag<&C::version>,
       .group = kAbout,
       .manual = "Prints the version."},
      {.names = "--list",
       .help = "list the view tables, their columns with what each holds, and the deliverable answering each, with "
               "its version (--format json: as JSON)",
       .add = optionFlag<&C::list>,
       .group = kAbout,
       .manual = R"roff(Lists the view tables, their columns with what each holds, and the deliverable
answering each with its version; as one JSON array with
.BR "\-\-format json" .)roff"},
      {.names = "SQL",
       .help = "SQL statements (SQLite syntax), or - for standard input",
       .add = optionValue<&C::sql>,
       .group = kSql,
       .manual = R"roff(SQL statements (SQLite syntax), or one dot command;
.B \-
is standard input.)roff"},
      {.names = "--serve",
       .help = "serve the live page and its JSON API at [ADDRESS:]PORT (default address 127.0.0.1; any other "
               "needs an access token)",
       .add = optionValue<&C::serveAt>,
       .typeName = "[ADDRESS:]PORT",
       .excludes = kTakesSql,
       .group = kServe,
       .argument = R"roff(\fR[\fPADDRESS\fB:\fP\fR]\fPPORT)roff",
       .manual = R"roff(Serves a live page of the sysplexes (the six summaries, the MENTRENQ report
with its detail rows, the blocker graph) at
.BI http:// ADDRESS : PORT /
and a JSON API under
.BR /api/ ,
reading the hub afresh for every request, until SIGINT or SIGTERM.  The
address is 127.0.0.1 unless given (PORT 0: any free port, named in the
start-up line on standard error).  Without a token only requests addressed to
a loopback name are answered; any other address needs a token.
.B /api/sql
runs one SELECT sent as a JSON POST (an authorizer refuses anything else)
within a row limit and a time limit.  Takes no SQL.)roff"},
      {.names = "--token-file",
       .help = "with --serve: the access token, the first line of FILE (default: the environment variable "
               "HUBSQL_TOKEN)",
       .add = optionValue<&C::tokenFile>,
       .typeName = "FILE",
       .needs = {"--serve"},
       .group = kServe,
       .argument = "FILE",
       .manual = R"roff(With \-\-serve: the access token (16 characters at least), the first line of
.IR FILE ;
default the environment variable HUBSQL_TOKEN.  Requests to
.B /api/
send it as
.BR "Authorization: Bearer TOKEN" ;
the page takes it from its address
.RB ( #token=TOKEN ).
.B GET /metrics
needs it too.)roff"},
      {.names = "--metrics",
       .help = "print the hub's metrics in the Prometheus text format",
       .add = optionFlag<&C::metrics>,
       .excludes = {"SQL", "--command", "--file", "--serve"},
       .group = kServe,
       .manual = R"roff(Prints the hub's metrics in the Prometheus text format (version 0.0.4), the
same as
.B GET /metrics
of \-\-serve: the six summaries' headline values per sysplex, the
contention per enqplex, the contended resources waited on longest, and the
health of the hub and of each view.  Exit status 1 when the hub or a view
failed (the metrics say which).  Takes no SQL.)roff"},
      {.names = "--metrics-file",
       .help = "with --metrics: write them to FILE atomically instead",
       .add = optionValue<&C::metricsFile>,
       .typeName = "FILE",
       .needs = {"--metrics"},
       .group = kServe,
       .argument = "FILE",
       .manual = R"roff(With \-\-metrics: writes them to
.I FILE
instead, atomically (a temporary file beside it renamed over it), for a
textfile collector.)roff"},
      {.names = "--metrics-resources",
       .help = "contended resources in the metrics, those waited on longest (default 20)",
       .add = [](CLI::App& app, C& values,
                 const OptionRow& row) { return app.add_option(row.names, values.metricsOptions.resources, row.help); },
       .check = CLI::NonNegativeNumber,
       .group = kServe,
       .argument = "N",
       .manual = R"roff(The contended resources in the metrics: the N waited on longest (default
20; 0: none), so that the number of series stays bounded.)roff"},
      {.names = "--metrics-min-interval",
       .help = "with --serve: seconds between two reads of the hub for GET /metrics (default 10)",
       .add = optionValue<&C::metricsInterval>,
       .typeName = "SECONDS",
       .check = CLI::Range(0.0, 86400.0),
       .needs = {"--serve"},
       .group = kServe,
       .argument = "SECONDS",
       .manual = R"roff(With \-\-serve: GET /metrics reads the hub at most once in SECONDS
(default 10); scrapes in between, and those that arrive while a read runs,
get its answer, with its age in
.BR hubviews_cache_age_seconds .)roff"},
      {.names = "--tree",
       .help = "draw the contention analysis: who holds up whom, deadlocks first",
       .add = optionFlag<&C::tree>,
       .excludes = kTakesSql,
       .group = kSql,
       .manual = R"roff(Draws the contention analysis per enqplex and resource: who holds up whom,
deadlocks first.  Takes no SQL.)roff"},
      {.names = "--history",
       .help = "the history file: what --record writes, and otherwise read-only beside the hub as schema history "
               "(hubsql --help-history lists its tables)",
       .add = [](CLI::App& app, C& values,
                 const OptionRow& row) { return app.add_option(row.names, values.record.history, row.help); },
       .typeName = "FILE",
       .group = kHistory,
       .argument = "FILE",
       .manual = R"roff(The history file.  With \-\-record it is written (made when missing, upgraded
from an older schema version); otherwise it is attached read-only as schema
.B history
beside the hub, e.g.
.BR "SELECT * FROM history.ENQEPISODES" .
A file that is not a history, or one of a newer version, is refused.)roff"},
      {.names = "--record",
       .help = "take a snapshot of every view and analysis table into --history every interval, until Ctrl-C or "
               "SIGTERM (with --serve: while serving)",
       .add = optionFlag<&C::recording>,
       .needs = {"--history"},
       .excludes = kTakesSql,
       .group = kHistory,
       .manual = R"roff(Takes a snapshot of every view and analysis table into \-\-history every
interval, each in one transaction, and follows the episodes of contention
and the deadlock rings across them, until SIGINT or SIGTERM (the snapshot
under way is finished).  With \-\-serve it records while serving.  One
recorder per history: a second is refused, naming the first.)roff"},
      {.names = "--every",
       .help = "with --record: seconds between snapshots (default 60)",
       .add = [](CLI::App& app, C& values,
                 const OptionRow& row) { return app.add_option(row.names, values.record.everySeconds, row.help); },
       .typeName = "SECONDS",
       .check = CLI::Range(int64_t{1}, int64_t{86400}),
       .needs = {"--record"},
       .group = kHistory,
       .argument = "SECONDS",
       .manual = "With \\-\\-record: seconds between snapshots (default 60)."},
      {.names = "--keep",
       .help = "with --record: how long snapshots are kept, e.g. 12h, 30d (default 7d)",
       .add = optionValue<&C::keepText>,
       .typeName = "DURATION",
       .needs = {"--record"},
       .group = kHistory,
       .argument = "DURATION",
       .manual = R"roff(With \-\-record: how long snapshots are kept:
.BR 90s ", " 30m ", " 12h ", " 7d
(default 7d).  Older ones are pruned in the transaction of each new snapshot.)roff"},
      {.names = "--snapshots",
       .help = "with --record: stop after N snapshots",
       .add = [](CLI::App& app, C& values,
                 const OptionRow& row) { return app.add_option(row.names, values.record.snapshots, row.help); },
       .typeName = "N",
       .check = CLI::PositiveNumber,
       .needs = {"--record"},
       .group = kHistory,
       .argument = "N",
       .manual = "With \\-\\-record: stop after N snapshots."},
      {.names = "--help-history",
       .help = "list the history's tables and columns",
       .add = optionFlag<&C::helpHistory>,
       .group = kHistory,
       .manual = "Lists the history's tables and columns."},
  };
  // The braces hold two iterators, which do not convert to rows, so they select the vector's range
  // constructor and not a list of two elements. The move iterators let it take over each row's
  // strings, lists and check. The emptied array is destroyed on return, so nothing may use `rows`
  // after this. The `const char*` fields are copied as pointers, which is why they must point to
  // text that lasts as long as the program, as literals do. kTakesSql was copied into its rows and
  // stays whole.
  return {std::make_move_iterator(std::begin(rows)), std::make_move_iterator(std::end(rows))};
}

}  // namespace

// Gives the parser and the man page the same rows, by a reference that stays valid until the
// program's statics are destroyed. The rows are shared and const; what a command line gave goes
// into the caller's CommandLine, so parsing leaves the table unchanged.
const std::vector<OptionRow>& optionTable() {
  // Built at the first call and kept; the language makes concurrent first calls wait for one
  // construction. The help text of --format, which includes modeNames(), is put together at that
  // moment and not again. makeTable copies kTakesSql, itself set up during static initialization,
  // so the first call belongs after that, in code reached from main, and not in the initializer of
  // another file's global.
  static const std::vector<OptionRow> kOptions = makeTable();
  return kOptions;
}

// Registers the rows that `args` may give, plus those they lead to through `needs` and `excludes`.
// With "--every 5" the pass from the end marks --record, then through it --history, --command and
// --file; SQL, a positional, is registered anyway. The parser writes into the fields of `values`
// while parsing, so `values` must stay in place until the parse is over. An option left out is
// unknown to `app`, and asking for it by name afterwards throws.
void addOptions(CLI::App& app, CommandLine& values, std::span<const char* const> args) {
  // Passing `args`, even an empty span, selects the short registration; only leaving the argument
  // out registers every row. With no arguments just the positional SQL is set up. The selection
  // may take in too much, at the cost of time alone: "-fcheck.sql" contains an "h", which looks
  // like -h and so brings in the whole table.
  hub::cli::addOptions(app, values, optionTable(), args);
}

// Writes the section from the full table, whatever the current command line holds, so the man page
// does not depend on how the program was started. Each row contributes its names, `argument` and
// `manual`; the `help` text is not used here, so a changed default or limit has to be edited in
// both texts.
void writeOptionsManual(std::ostream& out) {
  // This list sets the order of the sections, and within each the rows keep their table order. A
  // row whose `group` is not listed here would be dropped from the man page without an error, so a
  // new heading must be added to the list as well as declared above. A listed heading without rows
  // would still print its title.
  hub::cli::writeOptionsManual(out, optionTable(), {kHub, kSql, kOutput, kViews, kServe, kHistory, kAbout});
}

}  // namespace hubsql
