// attach_pg.cpp - a PostgreSQL history read beside the hub: an in-memory
// schema `history` whose tables are virtual tables over the history's own,
// read through the store layer's connection (its password rules), with
// equality on any column and ranges on integer columns asked of PostgreSQL,
// and the snapshot views made over them as in an SQLite history.
#include <cctype>
#include <cstdlib>
#include <iterator>
#include <map>
#include <memory>

#include "db.h"
#include "history.h"
#include "hub/store/store.h"
#include "rows_table.h"
#include "schema.h"
#include "snapshot.h"

namespace hub::history {
namespace {

// One history connection, shared by its tables.  Each statement of the
// hub's connection reads one state of the history: a read-only transaction
// begins when the first cursor opens and ends when the last one closes.
struct Source {
  std::unique_ptr<Db> db;
  int openCursors = 0;
};

struct Table {
  sqlite3_vtab base{};  // first: SQLite's handle is this
  Source* source = nullptr;
  std::string from;                  // the table's quoted PostgreSQL name
  std::vector<std::string> columns;  // quoted PostgreSQL names
  std::vector<bool> integer;         // whether a column holds integers
  // Prepared statements not in use, by their text: a join asks the same
  // statement once per outer row.
  std::map<std::string, std::vector<Statement>> idle;
};

struct Cursor {
  sqlite3_vtab_cursor base{};
  Statement s;
  std::string sql;  // s's text, to give it back to the table
  int rc = kDone;
  sqlite3_int64 row = 0;
};

// The operators asked of PostgreSQL, as idxStr spells them.
struct Op {
  unsigned char sqlite;
  const char* text;
};
constexpr Op kOps[] = {{SQLITE_INDEX_CONSTRAINT_EQ, "="},
                       {SQLITE_INDEX_CONSTRAINT_GT, ">"},
                       {SQLITE_INDEX_CONSTRAINT_GE, ">="},
                       {SQLITE_INDEX_CONSTRAINT_LT, "<"},
                       {SQLITE_INDEX_CONSTRAINT_LE, "<="}};

std::string upper(std::string name) {
  for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return name;
}

int fail(sqlite3_vtab* vt, const std::string& message) {
  sqlite3_free(vt->zErrMsg);
  vt->zErrMsg = sqlite3_mprintf("history: %s", message.c_str());
  return SQLITE_ERROR;
}

// argv[3]: the PostgreSQL table's name as it is stored.
int vtConnect(sqlite3* db, void* aux, int argc, const char* const* argv, sqlite3_vtab** out, char** err) {
  auto* source = static_cast<Source*>(aux);
  if (argc < 4) {
    *err = sqlite3_mprintf("history: no table named");
    return SQLITE_ERROR;
  }
  std::string name = argv[3];
  if (name.size() >= 2 && name.front() == '\'') name = name.substr(1, name.size() - 2);
  std::string e;
  Statement s = source->db->prepare(
      "SELECT column_name, data_type FROM information_schema.columns WHERE table_schema = current_schema() AND "
      "table_name = ?1 ORDER BY ordinal_position",
      &e);
  if (s) s.bind(1, name);
  auto table = std::make_unique<Table>();
  table->source = source;
  table->from = quotedName(name);
  // Unquoted names are kept in lower case there: here they are as documented.
  std::string ddl = "CREATE TABLE x(";
  int rc = s ? s.step() : SQLITE_ERROR;
  for (; rc == kRow; rc = s.step()) {
    const bool integer = s.text(1) == "bigint" || s.text(1) == "integer" || s.text(1) == "smallint";
    ddl += (table->columns.empty() ? "" : ", ") + quotedName(upper(s.text(0))) +
           (integer                           ? " INTEGER"
            : s.text(1) == "double precision" ? " REAL"
                                              : " TEXT");
    table->columns.push_back(quotedName(s.text(0)));
    table->integer.push_back(integer);
  }
  if (rc != kDone || table->columns.empty()) {
    *err = sqlite3_mprintf("history: cannot read the columns of %s: %s", name.c_str(),
                           (e.empty() ? source->db->message() : e).c_str());
    return SQLITE_ERROR;
  }
  rc = sqlite3_declare_vtab(db, (ddl + ")").c_str());
  if (rc != SQLITE_OK) return rc;
  sqlite3_vtab_config(db, SQLITE_VTAB_INNOCUOUS);
  *out = &table.release()->base;
  return SQLITE_OK;
}

int vtDisconnect(sqlite3_vtab* vt) {
  delete reinterpret_cast<Table*>(vt);
  return SQLITE_OK;
}

// idxStr: "column op;" per constraint asked of PostgreSQL, in argv order.
// SQLite checks every constraint again, so one left out at xFilter (a value
// PostgreSQL would compare otherwise) only costs rows.
int vtBestIndex(sqlite3_vtab* vt, sqlite3_index_info* info) {
  auto* t = reinterpret_cast<Table*>(vt);
  std::string plan;
  int next = 0;
  double rows = 1e6;
  for (int i = 0; i < info->nConstraint; ++i) {
    const auto& c = info->aConstraint[i];
    if (!c.usable || c.iColumn < 0) continue;
    for (size_t k = 0; k < std::size(kOps); ++k) {
      // Ranges only on integers: PostgreSQL's collations order texts otherwise.
      if (c.op != kOps[k].sqlite || (k > 0 && !t->integer[static_cast<size_t>(c.iColumn)])) continue;
      plan += std::to_string(c.iColumn) + " " + std::to_string(k) + ";";
      info->aConstraintUsage[i].argvIndex = ++next;
      rows /= k == 0 ? 1000 : 4;
    }
  }
  info->idxStr = sqlite3_mprintf("%s", plan.c_str());
  info->needToFreeIdxStr = 1;
  info->estimatedRows = static_cast<sqlite3_int64>(rows < 1 ? 1 : rows);
  info->estimatedCost = 100 + rows;  // a round trip, and the rows
  return SQLITE_OK;
}

int vtOpen(sqlite3_vtab* vt, sqlite3_vtab_cursor** out) {
  auto* t = reinterpret_cast<Table*>(vt);
  std::string err;
  if (t->source->openCursors == 0 && !t->source->db->exec("BEGIN ISOLATION LEVEL REPEATABLE READ READ ONLY", &err))
    return fail(vt, err);
  ++t->source->openCursors;
  *out = &(new Cursor)->base;
  return SQLITE_OK;
}

void giveBack(Table* t, Cursor* c) {
  if (!c->s) return;
  c->s.reset();
  t->idle[c->sql].push_back(std::move(c->s));
  c->s = Statement();
}

int vtClose(sqlite3_vtab_cursor* cur) {
  auto* c = reinterpret_cast<Cursor*>(cur);
  auto* t = reinterpret_cast<Table*>(cur->pVtab);
  giveBack(t, c);
  delete c;
  std::string err;
  if (--t->source->openCursors == 0) t->source->db->exec("COMMIT", &err);
  return SQLITE_OK;
}

int vtFilter(sqlite3_vtab_cursor* cur, int, const char* idxStr, int argc, sqlite3_value** argv) {
  auto* c = reinterpret_cast<Cursor*>(cur);
  auto* t = reinterpret_cast<Table*>(cur->pVtab);
  giveBack(t, c);
  std::string sql = "SELECT ";
  for (size_t i = 0; i < t->columns.size(); ++i) sql += (i ? ", " : "") + t->columns[i];
  sql += " FROM " + t->from;
  std::vector<Cell> values;
  const char* p = idxStr ? idxStr : "";
  for (int a = 0; a < argc && *p; ++a) {
    char* end = nullptr;
    const auto column = static_cast<size_t>(std::strtol(p, &end, 10));
    const auto op = static_cast<size_t>(std::strtol(end, &end, 10));
    p = *end == ';' ? end + 1 : end;
    // As SQLite compares: an integer column with integers, a text column
    // with texts (an integer in its text form).
    const int type = sqlite3_value_type(argv[a]);
    Cell v;
    if (type == SQLITE_INTEGER)
      v = t->integer[column] ? Cell{sqlite3_value_int64(argv[a])} : Cell{std::to_string(sqlite3_value_int64(argv[a]))};
    else if (type == SQLITE_TEXT && !t->integer[column])
      v = std::string(reinterpret_cast<const char*>(sqlite3_value_text(argv[a])),
                      static_cast<size_t>(sqlite3_value_bytes(argv[a])));
    else
      continue;
    sql += std::string(values.empty() ? " WHERE " : " AND ") + t->columns[column] + " " + kOps[op].text + " ?";
    values.push_back(std::move(v));
  }
  auto& idle = t->idle[sql];
  if (!idle.empty()) {
    c->s = std::move(idle.back());
    idle.pop_back();
  } else {
    std::string err;
    c->s = t->source->db->prepare(sql, &err);
    if (!c->s) return fail(cur->pVtab, err);
  }
  c->sql = std::move(sql);
  for (size_t i = 0; i < values.size(); ++i) c->s.bind(static_cast<int>(i) + 1, values[i]);
  c->row = 0;
  c->rc = c->s.step();
  if (c->rc != kRow && c->rc != kDone) return fail(cur->pVtab, t->source->db->message());
  return SQLITE_OK;
}

int vtNext(sqlite3_vtab_cursor* cur) {
  auto* c = reinterpret_cast<Cursor*>(cur);
  c->rc = c->s.step();
  ++c->row;
  if (c->rc != kRow && c->rc != kDone)
    return fail(cur->pVtab, reinterpret_cast<Table*>(cur->pVtab)->source->db->message());
  return SQLITE_OK;
}

int vtEof(sqlite3_vtab_cursor* cur) { return reinterpret_cast<Cursor*>(cur)->rc != kRow; }

int vtColumn(sqlite3_vtab_cursor* cur, sqlite3_context* ctx, int i) {
  const Cell v = reinterpret_cast<Cursor*>(cur)->s.cell(i);
  if (const auto* n = std::get_if<int64_t>(&v))
    sqlite3_result_int64(ctx, *n);
  else if (const auto* d = std::get_if<double>(&v))
    sqlite3_result_double(ctx, *d);
  else if (const auto* s = std::get_if<std::string>(&v))
    sqlite3_result_text(ctx, s->data(), static_cast<int>(s->size()), SQLITE_TRANSIENT);
  else
    sqlite3_result_null(ctx);
  return SQLITE_OK;
}

int vtRowid(sqlite3_vtab_cursor* cur, sqlite3_int64* rowid) {
  *rowid = reinterpret_cast<Cursor*>(cur)->row;
  return SQLITE_OK;
}

sqlite3_module makeModule() {
  sqlite3_module m{};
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

const sqlite3_module kModule = makeModule();

bool run(sqlite3* db, const std::string& sql, std::string* error) {
  char* msg = nullptr;
  if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &msg) == SQLITE_OK) return true;
  *error = msg ? msg : sqlite3_errmsg(db);
  sqlite3_free(msg);
  return false;
}

}  // namespace

bool attachPostgresHistory(sqlite3* db, const std::string& conninfo, std::string* error) {
  const std::string shown = hub::server::shownConninfo(conninfo);
  std::string err;
  auto source = std::make_unique<Source>();
  source->db = Db::open(conninfo, Db::Mode::ReadOnly, &err);
  if (!source->db) return *error = "--history " + err, false;
  if (!source->db->exec("SET default_transaction_read_only = on", &err))
    return *error = "--history " + shown + ": " + err, false;
  const int version = historyVersion(*source->db, shown, error);
  if (version < 0) *error = shown + " is not a history: it is empty";
  if (version <= 0) return false;

  std::vector<std::string> tables;
  Statement s = source->db->prepare(
      "SELECT table_name FROM information_schema.tables WHERE table_schema = current_schema() AND table_type = "
      "'BASE TABLE' ORDER BY table_name",
      &err);
  while (s && s.step() == kRow) tables.push_back(s.text(0));
  s = Statement();
  Source* shared = source.release();
  if (sqlite3_create_module_v2(db, "history_postgresql", &kModule, shared,
                               [](void* p) { delete static_cast<Source*>(p); }) != SQLITE_OK) {
    return *error = "--history " + shown + ": " + sqlite3_errmsg(db), false;
  }
  // A connection kept from writing (a hub script's) may still make the
  // in-memory schema it reads the history through.
  const bool queryOnly = [db] {
    sqlite3_stmt* q = nullptr;
    const bool on = sqlite3_prepare_v2(db, "PRAGMA query_only", -1, &q, nullptr) == SQLITE_OK &&
                    sqlite3_step(q) == SQLITE_ROW && sqlite3_column_int(q, 0) != 0;
    sqlite3_finalize(q);
    return on;
  }();
  std::string ddl = "PRAGMA query_only = OFF;\nATTACH ':memory:' AS history;\n";
  for (const std::string& t : tables)
    ddl += "CREATE VIRTUAL TABLE history." + quotedName(upper(t)) + " USING history_postgresql(" + quoted(t) + ");\n";
  for (const std::string& name : recordedTables())
    for (const std::string& t : tables)
      if (t == rowsTable(name)) ddl += "CREATE " + plainSnapshotViewText(name, "history.") + ";\n";
  const bool made = run(db, ddl, &err);
  if (queryOnly) run(db, "PRAGMA query_only = ON", &err);
  if (!made) return *error = "--history " + shown + ": " + err, false;
  return true;
}

}  // namespace hub::history
