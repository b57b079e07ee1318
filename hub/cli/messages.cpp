// messages.cpp - hubsql's help texts and its listing of the view tables.
#include "messages.h"

#include <iomanip>
#include <nlohmann/json.hpp>
#include <optional>
#include <ostream>
#include <sstream>

#include "hub/analysis/analysis.h"
#include "hub/host.h"
#include "hub/server/column_notes.h"
#include "hub/server/view_schema.h"
#include "output.h"
#include "trace_setting.h"

namespace hubsql {
namespace {

using hub::server::CatalogTable;

// What each view table answers, one line each, in catalog order.
struct TableAbout {
  const char* table;
  const char* answers;
};
// aboutTable finds a row by its name, so the order here does not affect the lookup. A table
// without a row is still listed, with "(no description)" as its text.
const TableAbout kAbout[] = {
    {"MPLXCF", "per PlexHub, the coupling facility structure with the most problem users"},
    {"MPLXGRS", "per PlexHub, the system slowest to answer GRS requests"},
    {"MPLXENQ", "per PlexHub, the global enqueue waited on longest"},
    {"MPLXDAS", "per PlexHub, the DASD group with the most contended volume"},
    {"MPLXXCF", "per PlexHub, the XCF group with the most members in trouble"},
    {"MPLXWLM", "per PlexHub, the period-1 service class furthest from its goal"},
    {"MENTRENQ",
     "enqueue contention merged over each enqplex: one row per contended "
     "resource (report), or per owner and waiter of one resource (detail)"},
    {"ENQWAITERS",
     "every waiter of a contended resource, longest wait first, with the "
     "resource's top blocker"},
    {"ENQBLOCKERS",
     "every holder of a contended resource, longest blocking first, with the "
     "tasks it blocks directly or through others"},
    {"ENQCHAINS",
     "dependency chains: each root blocker or deadlock ring, and every task "
     "waiting on it, by depth"},
};

// The note on a column; every column has one (a test holds the notes to the
// catalogs).
std::string noteOn(const char* table, const char* column) {
  // A std::string must not be built from a null pointer, so a column without a note becomes an
  // empty string and its meaning is printed blank.
  const char* note = hub::server::columnNote(table, column);
  return note ? note : "";
}

// `text` broken at blanks into lines of at most 80 characters, the first
// starting at column `indent`, the others indented to it.
std::string wrapped(const std::string& text, size_t indent) {
  // indent must stay below 80: the subtraction is unsigned, and a larger value would wrap round to
  // a huge width. The callers here pass between 2 and 37.
  const size_t room = 80 - indent;
  std::string out, rest = text;
  while (rest.size() > room) {
    // The search includes index room itself, so a line may fill its width exactly. With indent 22
    // room is 58, and the text for MPLXCF has its last usable blank at index 58: the first line
    // ends after "most", at column 80, and "problem users" goes to the next.
    size_t cut = rest.rfind(' ', room);
    // Without a blank to break at, the rest goes out whole on an overlong line, since words are
    // not split. A blank at index 0 counts as none, as breaking there would give an empty line.
    if (cut == std::string::npos || cut == 0) break;
    // The blank at the break is dropped; the newline and the indent take its place.
    out += rest.substr(0, cut) + "\n" + std::string(indent, ' ');
    rest = rest.substr(cut + 1);
  }
  return out + rest;
}

}  // namespace

// Fixed text, broken into lines by hand, around three parts that vary: the path of the default
// hub, the view tables and the analysis tables. The two table lists are read from the server's own
// definitions, so a table added there appears here without a change to this text.
std::string helpDescription(const std::string& defaultHub) {
  std::ostringstream s;
  s << "hubsql - SQL on a monitoring hub and on the tables of its seven views.\n"
       "\n"
       "The hub is the data server's database: the node directory INODESTS and the\n"
       "agents' tables that the views query at the nodes they find there.  --hub FILE\n"
       "names it: an SQLite database file (opened read-only), or a .sql script (any\n"
       "case) of INSERT statements loaded into a fresh hub in memory; --hub - reads\n"
       "that script from standard input.  Without --hub: the demo hub,\n"
    << "  " << defaultHub
    << "\n"
       "\n"
       "--hub also takes a PostgreSQL database: a libpq connection URI\n"
       "(postgresql://...) or a 'host=... dbname=...' string, the password only from\n"
       "PGPASSWORD or ~/.pgpass.  The views then read the hub's tables there, each view\n"
       "query in one read-only snapshot; the view and analysis tables and the SQL\n"
       "over them still run here, but the hub's own tables (INODESTS, the agents'\n"
       "tables, hub_routes) are queried in PostgreSQL itself, with psql.\n"
       "--init-hub CONNINFO makes the hub schema in that database, and with --hub\n"
       "copies that hub's rows into it.  A hub's routes (hub_routes in PostgreSQL,\n"
       "HUB_ROUTES in an SQLite file: PATTERN, TARGET) send the statements AT the\n"
       "nodes matching PATTERN ('*' for any characters) to the database TARGET\n"
       "names: a PostgreSQL connection string or an SQLite file.\n"
       "\n"
       "SQL comes from the arguments, -c SQL and -f FILE, in the order given; without\n"
       "any, from standard input, or from the prompt when that is a terminal.\n"
       "Statements end at ';' and may span lines; a line beginning with '.' is a dot\n"
       "command (.help lists them).  --demo prints every view table and the report.\n"
       "\n"
       "A query on a view table runs the view at that moment: its deliverable, a\n"
       "library hubsql finds beside itself or in its installation (or in --views DIR),\n"
       "asks the hub's nodes and returns the rows.  The view tables (hubsql --list\n"
       "shows their columns):\n";
  // Two blanks and two fields of 10 make the 22 columns handed to wrapped as the indent. setw pads
  // but does not cut, so a name or unit longer than its field would push the first line out of
  // step with the lines under it.
  for (const CatalogTable& t : hub::server::catalog())
    s << "  " << std::left << std::setw(10) << t.name << std::setw(10) << t.unit << wrapped(aboutTable(t.name), 22)
      << '\n';
  s << "The analysis tables, over MENTRENQ (the report joined with its detail rows):\n";
  // Here the indent is 2 + 13 = 15. The longest name described above, ENQBLOCKERS, has 11 letters
  // and so keeps two blanks after it.
  for (const hub::server::AnalysisTableDef& t : hub::server::analysisTables())
    s << "  " << std::left << std::setw(13) << t.name << wrapped(aboutTable(t.name), 15) << '\n';
  s << "--tree draws the same analysis per enqplex and resource, deadlocks first.\n";
  return s.str();
}

// The format names, the sizing batch, the trace units and the service names are filled in from the
// program, so they follow a change there. Everything else is literal and has to be kept in step by
// hand: the 20 message lines per query, for one, are the messageLimit that makeServerOptions sets
// in main.cpp.
std::string helpFooter() {
  // Neighbouring literals are joined by the compiler, so a + stands only where a computed string
  // comes in. The literal before each call to wrapped ends in two blanks, matching the indent of 2
  // given to it for the lines that follow.
  return "MENTRENQ answers only through its index predicates, in one of two forms:\n"
         "  report  SELECT * FROM MENTRENQ WHERE REPORT = 'YES'\n"
         "          one summary row per contended resource of every enqplex\n"
         "  detail  SELECT * FROM MENTRENQ WHERE MAJORNAME = '...' AND MINORNAME = '...'\n"
         "            AND ENQPLEX = '...'\n"
         "          one row per owner and waiter of that resource in that enqplex\n"
         "Every other constraint is checked by SQLite on the view's rows, so the report\n"
         "narrows as any table does (... WHERE REPORT = 'YES' AND ENQPLEX = 'PLEXA').\n"
         "Given neither form, the view gets every constraint and abandons the query\n"
         "(return code 71).  The summary tables are handed no predicates: each runs\n"
         "its view once per statement and SQLite filters the rows.\n"
         "\n"
         "Output: --format (or .mode) takes, in any case:\n"
         "  " +
         modeNames() +
         "\n"
         "Rows are written as they arrive; table, box and markdown size their columns on\n"
         "the first " +
         std::to_string(kSizingBatch) +
         " rows.  Widths count terminal columns (a wide character takes two).  Table,\n"
         "box, markdown and line show a control character in a value visibly (\\n, \\t,\n"
         "\\x1b...); csv, tsv, json, jsonl and hex keep the bytes exact.  A blob shows as\n"
         "X'hex', and in JSON as a string of hex digits.  jsonl is one JSON object per\n"
         "line; hex is each row a view emitted, its bytes in hex.\n"
         "\n"
         "The analysis: a task is (ENQPLEX, SYSNAME, ASID, JOBNAME).  A waiter waits on\n"
         "its resource's top blocker (BLOCKER): the first true owner, else the first\n"
         "holder, else none (the owner is not visible).  A task that waits for one\n"
         "resource and is the top blocker of another links two waits into a chain.\n"
         "ENQCHAINS starts each chain (CHAIN) at a root blocker, which waits for nothing,\n"
         "at DEPTH 0, or at the task of a ring of tasks waiting on each other whose wait\n"
         "inside the ring is longest; that row carries its wait on the ring (DEADLOCK 1\n"
         "for each task of the ring).  A chain lists each task once.  PATH runs from the\n"
         "root down to the task.  Each statement on them runs the MENTRENQ report once\n"
         "and one detail query per resource.\n"
         "\n"
         "Trace: --trace takes UNIT=FLAGS or UNIT.ROUTINE=FLAGS items separated by ','; FLAGS\n"
         "is a number (0x41) or names joined by '+' or ',': flow, detail, error, all, none.\n"
         "The units are the deliverables:\n"
         "  " +
         wrapped(traceUnits(), 2) +
         "\n"
         "Example:\n"
         "  --trace ENQMERGE=flow+error,ENQMERGE.setupIndices=detail --trace-file trace.txt\n"
         "The views' own messages (written with tracing off) go to standard error, at\n"
         "most 20 lines per query; -q drops them, --trace-file FILE keeps them all.\n"
         "\n"
         "--serve [ADDRESS:]PORT serves a live page of the sysplexes (the summaries, the\n"
         "report with its detail rows, the blocker graph) and a JSON API under /api/,\n"
         "reading the hub afresh for every request.  It listens on 127.0.0.1 unless an\n"
         "address is given (PORT 0: any free port, named at start-up); any other address\n"
         "needs an access token, the first line of --token-file FILE or the variable\n"
         "HUBSQL_TOKEN (never an argument), which requests to /api/ send as\n"
         "'Authorization: Bearer TOKEN' and the page takes from its address (#token=...).\n"
         "/api/sql runs one SELECT (nothing else), sent as a JSON POST, within a row limit\n"
         "and a time limit (limit and timeout_ms ask for less).  SIGINT or SIGTERM stops it.\n"
         "\n"
         "--fault SERVICE[#N]=STATUS fails the Nth call of a service in each view query:\n"
         "  " +
         wrapped(serviceNames(), 2) +
         "\n"
         "\n"
         "Examples:\n"
         "  hubsql                        the prompt on the demo hub (.help, Ctrl-D leaves)\n"
         "  hubsql --demo                 every view table and the report\n"
         "  hubsql --list                 the view tables, their columns and deliverables\n"
         "  hubsql --tree                 who holds up whom, on the demo hub\n"
         "  hubsql --serve 8080           the live page at http://127.0.0.1:8080/\n"
         "  hubsql \"SELECT CHAIN, DEPTH, PATH, WAITTIME FROM ENQCHAINS WHERE DEADLOCK = 1\"\n"
         "  hubsql --hub my-hub.db 'SELECT PLXNAME, STRUCTNAME, PRBLMUSERS FROM MPLXCF'\n"
         "  hubsql --format csv \"SELECT * FROM MENTRENQ WHERE REPORT = 'YES'\"\n"
         "  hubsql -f report.sql          echo 'SELECT 1;' | hubsql\n"
         "  hubsql \"SELECT SYSNAME, OWNINGAS, WAITINGAS, WAITTIME FROM MENTRENQ\n"
         "          WHERE MAJORNAME = 'SYSDSN' AND MINORNAME = 'PROD.PAYROLL.MASTER'\n"
         "          AND ENQPLEX = 'PLEXMIM'\"\n"
         "  hubsql --trace ENQMERGE=all --trace-file trace.txt --sql-log sql.jsonl \\\n"
         "         \"SELECT * FROM MENTRENQ WHERE REPORT = 'YES'\"\n"
         "\n"
         "Exit status: 0 every statement succeeded; 1 a statement, dot command or script\n"
         "failed (each failure is reported and the next statement runs, unless --bail),\n"
         "or the hub could not be opened; 2 bad usage (an option or its value).";
}

// Compares the text, with case, and not the pointers. The result points to a string literal, so it
// stays valid for the whole run and the caller must not free it. table must not be null, as it is
// compared with a std::string.
const char* aboutTable(const char* table) {
  for (const TableAbout& a : kAbout)
    if (std::string(a.table) == table) return a.answers;
  return "(no description)";
}

std::string serviceNames() {
  std::string s;
  // Counts on the Service values running from 0 up to Count without gaps. A service added before
  // Count then turns up in the help and in the message for a bad --fault by itself.
  for (int i = 0; i < static_cast<int>(hub::server::Service::Count); ++i)
    s += (s.empty() ? "" : ", ") + std::string(hub::server::serviceName(static_cast<hub::server::Service>(i)));
  return s;
}

// An empty result means that the query left nothing alive, so a caller can print the lines as they
// come without a test of its own.
std::vector<std::string> leakLines(const hub::server::QueryReport& r) {
  std::vector<std::string> lines;
  // One count above zero is enough for the line, and it then shows all three: 0 plans, 2 requests
  // and 0 cursors reads "left 0 plans, 2 requests, 0 cursors alive".
  if (r.leakedPlans || r.leakedRequests || r.leakedCursors)
    lines.push_back(r.unit + " left " + std::to_string(r.leakedPlans) + " plans, " + std::to_string(r.leakedRequests) +
                    " requests, " + std::to_string(r.leakedCursors) + " cursors alive");
  // SQL paths have a line of their own, so they are reported even when the three counts above are
  // zero, and a query can give two lines.
  if (r.leakedPaths) lines.push_back(r.unit + " left " + std::to_string(r.leakedPaths) + " SQL paths alive");
  return lines;
}

// Writes the view tables first, each with the version of the library that answers it, then the
// analysis tables. A library that cannot be used does not end the listing: its reason is printed
// in place of the version, and the columns follow as usual, since they come from the catalog.
void printViewTables(hub::server::Server& server, std::ostream& out) {
  bool first = true;
  for (const CatalogTable& t : hub::server::catalog()) {
    if (!first) out << '\n';
    first = false;
    out << t.name << ": " << aboutTable(t.name) << '\n';
    out << "  answered by " << t.unit << ' ';
    // Declared inside the loop, so that the reason for one table cannot be taken for that of the
    // next.
    std::string err;
    std::string path = server.options().viewsDir + "/" + hub::server::libraryFileName(t.unit);
    // The message is chosen by the words "is missing" in the server's error text. If that wording
    // changes, a missing library falls to the last branch, which prints the error itself but not
    // the path looked at.
    if (const hub::server::Deliverable* d = server.deliverable(t.unit, &err))
      out << d->version << ' ' << d->date << ' ' << d->time;
    else if (err.find("is missing") != std::string::npos)
      out << "(library missing: " << path << ")";
    else
      out << "(" << err << ")";
    out << ", rows of " << t.rowSize << " bytes\n";
    // The heading uses the same widths as the rows below; change them together. They add up to 2 +
    // 12 + 8 + 6 + 7 = 35 columns, and two blanks bring MEANING to column 37.
    out << "  " << std::left << std::setw(12) << "COLUMN" << std::setw(8) << "TYPE" << std::right << std::setw(6)
        << "OFFSET" << std::setw(7) << "WIDTH"
        << "  MEANING\n";
    for (const hub::server::CatalogColumn& c : t.columns) {
      // std::left has to be set again for each column, because std::right, set for the numbers,
      // stays in force on the stream, while setw holds for one item only.
      out << "  " << std::left << std::setw(12) << c.name << std::setw(8) << hub::server::fieldTypeName(c.type)
          << std::right << std::setw(6) << c.offset << std::setw(7) << c.width;
      // The indent of 37 is the 35 columns before plus these two blanks, which leaves 43
      // characters a line for the note.
      out << "  " << wrapped(noteOn(t.name, c.name), 37) << '\n';
    }
  }
  // These tables have no library, offsets or widths to show, so a column has only its type and
  // meaning. The blank line comes before each one without a test, unlike above, where the first
  // table has none.
  for (const hub::server::AnalysisTableDef& t : hub::server::analysisTables()) {
    out << '\n' << t.name << ": " << aboutTable(t.name) << '\n';
    out << "  analysis over MENTRENQ\n  " << std::left << std::setw(12) << "COLUMN" << std::setw(9) << "TYPE"
        << "MEANING\n";
    // The note starts at 2 + 12 + 9 = 23, under MEANING in the heading.
    for (const hub::server::AnalysisColumn& c : t.columns)
      out << "  " << std::left << std::setw(12) << c.name << std::setw(9) << (c.integer ? "INTEGER" : "TEXT")
          << wrapped(noteOn(t.name, c.name), 23) << '\n';
  }
}

// Gives the same facts as printViewTables as one array, view tables before analysis tables. The
// two kinds differ in their keys: a view table has unit and rowSize, an analysis table has "over"
// instead, so a reader can tell them apart by that key.
void printViewTablesJson(hub::server::Server& server, std::ostream& out) {
  using nlohmann::json;
  json tables = json::array();
  for (const CatalogTable& t : hub::server::catalog()) {
    // A braced list of pairs that each begin with a string becomes a JSON object. Its keys are
    // written in alphabetical order, not in the order given here, because nlohmann::json keeps
    // them sorted.
    json table = {{"table", t.name}, {"answers", aboutTable(t.name)}, {"unit", t.unit}, {"rowSize", t.rowSize}};
    std::string err;
    if (const hub::server::Deliverable* d = server.deliverable(t.unit, &err)) {
      table["version"] = d->version;
      table["date"] = d->date;
      table["time"] = d->time;
    } else {
      // An entry holds either version, date and time or this key, not both, so a reader has to
      // allow for the three being absent.
      table["error"] = err;
    }
    // Made an array from the start: a plain json value is null, and a table without columns would
    // then show null and not [].
    json columns = json::array();
    for (const hub::server::CatalogColumn& c : t.columns)
      columns.push_back({{"name", c.name},
                         {"type", hub::server::fieldTypeName(c.type)},
                         {"offset", c.offset},
                         {"width", c.width},
                         {"indexPredicate", c.viewAnswers},
                         {"meaning", noteOn(t.name, c.name)}});
    // Moved to spare a copy of the whole list; columns is not used again in this round.
    table["columns"] = std::move(columns);
    tables.push_back(std::move(table));
  }
  for (const hub::server::AnalysisTableDef& t : hub::server::analysisTables()) {
    json columns = json::array();
    for (const hub::server::AnalysisColumn& c : t.columns)
      columns.push_back(
          {{"name", c.name}, {"type", c.integer ? "INTEGER" : "TEXT"}, {"meaning", noteOn(t.name, c.name)}});
    tables.push_back({{"table", t.name}, {"answers", aboutTable(t.name)}, {"over", "MENTRENQ"}, {"columns", columns}});
  }
  // -1 puts everything on one line, and false leaves characters outside ASCII as UTF-8 without
  // escaping them. With replace, bytes that are not valid UTF-8, in an error text for example,
  // become the replacement character; the default handler would throw and lose the listing.
  out << tables.dump(-1, ' ', false, json::error_handler_t::replace) << '\n';
}

}  // namespace hubsql
