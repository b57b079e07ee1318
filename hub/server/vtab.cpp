// vtab.cpp - the views' output tables as SQLite virtual tables.
//
// Each catalog table is an eponymous virtual table: a query on it runs the
// view.  Constraints on the table's columns go to the view as its index
// predicates.  Only the constraints the view answers for itself (the index
// columns of MENTRENQ) are left out of SQLite's own check; every other one
// is checked again by SQLite, since a summary view returns all its rows
// whatever predicates it is given.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "hub/server/server.h"

namespace hub::server {
namespace {

// Shared by the seven modules of one connection.
struct Registration {
  Server* server;
  bool ownServer;
  int refs = 0;
};

struct TableModule {
  Registration* reg;
  const CatalogTable* table;
};

struct ViewTable {
  sqlite3_vtab base;  // first: SQLite's part
  TableModule* module;
};

struct ViewCursor {
  sqlite3_vtab_cursor base;  // first: SQLite's part
  std::vector<std::vector<unsigned char>> rows;
  size_t next = 0;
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
    case SQLITE_INDEX_CONSTRAINT_EQ: return HOST_OP_EQ;
    case SQLITE_INDEX_CONSTRAINT_NE: return HOST_OP_NE;
    case SQLITE_INDEX_CONSTRAINT_GE: return HOST_OP_GE;
    case SQLITE_INDEX_CONSTRAINT_LE: return HOST_OP_LE;
    case SQLITE_INDEX_CONSTRAINT_LT: return HOST_OP_LT;
    case SQLITE_INDEX_CONSTRAINT_GT: return HOST_OP_GT;
    case SQLITE_INDEX_CONSTRAINT_LIKE: return HOST_OP_LIKE;
    default: return 0;
  }
}

bool coversAnIndexSet(const CatalogTable& table, const std::vector<std::string_view>& equalColumns) {
  for (const auto& set : table.indexSets) {
    bool all = true;
    for (std::string_view name : set)
      if (std::find(equalColumns.begin(), equalColumns.end(), name) == equalColumns.end()) all = false;
    if (all) return true;
  }
  return false;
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
  *out = &t->base;
  return SQLITE_OK;
}

int vtDisconnect(sqlite3_vtab* vt) {
  auto* t = reinterpret_cast<ViewTable*>(vt);
  sqlite3_free(t->base.zErrMsg);
  delete t;
  return SQLITE_OK;
}

// idxStr lists the predicates handed to the view as "op:column;" in the
// order of their arguments.
int vtBestIndex(sqlite3_vtab* vt, sqlite3_index_info* info) {
  auto* t = reinterpret_cast<ViewTable*>(vt);
  const CatalogTable& table = *t->module->table;
  std::string idx;
  int argc = 0;
  std::vector<std::string_view> equalColumns;
  for (int i = 0; i < info->nConstraint; ++i) {
    const auto& c = info->aConstraint[i];
    if (!c.usable || c.iColumn < 0 || c.iColumn >= static_cast<int>(table.columns.size())) continue;
    int16_t op = viewOperator(c.op);
    if (!op) continue;
    const CatalogColumn& col = table.columns[static_cast<size_t>(c.iColumn)];
    info->aConstraintUsage[i].argvIndex = ++argc;
    info->aConstraintUsage[i].omit = col.viewAnswers ? 1 : 0;
    idx += std::to_string(op) + ":" + std::to_string(c.iColumn) + ";";
    if (op == HOST_OP_EQ) equalColumns.push_back(col.name);
  }
  info->idxStr = sqlite3_mprintf("%s", idx.c_str());
  info->needToFreeIdxStr = 1;
  // A plan that hands the view more predicates is preferred.
  info->estimatedCost = 1000000.0 / (1 + argc);
  info->estimatedRows = 1000;
  // A plan that gives the view none of the index sets it needs would make it
  // abandon the query: in a join SQLite must rather put this table inner,
  // where the outer rows give it the values.  Alone, the plan still runs and
  // the view says what it is missing.
  if (!table.indexSets.empty() && !coversAnIndexSet(table, equalColumns)) {
    info->estimatedCost = 1e12;
    info->estimatedRows = 1000000;
  }
  return SQLITE_OK;
}

int vtOpen(sqlite3_vtab*, sqlite3_vtab_cursor** out) {
  auto* c = new ViewCursor{};
  *out = &c->base;
  return SQLITE_OK;
}

int vtClose(sqlite3_vtab_cursor* cur) {
  delete reinterpret_cast<ViewCursor*>(cur);
  return SQLITE_OK;
}

int vtFilter(sqlite3_vtab_cursor* cur, int, const char* idxStr, int argc, sqlite3_value** argv) {
  auto* c = reinterpret_cast<ViewCursor*>(cur);
  auto* t = reinterpret_cast<ViewTable*>(cur->pVtab);
  const CatalogTable& table = *t->module->table;
  std::vector<Predicate> preds;
  const char* p = idxStr ? idxStr : "";
  for (int i = 0; i < argc && *p; ++i) {
    char* end = nullptr;
    long op = std::strtol(p, &end, 10);
    long col = std::strtol(end + 1, &end, 10);
    p = end + 1;
    const unsigned char* v = sqlite3_value_text(argv[i]);
    preds.push_back({static_cast<int16_t>(op), table.columns[static_cast<size_t>(col)].name,
                     v ? reinterpret_cast<const char*>(v) : ""});
  }
  QueryReport r = t->module->reg->server->runQuery(table, preds);
  if (r.failed()) {
    sqlite3_free(t->base.zErrMsg);
    t->base.zErrMsg = sqlite3_mprintf("%s", r.error.c_str());
    return SQLITE_ERROR;
  }
  c->rows = std::move(r.rows);
  c->next = 0;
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

int vtColumn(sqlite3_vtab_cursor* cur, sqlite3_context* ctx, int i) {
  auto* c = reinterpret_cast<ViewCursor*>(cur);
  auto* t = reinterpret_cast<ViewTable*>(cur->pVtab);
  const CatalogColumn& col = t->module->table->columns[static_cast<size_t>(i)];
  const unsigned char* f = c->rows[c->next].data() + col.offset;
  switch (col.type) {
    case FieldType::Char: {
      // Blank-padded, not terminated: trailing blanks (and zero bytes of a
      // field the view never filled) are no part of the value.
      int n = col.width;
      while (n > 0 && (f[n - 1] == ' ' || f[n - 1] == '\0')) --n;
      sqlite3_result_text(ctx, reinterpret_cast<const char*>(f), n, SQLITE_TRANSIENT);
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
    case FieldType::Int8: sqlite3_result_int64(ctx, static_cast<int8_t>(f[0])); break;
    case FieldType::UInt8: sqlite3_result_int64(ctx, f[0]); break;
  }
  return SQLITE_OK;
}

int vtRowid(sqlite3_vtab_cursor* cur, sqlite_int64* rowid) {
  *rowid = static_cast<sqlite_int64>(reinterpret_cast<ViewCursor*>(cur)->next) + 1;
  return SQLITE_OK;
}

sqlite3_module makeModule() {
  sqlite3_module m{};
  m.iVersion = 0;
  m.xCreate = nullptr;  // eponymous only: the table exists on every connection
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
  return rc;
}

}  // namespace hub::server
