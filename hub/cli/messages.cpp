// messages.cpp - hubsql's help texts, its listing of the view tables and
// its explanation of failed view queries.
#include "messages.h"

#include <iomanip>
#include <optional>
#include <ostream>
#include <sstream>

#include "hub/host.h"
#include "hub/server/analysis.h"

namespace hubsql {
namespace {

using hub::server::CatalogTable;
using hub::server::FieldType;
using hub::server::Predicate;
using hub::server::QueryReport;

// What each view table answers, one line each, in catalog order.
struct TableAbout {
  const char* table;
  const char* answers;
};
const TableAbout kAbout[] = {
    {"MPLXCF", "per PlexHub, the coupling facility structure with the most problem users"},
    {"MPLXGRS", "per PlexHub, the system slowest to answer GRS requests"},
    {"MPLXENQ", "per PlexHub, the global enqueue waited on longest"},
    {"MPLXDAS", "per PlexHub, the DASD group with the most contended volume"},
    {"MPLXXCF", "per PlexHub, the XCF group with the most members in trouble"},
    {"MPLXWLM", "per PlexHub, the period-1 service class furthest from its goal"},
    {"MENTRENQ", "enqueue contention merged over each enqplex: one row per contended "
                 "resource (report), or per owner and waiter of one resource (detail)"},
    {"ENQWAITERS", "every waiter of a contended resource, longest wait first, with the "
                   "resource's top blocker"},
    {"ENQBLOCKERS", "every holder of a contended resource, longest blocking first, with the "
                    "tasks it blocks directly or through others"},
    {"ENQCHAINS", "dependency chains: each root blocker or deadlock ring, and every task "
                  "waiting on it, by depth"},
};

const char* aboutTable(const char* table) {
  for (const TableAbout& a : kAbout)
    if (std::string(a.table) == table) return a.answers;
  return "(no description)";
}

const char* typeName(FieldType t) {
  switch (t) {
    case FieldType::Char: return "CHAR";
    case FieldType::Int32: return "INT32";
    case FieldType::Int16: return "INT16";
    case FieldType::Int8: return "INT8";
    case FieldType::UInt16: return "UINT16";
    case FieldType::UInt8: return "UINT8";
  }
  return "?";
}

// The return code of a view in words.
std::string codeMeaning(int32_t rc) {
  switch (rc) {
    case VIEW_NO_PARMLIST: return "the view found no data server parameter list (60)";
    case VIEW_FAILURE: return "storage, path or request failure (64)";
    case VIEW_ABANDONED: return "the view abandoned the query (71)";
    case VIEW_END_OF_DATA: return "end of data (62) where none is allowed";
    default: return "a return code no view makes (" + std::to_string(rc) + ")";
  }
}

// `text` broken at blanks into lines of at most 80 characters, the first
// starting at column `indent`, the others indented to it.
std::string wrapped(const std::string& text, size_t indent) {
  const size_t room = 80 - indent;
  std::string out, rest = text;
  while (rest.size() > room) {
    size_t cut = rest.rfind(' ', room);
    if (cut == std::string::npos || cut == 0) break;
    out += rest.substr(0, cut) + "\n" + std::string(indent, ' ');
    rest = rest.substr(cut + 1);
  }
  return out + rest;
}

}  // namespace

std::string helpDescription(const std::string& defaultHub) {
  std::ostringstream s;
  s << "hubsql - SQL on a monitoring hub and on the tables of its seven views.\n"
       "\n"
       "The hub is the data server's database: the node directory INODESTS and the\n"
       "agents' tables that the views query at the nodes they find there.  --hub FILE\n"
       "names it: an SQLite database file (opened read-only), or a .sql script of\n"
       "INSERT statements loaded into a fresh hub in memory.  Without --hub: the demo\n"
       "hub, "
    << defaultHub
    << ".\n"
       "\n"
       "A query on a view table runs the view at that moment: its deliverable, a\n"
       "library beside hubsql (or in --views DIR), asks the hub's nodes and returns\n"
       "the rows.  The view tables (hubsql --list shows their columns):\n";
  for (const CatalogTable& t : hub::server::catalog())
    s << "  " << std::left << std::setw(10) << t.name << std::setw(10) << t.unit << wrapped(aboutTable(t.name), 22)
      << '\n';
  s << "The analysis tables, over MENTRENQ (the report joined with its detail rows):\n";
  for (const hub::server::AnalysisTableDef& t : hub::server::analysisTables())
    s << "  " << std::left << std::setw(13) << t.name << wrapped(aboutTable(t.name), 15) << '\n';
  s << "--tree draws the same analysis per enqplex and resource, deadlocks first.\n"
       "Without SQL, hubsql prints every view table and the MENTRENQ report.\n";
  return s.str();
}

std::string helpFooter() {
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
         "The analysis: a task is (ENQPLEX, SYSNAME, ASID, JOBNAME).  A waiter waits on\n"
         "its resource's top blocker (BLOCKER): the first true owner, else the first\n"
         "holder, else none (the owner is not visible).  A task that waits for one\n"
         "resource and is the top blocker of another links two waits into a chain.\n"
         "ENQCHAINS starts each chain (CHAIN) at a root blocker, which waits for nothing,\n"
         "at DEPTH 0, or at the longest waiter of a ring of tasks waiting on each other\n"
         "(DEADLOCK 1 for each task of the ring; the walk ends where the ring closes).\n"
         "PATH runs from the root down to the task.  Each statement on them runs the\n"
         "MENTRENQ report once and one detail query per resource.\n"
         "\n"
         "Trace: --trace takes UNIT=FLAGS or UNIT.ROUTINE=FLAGS items separated by ','; FLAGS\n"
         "is a number (0x41) or names joined by '+' or ',': flow, detail, error, all, none.\n"
         "The unit is the deliverable's name.  Example:\n"
         "  --trace ENQMERGE=flow+error,ENQMERGE.setupIndices=detail --trace-file trace.txt\n"
         "\n"
         "Examples:\n"
         "  hubsql                        every view table and the report, on the demo hub\n"
         "  hubsql --list                 the view tables, their columns and deliverables\n"
         "  hubsql --tree                 who holds up whom, on the demo hub\n"
         "  hubsql \"SELECT CHAIN, DEPTH, PATH, WAITTIME FROM ENQCHAINS WHERE DEADLOCK = 1\"\n"
         "  hubsql --hub my-hub.db 'SELECT PLXNAME, STRUCTNAME, PRBLMUSERS FROM MPLXCF'\n"
         "  hubsql --format csv \"SELECT * FROM MENTRENQ WHERE REPORT = 'YES'\"\n"
         "  hubsql \"SELECT SYSNAME, OWNINGAS, WAITINGAS, WAITTIME FROM MENTRENQ\n"
         "          WHERE MAJORNAME = 'SYSDSN' AND MINORNAME = 'PROD.PAYROLL.MASTER'\n"
         "          AND ENQPLEX = 'PLEXMIM'\"\n"
         "  hubsql --trace ENQMERGE=all --trace-file trace.txt --sql-log sql.jsonl \\\n"
         "         \"SELECT * FROM MENTRENQ WHERE REPORT = 'YES'\"\n"
         "\n"
         "Exit status: 0 every statement succeeded, 1 one failed, 2 bad usage.";
}

bool mentrenqPredicatesValid(const std::vector<Predicate>& predicates) {
  // A value the view counts as absent: none given, or one beginning with a blank.
  std::optional<std::string> major, minor, enqplex, report;
  for (const Predicate& p : predicates) {
    std::optional<std::string>* slot = p.column == "MAJORNAME" ? &major
                                     : p.column == "MINORNAME" ? &minor
                                     : p.column == "ENQPLEX"   ? &enqplex
                                     : p.column == "REPORT"    ? &report
                                                               : nullptr;
    if (!slot) continue;  // other columns: the view ignores them
    if (p.op != HOST_OP_EQ) return false;
    *slot = p.value;
  }
  auto given = [](const std::optional<std::string>& v) { return v && (v->empty() || v->front() != ' '); };
  bool reportYes = report && *report == "YES";
  if (reportYes) return !given(major) && !given(minor) && !given(enqplex);
  return given(major) && given(minor) && given(enqplex);
}

std::string viewFailureLine(const QueryReport& r) {
  if (!r.ran) {
    // The deliverable could not be loaded: the server's text says which and why.
    if (r.error.find("is missing") == std::string::npos) return r.error;
    return r.error + " (--views DIR names the folder of the view libraries)";
  }
  int32_t rc = r.createRc != VIEW_OK            ? r.createRc
             : r.callLimitHit                   ? VIEW_OK
             : r.processRc != VIEW_END_OF_DATA  ? r.processRc
                                                : r.terminateRc;
  if (rc == VIEW_OK) return r.error;
  std::string line = r.error + ": " + codeMeaning(rc);
  if (rc == VIEW_ABANDONED && r.table == "MENTRENQ" && !mentrenqPredicatesValid(r.predicates))
    return line + ": invalid index predicates \u2014 MENTRENQ needs REPORT = 'YES', or MAJORNAME, MINORNAME and ENQPLEX";
  return line + "; --trace " + r.unit + "=error shows why";
}

std::string leakLine(const QueryReport& r) {
  if (!r.leakedPlans && !r.leakedRequests && !r.leakedCursors) return "";
  return r.unit + " left " + std::to_string(r.leakedPlans) + " plans, " + std::to_string(r.leakedRequests) +
         " requests, " + std::to_string(r.leakedCursors) + " cursors alive";
}

void printViewTables(hub::server::Server& server, std::ostream& out) {
  bool first = true;
  for (const CatalogTable& t : hub::server::catalog()) {
    if (!first) out << '\n';
    first = false;
    out << t.name << ": " << aboutTable(t.name) << '\n';
    out << "  answered by " << t.unit << ' ';
    std::string err;
    std::string path = server.options().viewsDir + "/" + hub::server::libraryFileName(t.unit);
    if (const hub::server::Deliverable* d = server.deliverable(t.unit, &err))
      out << d->version << ' ' << d->date << ' ' << d->time;
    else if (err.find("is missing") != std::string::npos)
      out << "(library missing: " << path << ")";
    else
      out << "(" << err << ")";
    out << ", rows of " << t.rowSize << " bytes\n";
    out << "  " << std::left << std::setw(12) << "COLUMN" << std::setw(8) << "TYPE" << std::right << std::setw(6)
        << "OFFSET" << std::setw(7) << "WIDTH" << '\n';
    for (const hub::server::CatalogColumn& c : t.columns) {
      out << "  " << std::left << std::setw(12) << c.name << std::setw(8) << typeName(c.type) << std::right
          << std::setw(6) << c.offset << std::setw(7) << c.width;
      if (c.viewAnswers) out << "  index predicate";
      out << '\n';
    }
  }
  for (const hub::server::AnalysisTableDef& t : hub::server::analysisTables()) {
    out << '\n' << t.name << ": " << aboutTable(t.name) << '\n';
    out << "  analysis over MENTRENQ\n  " << std::left << std::setw(12) << "COLUMN" << "TYPE\n";
    for (const hub::server::AnalysisColumn& c : t.columns)
      out << "  " << std::left << std::setw(12) << c.name << (c.integer ? "INTEGER" : "TEXT") << '\n';
  }
}

}  // namespace hubsql
