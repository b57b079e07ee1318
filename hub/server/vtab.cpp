// vtab.cpp - the views' output tables as SQLite virtual tables.
//
// Each catalog table is an eponymous virtual table: a query on it runs the
// view, to its end, inside the first filter call of the cursor, and the
// cursor then hands out the rows the view emitted.
//
// Which constraints reach the view as its index predicates is the data
// server's choice, made in vtBestIndex:
//  - a summary table gets none: its view returns the same rows whatever it
//    is asked, so it runs once per statement and SQLite filters the rows;
//  - MENTRENQ gets the predicates of one of its two forms when the query
//    gives one (see mentrenqPlan), and SQLite filters by everything else;
//    given neither, it gets every constraint and says what is missing.
// A cursor that is filtered again with the same arguments (the inner table
// of a join) reuses the rows of its last run instead of running the view again.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "hub/analysis/analysis.h"
#include "hub/server/explain.h"
#include "hub/server/server.h"
#include "hub/store/stmt_cache.h"

namespace hub::server {
namespace {

// Shared by the seven modules of one connection.
struct Registration {
  Server* server;
  bool ownServer;
  int refs = 0;
  int connected = 0;  // view tables connected now
};

struct TableModule {
  Registration* reg;
  const CatalogTable* table;
};

struct ViewTable {
  sqlite3_vtab base;  // first: SQLite's part
  TableModule* module;
  // Rowids are unique across every run on this table: SQLite's OR of two
  // index sets runs each on a cursor of its own and merges the rows by
  // rowid.  Runs with the same arguments (idxStr and values) get the same
  // rowids, so the rows an OR finds twice are kept once.  The arguments are
  // forgotten when the table has no cursor open, at the latest when the
  // statement ends; the counter never goes back.
  int openCursors = 0;
  std::map<std::string, sqlite3_int64> firstRowids;
  sqlite3_int64 nextRowid = 1;
};

struct ViewCursor {
  sqlite3_vtab_cursor base;  // first: SQLite's part
  std::vector<std::vector<unsigned char>> rows;
  size_t next = 0;
  // The arguments of the last run (idxStr and values) and the rowid of its
  // first row.
  std::string lastKey;
  bool hasRun = false;
  sqlite3_int64 firstRowid = 1;
};

void releaseModule(void* p) {
  auto* m = static_cast<TableModule*>(p);
  if (--m->reg->refs == 0) {
    if (m->reg->ownServer) delete m->reg->server;
    delete m->reg;
  }
  delete m;
}

int16_t viewOperator(unsigned char sqliteOp) {
  switch (sqliteOp) {
    case SQLITE_INDEX_CONSTRAINT_EQ:
      return HOST_OP_EQ;
    case SQLITE_INDEX_CONSTRAINT_NE:
      return HOST_OP_NE;
    case SQLITE_INDEX_CONSTRAINT_GE:
      return HOST_OP_GE;
    case SQLITE_INDEX_CONSTRAINT_LE:
      return HOST_OP_LE;
    case SQLITE_INDEX_CONSTRAINT_LT:
      return HOST_OP_LT;
    case SQLITE_INDEX_CONSTRAINT_GT:
      return HOST_OP_GT;
    case SQLITE_INDEX_CONSTRAINT_LIKE:
      return HOST_OP_LIKE;
    default:
      return 0;
  }
}

const char* sqlType(FieldType t) { return t == FieldType::Char ? "TEXT" : "INTEGER"; }

int vtConnect(sqlite3* db, void* aux, int, const char* const*, sqlite3_vtab** out, char** err) {
  auto* m = static_cast<TableModule*>(aux);
  std::string ddl = "CREATE TABLE x(";
  for (size_t i = 0; i < m->table->columns.size(); ++i) {
    const CatalogColumn& c = m->table->columns[i];
    ddl += std::string(i ? ", " : "") + c.name + " " + sqlType(c.type);
  }
  ddl += ")";
  int rc = sqlite3_declare_vtab(db, ddl.c_str());
  if (rc != SQLITE_OK) {
    *err = sqlite3_mprintf("%s: %s", m->table->name, sqlite3_errmsg(db));
    return rc;
  }
  auto* t = new ViewTable{};
  t->module = m;
  ++m->reg->connected;
  *out = &t->base;
  return SQLITE_OK;
}

// SQLite disconnects every view table first thing when the connection
// closes, and refuses to close while a prepared statement is alive: the
// server's idle statements go with the last table.
int vtDisconnect(sqlite3_vtab* vt) {
  auto* t = reinterpret_cast<ViewTable*>(vt);
  if (--t->module->reg->connected == 0) t->module->reg->server->statements().clear();
  sqlite3_free(t->base.zErrMsg);
  delete t;
  return SQLITE_OK;
}

// A constraint SQLite offers that a view could be handed.
struct Offer {
  int index;   // in aConstraint
  int16_t op;  // HostPredicateOp
  const CatalogColumn* column;
};

std::vector<Offer> offers(const CatalogTable& table, const sqlite3_index_info* info) {
  std::vector<Offer> out;
  for (int i = 0; i < info->nConstraint; ++i) {
    const auto& c = info->aConstraint[i];
    if (!c.usable || c.iColumn < 0 || c.iColumn >= static_cast<int>(table.columns.size())) continue;
    if (int16_t op = viewOperator(c.op)) out.push_back({i, op, &table.columns[static_cast<size_t>(c.iColumn)]});
  }
  return out;
}

bool givesEquality(const std::vector<Offer>& offered, std::string_view column) {
  return std::any_of(offered.begin(), offered.end(),
                     [&](const Offer& o) { return o.op == HOST_OP_EQ && column == o.column->name; });
}

// The constraints MENTRENQ is handed, and whether they form one of its
// index sets.  The widest set given by equalities wins: with MAJORNAME,
// MINORNAME and ENQPLEX every equality on an index column goes to the view
// (which checks the combination itself, REPORT included); with REPORT only
// that equality goes, and SQLite narrows the report rows by the rest (for
// instance by ENQPLEX alone).  Given no set, every constraint goes, so
// that the view names what it misses.
std::vector<Offer> mentrenqPlan(const CatalogTable& table, const std::vector<Offer>& offered, bool* formed) {
  const std::vector<std::string_view>* chosen = nullptr;
  for (const auto& set : table.indexSets) {
    bool all = std::all_of(set.begin(), set.end(), [&](std::string_view c) { return givesEquality(offered, c); });
    if (all && (!chosen || set.size() > chosen->size())) chosen = &set;
  }
  *formed = chosen != nullptr;
  if (!chosen) return offered;
  std::vector<Offer> handed;
  for (const Offer& o : offered) {
    if (o.op != HOST_OP_EQ || !o.column->viewAnswers) continue;
    bool inSet = std::find(chosen->begin(), chosen->end(), std::string_view(o.column->name)) != chosen->end();
    if (inSet || chosen->size() > 1) handed.push_back(o);
  }
  return handed;
}

// idxStr lists the predicates handed to the view as "op:column;" in the
// order of their arguments.
int vtBestIndex(sqlite3_vtab* vt, sqlite3_index_info* info) {
  auto* t = reinterpret_cast<ViewTable*>(vt);
  const CatalogTable& table = *t->module->table;
  std::vector<Offer> handed;
  bool formed = true;
  if (!table.indexSets.empty()) handed = mentrenqPlan(table, offers(table, info), &formed);
  std::string idx;
  int argc = 0;
  for (const Offer& o : handed) {
    info->aConstraintUsage[o.index].argvIndex = ++argc;
    // The view answers for its index columns; SQLite checks every other one.
    info->aConstraintUsage[o.index].omit = o.column->viewAnswers ? 1 : 0;
    idx += std::to_string(o.op) + ":" + std::to_string(info->aConstraint[o.index].iColumn) + ";";
  }
  info->idxStr = sqlite3_mprintf("%s", idx.c_str());
  info->needToFreeIdxStr = 1;
  if (table.indexSets.empty()) {
    info->estimatedCost = 1000;
    info->estimatedRows = 100;
  } else if (!formed) {
    // The view would abandon the query: in a join SQLite must rather put
    // this table inner, where the outer rows give it the values.  Alone, the
    // plan still runs and the view says what it is missing.
    info->estimatedCost = 1e12;
    info->estimatedRows = 1000000;
  } else {
    // A detail query (more predicates) answers a few rows, the report many.
    info->estimatedCost = 1000.0 / argc;
    info->estimatedRows = argc > 1 ? 10 : 1000;
  }
  return SQLITE_OK;
}

int vtOpen(sqlite3_vtab* vt, sqlite3_vtab_cursor** out) {
  auto* t = reinterpret_cast<ViewTable*>(vt);
  if (t->openCursors++ == 0) t->firstRowids.clear();
  // The statement's view queries share a snapshot while it has a cursor open.
  t->module->reg->server->beginStatement();
  auto* c = new ViewCursor{};
  *out = &c->base;
  return SQLITE_OK;
}

int vtClose(sqlite3_vtab_cursor* cur) {
  auto* t = reinterpret_cast<ViewTable*>(cur->pVtab);
  --t->openCursors;
  t->module->reg->server->endStatement();
  delete reinterpret_cast<ViewCursor*>(cur);
  return SQLITE_OK;
}

// The arguments of a filter call as one text: idxStr, then each value with
// its type, so that 5 and '5' differ.
std::string filterKey(const char* idxStr, int argc, sqlite3_value** argv) {
  std::string key = idxStr ? idxStr : "";
  for (int i = 0; i < argc; ++i) {
    key += '\x1f';
    key += static_cast<char>('0' + sqlite3_value_type(argv[i]));
    const void* b = sqlite3_value_blob(argv[i]);
    key.append(static_cast<const char*>(b ? b : ""), static_cast<size_t>(sqlite3_value_bytes(argv[i])));
  }
  return key;
}

// The predicate value handed to the view for `column`: SQLite's text of a
// number, as a comparison with a text column would take it.  The view gets
// values as NUL-terminated text, so one that holds a NUL byte, or a blob,
// would be compared cut short: refused with `error` instead.  A NULL value
// compares true with nothing: `isNull` and no value.
bool predicateValue(const char* column, sqlite3_value* v, std::string* out, bool* isNull, std::string* error) {
  int type = sqlite3_value_type(v);
  *isNull = type == SQLITE_NULL;
  if (*isNull) return true;
  if (type == SQLITE_BLOB) {
    *error = std::string("the value compared with ") + column + " is a blob; give its index predicates as text";
    return false;
  }
  const unsigned char* text = sqlite3_value_text(v);
  size_t bytes = static_cast<size_t>(sqlite3_value_bytes(v));
  out->assign(text ? reinterpret_cast<const char*>(text) : "", text ? bytes : 0);
  if (out->find('\0') != std::string::npos) {
    *error = std::string("the value compared with ") + column + " holds a NUL byte; an index value is compared whole";
    return false;
  }
  return true;
}

int vtFilter(sqlite3_vtab_cursor* cur, int, const char* idxStr, int argc, sqlite3_value** argv) {
  auto* c = reinterpret_cast<ViewCursor*>(cur);
  auto* t = reinterpret_cast<ViewTable*>(cur->pVtab);
  const CatalogTable& table = *t->module->table;
  c->next = 0;
  std::string key = filterKey(idxStr, argc, argv);
  if (c->hasRun && key == c->lastKey) return SQLITE_OK;
  auto fail = [&](const std::string& message, int rc = SQLITE_ERROR) {
    c->hasRun = false;
    c->rows.clear();
    sqlite3_free(t->base.zErrMsg);
    t->base.zErrMsg = sqlite3_mprintf("%s", message.c_str());
    return rc;
  };
  std::vector<Predicate> preds;
  bool comparesWithNull = false;
  const char* p = idxStr ? idxStr : "";
  for (int i = 0; i < argc && *p; ++i) {
    char* end = nullptr;
    long op = std::strtol(p, &end, 10);
    long col = std::strtol(end + 1, &end, 10);
    p = end + 1;
    const char* column = table.columns[static_cast<size_t>(col)].name;
    std::string value, error;
    bool isNull = false;
    if (!predicateValue(column, argv[i], &value, &isNull, &error)) return fail(std::string(table.name) + ": " + error);
    comparesWithNull = comparesWithNull || isNull;
    preds.push_back({static_cast<int16_t>(op), column, std::move(value)});
  }
  c->rows.clear();
  if (!comparesWithNull) {
    Server& server = *t->module->reg->server;
    QueryReport r = server.runQuery(table, preds);
    // SQLITE_BUSY tells the caller to try again later (the page answers 503).
    if (r.failed()) return fail(failureText(r, server.options()), r.busy ? SQLITE_BUSY : SQLITE_ERROR);
    c->rows = std::move(r.rows);
  }
  auto [at, fresh] = t->firstRowids.try_emplace(key, t->nextRowid);
  if (fresh) t->nextRowid += static_cast<sqlite3_int64>(c->rows.size());
  c->firstRowid = at->second;
  c->lastKey = std::move(key);
  c->hasRun = true;
  return SQLITE_OK;
}

int vtNext(sqlite3_vtab_cursor* cur) {
  ++reinterpret_cast<ViewCursor*>(cur)->next;
  return SQLITE_OK;
}

int vtEof(sqlite3_vtab_cursor* cur) {
  auto* c = reinterpret_cast<ViewCursor*>(cur);
  return c->next >= c->rows.size();
}

constexpr int kMaxTerminated = 256;

int vtColumn(sqlite3_vtab_cursor* cur, sqlite3_context* ctx, int i) {
  auto* c = reinterpret_cast<ViewCursor*>(cur);
  auto* t = reinterpret_cast<ViewTable*>(cur->pVtab);
  const CatalogColumn& col = t->module->table->columns[static_cast<size_t>(i)];
  const unsigned char* f = c->rows[c->next].data() + col.offset;
  switch (col.type) {
    case FieldType::Char: {
      // Blank-padded, not terminated: trailing blanks (and zero bytes of a
      // field the view never filled) are no part of the value.
      // Eight bytes at a time while they are all blanks or all zeros: a
      // node name fills half its field.
      int n = col.width;
      for (uint64_t w; n >= 8; n -= 8) {
        std::memcpy(&w, f + n - 8, sizeof w);
        if (w != 0x2020202020202020ULL && w != 0) break;
      }
      while (n > 0 && (f[n - 1] == ' ' || f[n - 1] == '\0')) --n;
      // Handed over terminated, SQLite's copy is terminated too: a caller
      // reading it as text then finds it so, instead of growing it again.
      // A value holding a zero byte goes with its length.
      char term[kMaxTerminated + 1];
      if (n <= kMaxTerminated && !std::memchr(f, 0, static_cast<size_t>(n))) {
        std::memcpy(term, f, static_cast<size_t>(n));
        term[n] = '\0';
        sqlite3_result_text(ctx, term, -1, SQLITE_TRANSIENT);
      } else {
        sqlite3_result_text(ctx, reinterpret_cast<const char*>(f), n, SQLITE_TRANSIENT);
      }
      break;
    }
    case FieldType::Int32: {
      int32_t v;
      std::memcpy(&v, f, 4);
      sqlite3_result_int64(ctx, v);
      break;
    }
    case FieldType::Int16: {
      int16_t v;
      std::memcpy(&v, f, 2);
      sqlite3_result_int64(ctx, v);
      break;
    }
    case FieldType::UInt16: {
      uint16_t v;
      std::memcpy(&v, f, 2);
      sqlite3_result_int64(ctx, v);
      break;
    }
    case FieldType::Int8:
      sqlite3_result_int64(ctx, static_cast<int8_t>(f[0]));
      break;
    case FieldType::UInt8:
      sqlite3_result_int64(ctx, f[0]);
      break;
  }
  return SQLITE_OK;
}

int vtRowid(sqlite3_vtab_cursor* cur, sqlite_int64* rowid) {
  auto* c = reinterpret_cast<ViewCursor*>(cur);
  *rowid = c->firstRowid + static_cast<sqlite_int64>(c->next);
  return SQLITE_OK;
}

sqlite3_module makeModule() {
  sqlite3_module m{};
  m.iVersion = 0;
  // Eponymous: the table exists on every connection.  Also creatable, so
  // that the extension can name each in the temp schema, where the sqlite3
  // shell's .tables and .schema see it.
  m.xCreate = vtConnect;
  m.xConnect = vtConnect;
  m.xBestIndex = vtBestIndex;
  m.xDisconnect = vtDisconnect;
  m.xDestroy = vtDisconnect;
  m.xOpen = vtOpen;
  m.xClose = vtClose;
  m.xFilter = vtFilter;
  m.xNext = vtNext;
  m.xEof = vtEof;
  m.xColumn = vtColumn;
  m.xRowid = vtRowid;
  return m;
}

const sqlite3_module kViewModule = makeModule();

}  // namespace

int registerViewTables(sqlite3* db, Server* server, bool ownServer) {
  auto* reg = new Registration{server, ownServer};
  reg->refs = 1;  // held until every module is created
  int rc = SQLITE_OK;
  for (const CatalogTable& t : catalog()) {
    auto* m = new TableModule{reg, &t};
    ++reg->refs;
    rc = sqlite3_create_module_v2(db, t.name, &kViewModule, m, releaseModule);
    if (rc != SQLITE_OK) break;
  }
  if (--reg->refs == 0) {
    if (reg->ownServer) delete reg->server;
    delete reg;
  }
  // The analysis tables read the view tables through the connection.
  if (rc == SQLITE_OK) rc = registerAnalysisTables(db);
  return rc;
}

}  // namespace hub::server
