// server.cpp - hub loading, deliverables, running view queries, the logs.
#include "hub/server/server.h"

#include <cctype>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "hub/dsq.h"
#include "hub/server/online_nodes.h"
#include "hub/server/query.h"
#include "hub/server/query_messages.h"
#include "hub/server/statement_memo.h"
#include "hub/server/status.h"
#include "hub/server/translation_cache.h"
#include "hub/store/hubdb.h"
#include "hub/store/pg_hub.h"
#include "hub/store/schema_text.h"
#include "hub/store/stmt_cache.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#include <unistd.h>
#endif

namespace hub::server {

// ---- platform ----------------------------------------------------------------

namespace {

std::string dirOf(const std::string& path) {
  auto slash = path.find_last_of("/\\");
  return slash == std::string::npos ? std::string(".") : path.substr(0, slash);
}

void* openLibrary(const std::string& path, std::string* error) {
#if defined(_WIN32)
  HMODULE h = LoadLibraryA(path.c_str());
  if (!h) *error = "LoadLibrary failed with error " + std::to_string(GetLastError());
  return reinterpret_cast<void*>(h);
#else
  void* h = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!h) *error = dlerror();
  return h;
#endif
}

void* findSymbol(void* library, const char* name) {
#if defined(_WIN32)
  return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(library), name));
#else
  return dlsym(library, name);
#endif
}

bool fileExists(const std::string& path) {
  std::error_code ec;
  return std::filesystem::exists(path, ec);
}

bool isFolder(const std::string& path) {
  std::error_code ec;
  return std::filesystem::is_directory(path, ec);
}

bool hasScriptName(const std::string& path) {
  if (path.size() < 4) return false;
  std::string end = path.substr(path.size() - 4);
  for (char& c : end) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return end == ".sql";
}

}  // namespace

std::string executableDir() {
#if defined(_WIN32)
  char buf[MAX_PATH];
  DWORD n = GetModuleFileNameA(nullptr, buf, MAX_PATH);
  return dirOf(std::string(buf, n));
#else
  char buf[4096];
  ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0) return ".";
  return dirOf(std::string(buf, static_cast<size_t>(n)));
#endif
}

std::string moduleDirOf(const void* address) {
#if defined(_WIN32)
  HMODULE m = nullptr;
  if (!GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                          static_cast<LPCSTR>(address), &m))
    return executableDir();
  char buf[MAX_PATH];
  DWORD n = GetModuleFileNameA(m, buf, MAX_PATH);
  return dirOf(std::string(buf, n));
#else
  Dl_info info{};
  if (!dladdr(const_cast<void*>(address), &info) || !info.dli_fname) return executableDir();
  return dirOf(info.dli_fname);
#endif
}

std::string libraryFileName(const std::string& unit) {
#if defined(_WIN32)
  return unit + ".dll";
#else
  return "lib" + unit + ".so";
#endif
}

// ---- the server ----------------------------------------------------------------

Server::Server(sqlite3* db, bool ownsDb, Options options)
    : db_(db),
      ownsDb_(ownsDb),
      options_(std::move(options)),
      schema_(std::make_unique<HubSchema>()),
      statements_(std::make_unique<StatementCache>(db)),
      translations_(std::make_unique<TranslationCache>()),
      memo_(std::make_unique<StatementMemo>(options_.keptAnswerBytes)),
      online_(std::make_unique<OnlineNodes>()),
      hub_(keepingAnswers(sqliteStore(db, *statements_, "the hub"), *memo_, {})) {
  if (options_.viewsDir.empty()) options_.viewsDir = executableDir();
  // Another process may be writing to a database the connection reads: the
  // hub file, or one attached beside a hub of any kind (a history the
  // recorder commits to).  A connection lent by its owner keeps its handler.
  if (ownsDb_) sqlite3_busy_timeout(db_, options_.busyTimeoutMilliseconds);
  dsq_.context = this;
  dsq_.createPath = &Server::createPathEntry;
}

Server::~Server() {
  // Registered only while a query runs; a server closed from inside one of
  // its own queries must not stay reachable.
  if (dsq_registered_server() == &dsq_) dsq_register_server(nullptr);
  hub_.reset();
  statements_->clear();
  if (ownsDb_) sqlite3_close(db_);
}

bool Server::prepareSchema(const std::string& file, std::string* error) {
  std::vector<DeclaredColumn> columns;
  std::string err;
  bool asMade = false;
  // A hub made by the schema needs no check, and its tables' columns are
  // the schema's: only the file's own tables are read.
  if (!readOwnColumns(db_, &columns, &err, &asMade)) {
    *error = file + ": " + err;
    return false;
  }
  if (!asMade && !checkHubSchema(columns, file, error)) return false;
  bool routes = false;
  for (const DeclaredColumn& c : columns)
    routes = routes || (c.mainTable && c.table == "HUB_ROUTES" && c.column == "TARGET");
  if (asMade)
    schema_->loadAsMade(std::move(columns));
  else
    schema_->load(columns);
  translations_->clear();  // checked against the schema before
  if (routes && !readRoutes(error)) {
    *error = file + ": " + *error;
    return false;
  }
  return openSqlLog(error);
}

bool Server::preparePostgres(const std::string& conninfo, std::string* error) {
  std::string err;
  hub_ = postgresStore(conninfo, options_.pgTimeouts, &err);
  const std::string shown = shownConninfo(conninfo);
  if (!hub_) {
    *error = shown + ": " + err;
    return false;
  }
  hub_ = keepingAnswers(std::move(hub_), *memo_, {});
  // The check's and the routes' rows come in one round trip; a statement
  // that failed there runs again on its own, for its message.
  pg::HubAnswers read;
  if (!pg::readHub(conninfo, options_.pgTimeouts, &read, &err)) {
    *error = shown + ": " + err;
    return false;
  }
  std::vector<DeclaredColumn> columns;
  std::unique_ptr<StoreCursor> c = read.columns ? std::move(read.columns) : hub_->cursor(pg::kColumnsQuery, &err, true);
  if (!c || c->start(nullptr, &err) != HOST_OK) {
    *error = shown + ": " + err;
    return false;
  }
  auto text = [&](int i) { return std::string(c->column(i).bytes); };
  while (c->step(&err) == StoreCursor::Step::Row) columns.push_back({text(0), text(1), text(2), true});
  c.reset();
  hub_->endQuery();
  if (!pg::checkHubColumns(columns, shown, error)) return false;
  // The views see the tables as hub/schema.sql declares them.
  schema_->load(wantedHubColumns());
  translations_->clear();  // for the store's dialect, checked against this schema
  if (!readRoutes(&err, std::move(read.routes))) {
    *error = shown + ": " + err;
    return false;
  }
  return openSqlLog(error);
}

bool Server::readRoutes(std::string* error, std::unique_ptr<StoreCursor> read) {
  const char* sql = hub_->target() == dialect::Target::PostgreSQL
                        ? pg::kRoutesQuery
                        : "SELECT PATTERN, TARGET FROM HUB_ROUTES ORDER BY rowid";
  std::unique_ptr<StoreCursor> c = read ? std::move(read) : hub_->cursor(sql, error, true);
  if (!c || c->start(nullptr, error) != HOST_OK) return false;
  routes_.clear();
  StoreCursor::Step step;
  while ((step = c->step(error)) == StoreCursor::Step::Row) {
    HubValue p = c->column(0), t = c->column(1);
    // A route left out would send its nodes' statements to the hub itself:
    // a route that is not one refuses the hub.
    if (p.type != ValueType::Text || t.type != ValueType::Text) {
      *error = "route " + std::to_string(routes_.size() + 1) + " has a " +
               (p.type != ValueType::Text ? "pattern" : "target") + " that is " +
               ((p.type != ValueType::Text ? p.type : t.type) == ValueType::Null ? "NULL" : "not text") +
               ": every route needs a text pattern and target";
      c.reset();
      hub_->endQuery();
      return false;
    }
    routes_.push_back({std::string(p.bytes), std::string(t.bytes)});
  }
  c.reset();
  hub_->endQuery();
  return step == StoreCursor::Step::Done;
}

bool Server::openSqlLog(std::string* error) {
  if (!options_.sqlLogPath.empty()) {
    auto f = std::make_unique<std::ofstream>(options_.sqlLogPath, std::ios::binary | std::ios::trunc);
    if (!*f) {
      *error = "cannot write the SQL log " + options_.sqlLogPath;
      return false;
    }
    sqlLog_ = std::move(f);
  }
  return true;
}

// A connection the server opens is used by one thread at a time (hubsql's,
// or the web server's request that opened it; sqlite3_interrupt needs no
// lock).  SQLite's default serialized mode took a mutex in every call, each
// column of each row: a tenth of the report's instructions.
constexpr int kOneThreadAtATime = SQLITE_OPEN_NOMUTEX;

namespace {

enum class Made { FromFile, InMemory };

// The last step of every opening: the view tables on the server's
// connection, `shown` naming the hub in the message should that fail.  A
// file is opened read-only; a hub made in memory (from a script, or holding
// only the views' tables of a PostgreSQL hub) is made so here, as a query
// never changes the hub.
std::unique_ptr<Server> withViewTables(std::unique_ptr<Server> s, const std::string& shown, Made made,
                                       std::string* error) {
  sqlite3* db = s->db();
  if (registerViewTables(db, s.get(), false) != SQLITE_OK) {
    *error = shown + ": cannot register the view tables: " + sqlite3_errmsg(db);
    return nullptr;
  }
  if (made == Made::InMemory) sqlite3_exec(db, "PRAGMA query_only = ON", nullptr, nullptr, nullptr);
  return s;
}

}  // namespace

std::unique_ptr<Server> Server::openHub(const std::string& path, Options options, std::string* error, bool* busy) {
  std::unique_ptr<Server> s = open(path, std::move(options), error, busy);
  // Whatever names the hub (a path that only looks like a file, say), no
  // message shows a password.
  if (!s) *error = maskPasswords(*error);
  return s;
}

std::unique_ptr<Server> Server::open(const std::string& path, Options options, std::string* error, bool* busy) {
  if (busy) *busy = false;
  // "-" is a script on standard input; a script's name ends in .sql, in any case.
  const bool fromStdin = path == "-";
  const std::string name = fromStdin ? "<stdin>" : path;
  if (!fromStdin && isFolder(path)) {
    *error = path + ": is a folder, not a hub";
    return nullptr;
  }
  sqlite3* db = nullptr;
  if (!fromStdin && isPostgresConninfo(path)) {
    // The connection holds the views' tables; the hub's are in PostgreSQL.
    sqlite3_open_v2(":memory:", &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | kOneThreadAtATime, nullptr);
    std::unique_ptr<Server> s(new Server(db, true, std::move(options)));
    if (!s->preparePostgres(path, error)) return nullptr;
    return withViewTables(std::move(s), shownConninfo(path), Made::InMemory, error);
  }
  bool script = fromStdin || hasScriptName(path);
  if (script) {
    std::stringstream text;
    if (fromStdin) {
      text << std::cin.rdbuf();
    } else {
      if (!checkRegularFile(path, error)) return nullptr;
      std::ifstream in(path, std::ios::binary);
      if (!in) {
        *error = path + ": cannot read the hub script";
        return nullptr;
      }
      text << in.rdbuf();
    }
    sqlite3_open_v2(":memory:", &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | kOneThreadAtATime, nullptr);
    std::unique_ptr<Server> s(new Server(db, true, std::move(options)));
    // The schema with full rights; then the script under a hub script's rules.
    if (!runScript(db, hubSchemaText(), "schema.sql", error) ||
        !loadHubScript(db, text.str(), name, s->options().loadTimeoutSeconds, error, s->options().loadInterrupted))
      return nullptr;
    if (!s->prepareSchema(name, error)) return nullptr;
    return withViewTables(std::move(s), name, Made::InMemory, error);
  }
  if (!fileExists(path)) {
    *error = path + ": no such hub file";
    return nullptr;
  }
  // Looked at before it is opened: opening a FIFO would block.
  if (!checkRegularFile(path, error)) return nullptr;
  int rc = sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY | kOneThreadAtATime, nullptr);
  std::unique_ptr<Server> s(new Server(db, true, std::move(options)));
  if (rc != SQLITE_OK) {
    *error = path + ": " + sqlite3_errmsg(db);
    return nullptr;
  }
  // A view query reads its rows once, in order, and the system's file cache
  // holds the file anyway: SQLite's own cache of 2 MB was a second copy of
  // it, a third of the report's peak memory, and a smaller one costs nothing
  // measurable.
  sqlite3_exec(db, "PRAGMA cache_size = -512", nullptr, nullptr, nullptr);
  if (!s->prepareSchema(path, error)) {
    int failure = sqlite3_errcode(db) & 0xFF;
    if (busy) *busy = failure == SQLITE_BUSY || failure == SQLITE_LOCKED;
    return nullptr;
  }
  return withViewTables(std::move(s), path, Made::FromFile, error);
}

std::unique_ptr<Server> Server::attach(sqlite3* db, Options options, std::string* error) {
  std::unique_ptr<Server> s(new Server(db, false, std::move(options)));
  const char* file = sqlite3_db_filename(db, "main");
  std::string name = file && *file ? file : "the database";
  if (!s->prepareSchema(name, error)) return nullptr;
  return s;
}

void Server::logFailure(const char* service, int32_t status, const std::string& detail) {
  // A service failing because the user interrupted the statement is no news.
  if (options_.muteMessages != nullptr && *options_.muteMessages != 0) return;
  std::ostream& out = options_.log ? *options_.log : std::cerr;
  StatusText t = statusText(status);
  out << "hub server: " << service << " status " << status;
  if (t.name) out << " (" << t.name << ": " << t.meaning << ")";
  if (!detail.empty()) out << ": " << maskPasswords(detail);
  out << '\n';
  out.flush();
}

void Server::logSql(const std::string& unit, const char* text, int32_t status) {
  if (!sqlLog_) return;
  using nlohmann::json;
  auto quoted = [](const std::string& s) { return json(s).dump(-1, ' ', false, json::error_handler_t::replace); };
  *sqlLog_ << "{\"view\": " << quoted(unit) << ", \"text\": " << quoted(text ? text : "") << ", \"status\": " << status
           << "}\n";
  sqlLog_->flush();
  if (!*sqlLog_ && sqlLogError_.empty())
    sqlLogError_ = "cannot write " + options_.sqlLogPath + ": " + std::strerror(errno != 0 ? errno : EIO);
}

// The server registered on the calling thread answers.  The view passes the
// context dsq_path_context() gave it; one that names another server (kept
// from another query, say) is refused rather than followed.
int32_t HUB_CALL Server::createPathEntry(void* context, const char* serverName, HostHandle* outPath) {
  const DsqServer* reg = dsq_registered_server();
  auto* self = static_cast<Server*>(reg ? reg->context : nullptr);
  if (!self || !self->current_ || (context && context != self)) return HOST_NO_SERVER;
  return self->current_->createPath(serverName, outPath);
}

const Deliverable* Server::deliverable(const std::string& unit, std::string* error) {
  for (const auto& d : deliverables_)
    if (d->unit == unit) return d.get();
  auto d = std::make_unique<Deliverable>();
  d->unit = unit;
  std::string file = libraryFileName(unit);
  d->path = options_.viewsDir + "/" + file;
  // A component already mounted in this process (a view linked into the
  // program itself) is served without loading a library.
  if (const ComponentRecord* mounted = svc_find_component(unit.c_str())) return adopt(std::move(d), mounted, error);
  if (!fileExists(d->path)) {
    *error = "view library " + file + " is missing from " + options_.viewsDir;
    return nullptr;
  }
  std::string err;
  void* lib = openLibrary(d->path, &err);
  if (!lib) {
    *error = "cannot load " + d->path + ": " + err;
    return nullptr;
  }
  // Libraries stay loaded: the trace facility keeps their entry points.
  using EntryFn = int32_t(HUB_CALL*)(void);
  auto entryFn = reinterpret_cast<EntryFn>(findSymbol(lib, "cnt1entd"));
  if (!entryFn) {
    *error = d->path + " exports no cnt1entd";
    return nullptr;
  }
  if (int32_t rc = entryFn(); rc != 0) {
    *error = d->path + ": cnt1entd returned " + std::to_string(rc);
    return nullptr;
  }
  const ComponentRecord* rec = svc_find_component(unit.c_str());
  if (!rec) {
    *error = d->path + " mounted no component " + unit;
    return nullptr;
  }
  return adopt(std::move(d), rec, error);
}

const Deliverable* Server::adopt(std::unique_ptr<Deliverable> d, const ComponentRecord* rec, std::string* error) {
  const std::string& unit = d->unit;
  const ViewVector* v = rec->dispatch ? rec->dispatch(rec, unit.c_str()) : svc_component_dispatch(rec, unit.c_str());
  if (!v) {
    *error = d->path + ": component " + unit + " has no entry " + unit;
    return nullptr;
  }
  if (v->wordCount != 23 || v->version != 130) {
    *error = d->path + ": view vector has words " + std::to_string(v->wordCount) + ", " + std::to_string(v->version) +
             " (expected 23, 130)";
    return nullptr;
  }
  if (!v->create || !v->process || !v->terminate) {
    *error = d->path + ": view vector lacks a protocol routine";
    return nullptr;
  }
  d->vector = v;
  if (v->viewVersion) {
    const char *version = nullptr, *date = nullptr, *time = nullptr;
    v->viewVersion(&version, &date, &time);
    d->version = version ? version : "";
    d->date = date ? date : "";
    d->time = time ? time : "";
  }
  deliverables_.push_back(std::move(d));
  return deliverables_.back().get();
}

QueryReport Server::runQuery(const CatalogTable& table, const std::vector<Predicate>& predicates) {
  QueryReport report;
  report.table = table.name;
  report.unit = table.unit;
  report.predicates = predicates;
  QueryMessages messages(*this, table.unit);
  std::string err;
  const Deliverable* d = deliverable(table.unit, &err);
  if (!d) {
    report.error = std::string(table.name) + ": " + err;
    messages.end(report);
    if (onQueryEnd) onQueryEnd(report);
    return report;
  }
  std::string refusal;
  beginStatement();
  {
    Query q(*this, table, predicates, report);
    // The view reaches this server through the request library on this
    // thread only, and only while the query runs; an enclosing query (of
    // this server or another connection's, on the same thread) gets its
    // registration back at the end.
    Query* outer = current_;
    const DsqServer* outerServer = dsq_registered_server();
    current_ = &q;
    dsq_register_server(&dsq_);
    report.ran = true;
    const ViewVector& v = *d->vector;
    uint32_t id = q.requestId();
    report.createRc = v.create(id, q.requestObject());
    if (report.createRc == VIEW_OK) {
      for (;;) {
        if (report.processCalls >= options_.callLimit) {
          report.callLimitHit = true;
          break;
        }
        ++report.processCalls;
        report.processRc = v.process(id, q.requestObject());
        if (report.processRc != VIEW_OK) break;
      }
    }
    // Terminate always runs, whatever create and process returned.
    report.terminateRc = v.terminate(id, q.requestObject());
    q.countLeaks();
    q.collectNotAsked();
    // A view may skip what it could not read; a database that was locked
    // fails the query, as one to ask again.
    if (q.storesBusy()) {
      report.busy = true;
      q.refuse("the database is locked by a writer (for longer than the busy timeout of " +
               std::to_string(options_.busyTimeoutMilliseconds) + " ms)");
    }
    refusal = q.refusal();
    current_ = outer;
    dsq_register_server(outerServer);
  }
  // A hub whose database failed holds rows the view never saw: the query
  // fails, whatever the view made of it.
  const std::string hubFailure = hub_->failure();
  // The query's snapshot of the hub ends with it, or with the user
  // statement it is part of.
  endStatement();
  std::string prefix = std::string(table.name) + ": view " + table.unit;
  if (!hubFailure.empty())
    report.error = std::string(table.name) + ": the hub's database failed: " + hubFailure;
  else if (report.createRc != VIEW_OK)
    report.error = prefix + " returned " + std::to_string(report.createRc);
  else if (report.callLimitHit)
    report.error = prefix + " still had rows after " + std::to_string(options_.callLimit) + " process calls";
  else if (report.processRc != VIEW_END_OF_DATA)
    report.error = prefix + " returned " + std::to_string(report.processRc);
  else if (report.terminateRc != VIEW_OK)
    report.error = prefix + " returned " + std::to_string(report.terminateRc) + " from terminate";
  else if (!refusal.empty())
    report.error = prefix + ": " + refusal;
  messages.end(report);
  if (onQueryEnd) onQueryEnd(report);
  return report;
}

void Server::beginStatement() { memo_->enter(); }

void Server::endStatement() {
  if (memo_->leave()) hub_->endQuery();
}

std::string notAskedText(const std::vector<QueryReport::NotAsked>& notAsked) {
  if (notAsked.empty()) return {};
  std::string out =
      std::to_string(notAsked.size()) + (notAsked.size() == 1 ? " node" : " nodes") + " could not be asked: ";
  for (size_t i = 0; i < notAsked.size(); ++i)
    out += (i ? ", " : "") + notAsked[i].node + " (" + notAsked[i].reason + ")";
  return out;
}

}  // namespace hub::server
