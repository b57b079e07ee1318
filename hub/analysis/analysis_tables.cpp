// analysis_tables.cpp - ENQWAITERS, ENQBLOCKERS and ENQCHAINS as eponymous
// virtual tables over the connection's MENTRENQ.
//
// A cursor's first filter call reads the report joined with its detail rows
// and analyses it; a cursor filtered again (the inner table of a join) keeps
// its analysis.  The analysis is shared by every analysis cursor open on the
// connection, so a statement reading two of the tables (or one twice) runs
// the merge view once for the report and once per resource; it is dropped
// when the last of those cursors closes, so the next statement sees the hub
// afresh.  No constraint is handed to the analysis: SQLite checks them all.
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "hub/analysis/analysis.h"

namespace hub::server {
namespace {

void putText(sqlite3_context* c, const std::string& s) {
  sqlite3_result_text(c, s.data(), static_cast<int>(s.size()), SQLITE_TRANSIENT);
}
void putInt(sqlite3_context* c, int64_t v) { sqlite3_result_int64(c, v); }

using Put = void (*)(const Analysis&, size_t row, sqlite3_context*);

struct Column {
  AnalysisColumn about;
  Put put;
};

struct Table {
  const char* name;
  size_t (*rowCount)(const Analysis&);
  std::vector<Column> columns;
};

const EnqTaskRow& rowAt(const Analysis& a, int r) { return a.contention.rows[static_cast<size_t>(r)]; }
const EnqResource& resourceOf(const Analysis& a, int r) {
  return a.contention.resources[static_cast<size_t>(rowAt(a, r).resource)];
}
// The top blocker of the resource of row `r`; null when no holder is visible.
const EnqTaskRow* topBlockerOf(const Analysis& a, int r) {
  int top = resourceOf(a, r).topBlocker;
  return top < 0 ? nullptr : &rowAt(a, top);
}

int waiterAt(const Analysis& a, size_t i) { return a.waiterOrder[i]; }
int blockerAt(const Analysis& a, size_t i) { return a.blockerOrder[i]; }
const ChainRow& chainAt(const Analysis& a, size_t i) { return a.chains[i]; }
const EnqTask& chainTask(const Analysis& a, size_t i) { return a.tasks[static_cast<size_t>(chainAt(a, i).task)]; }
// What the chain row's task waits for; null at a root blocker.
const EnqWait* chainWait(const Analysis& a, size_t i) {
  int w = chainAt(a, i).wait;
  return w < 0 ? nullptr : &a.waits[static_cast<size_t>(w)];
}
const EnqResource* chainResource(const Analysis& a, size_t i) {
  const EnqWait* w = chainWait(a, i);
  return w ? &a.contention.resources[static_cast<size_t>(w->resource)] : nullptr;
}
const EnqTask* chainBlocker(const Analysis& a, size_t i) {
  const EnqWait* w = chainWait(a, i);
  return w ? &a.tasks[static_cast<size_t>(w->holder)] : nullptr;
}

// ---- the tables' columns ---------------------------------------------------------

// Which task row line `i` of ENQWAITERS or ENQBLOCKERS shows.
using RowOf = int (*)(const Analysis&, size_t);

// A field of that row, or of its resource.
template <RowOf Row, auto Field>
void putRowText(const Analysis& a, size_t i, sqlite3_context* c) {
  putText(c, rowAt(a, Row(a, i)).*Field);
}
template <RowOf Row, auto Field>
void putRowInt(const Analysis& a, size_t i, sqlite3_context* c) {
  putInt(c, rowAt(a, Row(a, i)).*Field);
}
template <RowOf Row, auto Field>
void putResourceText(const Analysis& a, size_t i, sqlite3_context* c) {
  putText(c, resourceOf(a, Row(a, i)).*Field);
}
template <RowOf Row, auto Tasks>
void putResourceCount(const Analysis& a, size_t i, sqlite3_context* c) {
  putInt(c, static_cast<int64_t>((resourceOf(a, Row(a, i)).*Tasks).size()));
}

// The task a task row shows: its first six columns.
template <RowOf Row>
std::vector<Column> taskColumns() {
  return {{{"ENQPLEX", false}, putResourceText<Row, &EnqResource::enqplex>},
          {{"PLXNAME", false}, putRowText<Row, &EnqTaskRow::plxname>},
          {{"SYSNAME", false}, putRowText<Row, &EnqTaskRow::sysname>},
          {{"JOBNAME", false}, putRowText<Row, &EnqTaskRow::jobname>},
          {{"ASID", true}, putRowInt<Row, &EnqTaskRow::asid>},
          {{"TYPE", true}, putRowInt<Row, &EnqTaskRow::type>}};
}

// A field of what `Of` gives for line i, blank when it gives none (no
// visible holder, a chain's root blocker).
template <auto Of, auto Field>
void putOptionalText(const Analysis& a, size_t i, sqlite3_context* c) {
  const auto* p = Of(a, i);
  putText(c, p ? p->*Field : std::string());
}

const EnqTaskRow* waiterBlocker(const Analysis& a, size_t i) { return topBlockerOf(a, waiterAt(a, i)); }

// A task row table's columns: the task's, then the table's own.
std::vector<Column> joined(std::vector<Column> task, std::initializer_list<Column> own) {
  task.insert(task.end(), own);
  return task;
}

Table waitersTable() {
  constexpr RowOf row = waiterAt;
  return {"ENQWAITERS", [](const Analysis& a) { return a.waiterOrder.size(); },
          joined(taskColumns<row>(), {
                                         {{"WAITTIME", true}, putRowInt<row, &EnqTaskRow::waittime>},
                                         {{"MAJORNAME", false}, putResourceText<row, &EnqResource::major>},
                                         {{"MINORNAME", false}, putResourceText<row, &EnqResource::minor>},
                                         {{"HOLDERS", true}, putResourceCount<row, &EnqResource::holders>},
                                         {{"WAITERS", true}, putResourceCount<row, &EnqResource::waiters>},
                                         {{"BLOCKER", false}, putOptionalText<waiterBlocker, &EnqTaskRow::jobname>},
                                         {{"BLOCKERSYS", false}, putOptionalText<waiterBlocker, &EnqTaskRow::sysname>},
                                     })};
}

Table blockersTable() {
  constexpr RowOf row = blockerAt;
  return {"ENQBLOCKERS", [](const Analysis& a) { return a.blockerOrder.size(); },
          joined(taskColumns<row>(), {
                                         {{"TRUEOWNER", true}, putRowInt<row, &EnqTaskRow::trueowner>},
                                         {{"MAJORNAME", false}, putResourceText<row, &EnqResource::major>},
                                         {{"MINORNAME", false}, putResourceText<row, &EnqResource::minor>},
                                         {{"BLOCKTIME", true},
                                          [](const Analysis& a, size_t i, sqlite3_context* c) {
                                            putInt(c, resourceOf(a, blockerAt(a, i)).longestWait);
                                          }},
                                         {{"WAITERS", true}, putResourceCount<row, &EnqResource::waiters>},
                                         {{"BLOCKED", true},
                                          [](const Analysis& a, size_t i, sqlite3_context* c) {
                                            putInt(c, a.blocked[static_cast<size_t>(blockerAt(a, i))]);
                                          }},
                                     })};
}

Table chainsTable() {
  return {
      "ENQCHAINS",
      [](const Analysis& a) { return a.chains.size(); },
      {
          {{"CHAIN", true}, [](const Analysis& a, size_t i, sqlite3_context* c) { putInt(c, chainAt(a, i).chain); }},
          {{"DEPTH", true}, [](const Analysis& a, size_t i, sqlite3_context* c) { putInt(c, chainAt(a, i).depth); }},
          {{"ENQPLEX", false},
           [](const Analysis& a, size_t i, sqlite3_context* c) { putText(c, chainTask(a, i).enqplex); }},
          {{"SYSNAME", false},
           [](const Analysis& a, size_t i, sqlite3_context* c) { putText(c, chainTask(a, i).sysname); }},
          {{"JOBNAME", false},
           [](const Analysis& a, size_t i, sqlite3_context* c) { putText(c, chainTask(a, i).jobname); }},
          {{"ASID", true}, [](const Analysis& a, size_t i, sqlite3_context* c) { putInt(c, chainTask(a, i).asid); }},
          {{"MAJORNAME", false}, putOptionalText<chainResource, &EnqResource::major>},
          {{"MINORNAME", false}, putOptionalText<chainResource, &EnqResource::minor>},
          {{"WAITTIME", true},
           [](const Analysis& a, size_t i, sqlite3_context* c) {
             const EnqWait* w = chainWait(a, i);
             putInt(c, w ? w->waittime : 0);
           }},
          {{"BLOCKER", false}, putOptionalText<chainBlocker, &EnqTask::jobname>},
          {{"BLOCKERSYS", false}, putOptionalText<chainBlocker, &EnqTask::sysname>},
          {{"PATH", false},
           [](const Analysis& a, size_t i, sqlite3_context* c) { putText(c, chainPath(a, static_cast<int>(i))); }},
          {{"DEADLOCK", true},
           [](const Analysis& a, size_t i, sqlite3_context* c) { putInt(c, chainAt(a, i).deadlock ? 1 : 0); }},
      }};
}

std::vector<Table> buildTables() { return {waitersTable(), blockersTable(), chainsTable()}; }

const std::vector<Table>& tables() {
  static const std::vector<Table> t = buildTables();
  return t;
}

// ---- the virtual tables ------------------------------------------------------------

// Shared by the three modules of one connection.
struct Shared {
  sqlite3* db = nullptr;
  int refs = 0;
  int openCursors = 0;                      // on any of the three tables
  std::shared_ptr<const Analysis> current;  // while one of them is open
};

struct Module {
  Shared* shared;
  const Table* table;
};

struct AnalysisVtab {
  sqlite3_vtab base;  // first: SQLite's part
  Module* module;
};

struct AnalysisCursor {
  sqlite3_vtab_cursor base;  // first: SQLite's part
  std::shared_ptr<const Analysis> analysis;
  size_t next = 0, rows = 0;
};

void releaseModule(void* p) {
  auto* m = static_cast<Module*>(p);
  if (--m->shared->refs == 0) delete m->shared;
  delete m;
}

int atConnect(sqlite3* db, void* aux, int, const char* const*, sqlite3_vtab** out, char** err) {
  auto* m = static_cast<Module*>(aux);
  std::string ddl = "CREATE TABLE x(";
  for (size_t i = 0; i < m->table->columns.size(); ++i) {
    const AnalysisColumn& c = m->table->columns[i].about;
    ddl += std::string(i ? ", " : "") + c.name + (c.integer ? " INTEGER" : " TEXT");
  }
  ddl += ")";
  int rc = sqlite3_declare_vtab(db, ddl.c_str());
  if (rc != SQLITE_OK) {
    *err = sqlite3_mprintf("%s: %s", m->table->name, sqlite3_errmsg(db));
    return rc;
  }
  auto* t = new AnalysisVtab{};
  t->module = m;
  *out = &t->base;
  return SQLITE_OK;
}

int atDisconnect(sqlite3_vtab* vt) {
  sqlite3_free(vt->zErrMsg);
  delete reinterpret_cast<AnalysisVtab*>(vt);
  return SQLITE_OK;
}

// Every row comes from one analysis, whatever the constraints: a costly
// scan, which SQLite rather puts outer in a join.
int atBestIndex(sqlite3_vtab*, sqlite3_index_info* info) {
  info->estimatedCost = 1e6;
  info->estimatedRows = 100;
  return SQLITE_OK;
}

int atOpen(sqlite3_vtab* vt, sqlite3_vtab_cursor** out) {
  ++reinterpret_cast<AnalysisVtab*>(vt)->module->shared->openCursors;
  *out = &(new AnalysisCursor{})->base;
  return SQLITE_OK;
}

int atClose(sqlite3_vtab_cursor* cur) {
  Shared* shared = reinterpret_cast<AnalysisVtab*>(cur->pVtab)->module->shared;
  if (--shared->openCursors == 0) shared->current.reset();
  delete reinterpret_cast<AnalysisCursor*>(cur);
  return SQLITE_OK;
}

int atFilter(sqlite3_vtab_cursor* cur, int, const char*, int, sqlite3_value**) {
  auto* c = reinterpret_cast<AnalysisCursor*>(cur);
  auto* t = reinterpret_cast<AnalysisVtab*>(cur->pVtab);
  Shared* shared = t->module->shared;
  c->next = 0;
  if (!c->analysis) {
    if (!shared->current) {
      Contention contention;
      std::string error;
      if (!readContention(shared->db, &contention, &error)) {
        sqlite3_free(t->base.zErrMsg);
        t->base.zErrMsg = sqlite3_mprintf("%s: %s", t->module->table->name, error.c_str());
        return SQLITE_ERROR;
      }
      shared->current = std::make_shared<const Analysis>(analyseContention(std::move(contention)));
    }
    c->analysis = shared->current;
  }
  c->rows = t->module->table->rowCount(*c->analysis);
  return SQLITE_OK;
}

int atNext(sqlite3_vtab_cursor* cur) {
  ++reinterpret_cast<AnalysisCursor*>(cur)->next;
  return SQLITE_OK;
}

int atEof(sqlite3_vtab_cursor* cur) {
  auto* c = reinterpret_cast<AnalysisCursor*>(cur);
  return c->next >= c->rows;
}

int atColumn(sqlite3_vtab_cursor* cur, sqlite3_context* ctx, int i) {
  auto* c = reinterpret_cast<AnalysisCursor*>(cur);
  const Table& table = *reinterpret_cast<AnalysisVtab*>(cur->pVtab)->module->table;
  table.columns[static_cast<size_t>(i)].put(*c->analysis, c->next, ctx);
  return SQLITE_OK;
}

int atRowid(sqlite3_vtab_cursor* cur, sqlite_int64* rowid) {
  *rowid = static_cast<sqlite_int64>(reinterpret_cast<AnalysisCursor*>(cur)->next) + 1;
  return SQLITE_OK;
}

sqlite3_module makeModule() {
  sqlite3_module m{};
  m.xCreate = nullptr;  // eponymous only
  m.xConnect = atConnect;
  m.xBestIndex = atBestIndex;
  m.xDisconnect = atDisconnect;
  m.xDestroy = atDisconnect;
  m.xOpen = atOpen;
  m.xClose = atClose;
  m.xFilter = atFilter;
  m.xNext = atNext;
  m.xEof = atEof;
  m.xColumn = atColumn;
  m.xRowid = atRowid;
  return m;
}

const sqlite3_module kAnalysisModule = makeModule();

}  // namespace

const std::vector<AnalysisTableDef>& analysisTables() {
  static const std::vector<AnalysisTableDef> defs = [] {
    std::vector<AnalysisTableDef> d;
    for (const Table& t : tables()) {
      AnalysisTableDef def{t.name, {}};
      for (const Column& c : t.columns) def.columns.push_back(c.about);
      d.push_back(std::move(def));
    }
    return d;
  }();
  return defs;
}

int registerAnalysisTables(sqlite3* db) {
  auto* shared = new Shared{};
  shared->db = db;
  shared->refs = 1;  // held until every module is created
  int rc = SQLITE_OK;
  for (const Table& t : tables()) {
    ++shared->refs;
    rc = sqlite3_create_module_v2(db, t.name, &kAnalysisModule, new Module{shared, &t}, releaseModule);
    if (rc != SQLITE_OK) break;
  }
  if (--shared->refs == 0) delete shared;
  return rc;
}

}  // namespace hub::server
