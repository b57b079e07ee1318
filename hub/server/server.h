// server.h - the hub's data server: loads the hub database and the views,
// runs view queries through the host objects the views call, and serves the
// views' output tables to SQLite.  What it is given and gives back is
// declared by topic: options.h, catalog.h, query_report.h, deliverable.h
// (with faults.h, status.h and hub/store/routes.h).
#pragma once

#include <sqlite3.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <iosfwd>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "hub/dsq.h"
#include "hub/host.h"
#include "hub/server/catalog.h"
#include "hub/server/deliverable.h"
#include "hub/server/options.h"
#include "hub/server/query_report.h"
#include "hub/store/routes.h"
#include "hub/store/schema_text.h"  // what a hub script is loaded over
#include "hub/store/store.h"
#include "hub/svc.h"

namespace hub::server {

class Query;
class HubSchema;
class StatementMemo;
class StatementCache;
class TranslationCache;
class OnlineNodes;

class Server {
 public:
  // Opens a hub: an SQLite database file (read-only), a .sql script of
  // INSERT statements run on a fresh in-memory database holding the schema,
  // or a PostgreSQL database (a connection string: isPostgresConninfo), whose
  // tables are then read there; the connection holds the views' tables only.
  // The views' tables are registered on the connection.  On failure: null and
  // `error` naming the file, the line and SQLite's message; `busy`, when
  // given, says whether the file was locked by a writer past the busy timeout.
  static std::unique_ptr<Server> openHub(const std::string& path, Options options, std::string* error,
                                         bool* busy = nullptr);
  // Serves the database of an existing connection as the hub, without owning
  // it; the caller registers the tables (registerViewTables).
  static std::unique_ptr<Server> attach(sqlite3* db, Options options, std::string* error);
  ~Server();
  Server(const Server&) = delete;
  Server& operator=(const Server&) = delete;

  sqlite3* db() const { return db_; }
  const Options& options() const { return options_; }

  // Loads (once) the deliverable of `unit`; null and `error` when it cannot.
  const Deliverable* deliverable(const std::string& unit, std::string* error);

  // Runs one view query: create, process until non-zero, terminate, then
  // releases the query's storage and objects.
  QueryReport runQuery(const CatalogTable& table, const std::vector<Predicate>& predicates);

  // One user statement: the view queries run while one is open (nested
  // ones included) read one snapshot of the hub, and a statement they send
  // again is answered from the rows kept (statement_memo.h).  The view
  // tables' cursors open one for as long as they are open, and every view
  // query one of its own; they nest.
  void beginStatement();
  void endStatement();
  StatementMemo& memo() { return *memo_; }

  // Called after every view query with its report.
  std::function<void(const QueryReport&)> onQueryEnd;

  // Where the trace lines of this server's queries go: a file (appended), or
  // with an empty path the process's trace output again.  False and `error`
  // when the file cannot be written; the output is then left as it was.
  bool setTraceFile(const std::string& path, std::string* error);
  std::FILE* traceFile() const { return traceFile_.get(); }

  // "cannot write FILE: No space left on device" once a write to the SQL
  // log (Options::sqlLogPath) has failed; empty while every one succeeded.
  const std::string& sqlLogError() const { return sqlLogError_; }

  // ---- used by the host objects ----
  void logFailure(const char* service, int32_t status, const std::string& detail);
  void logSql(const std::string& unit, const char* text, int32_t status);
  const HubSchema& schema() const { return *schema_; }
  // The connection's prepared statements kept for reuse.  Idle ones are
  // finalized when the last view table of the connection is disconnected
  // (SQLite disconnects them first thing when the connection closes).
  StatementCache& statements() { return *statements_; }
  // The translations of the statements the views sent, kept for reuse.
  TranslationCache& translations() { return *translations_; }
  // The names of the online nodes, kept while the hub is unchanged.
  OnlineNodes& onlineNodes() { return *online_; }
  // Where the hub's tables are: the connection's own database, or PostgreSQL.
  Store& hubStore() { return *hub_; }
  // The hub's routes (hub_routes in a PostgreSQL hub, HUB_ROUTES in an
  // SQLite one), read when the hub was opened.
  const std::vector<Route>& routes() const { return routes_; }
  Query* currentQuery() const { return current_; }
  uint16_t nextQueryNumber() { return ++queryNumber_; }

 private:
  Server(sqlite3* db, bool ownsDb, Options options);
  static std::unique_ptr<Server> open(const std::string& path, Options options, std::string* error, bool* busy);
  bool prepareSchema(const std::string& file, std::string* error);
  bool preparePostgres(const std::string& conninfo, std::string* error);
  // The routes from `read` (the rows of the routes' query), else from the hub.
  bool readRoutes(std::string* error, std::unique_ptr<StoreCursor> read = nullptr);
  bool openSqlLog(std::string* error);
  const Deliverable* adopt(std::unique_ptr<Deliverable> d, const ComponentRecord* rec, std::string* error);
  static int32_t HUB_CALL createPathEntry(void* context, const char* serverName, HostHandle* outPath);

  sqlite3* db_;
  bool ownsDb_;
  Options options_;
  std::unique_ptr<HubSchema> schema_;
  std::unique_ptr<StatementCache> statements_;
  std::unique_ptr<TranslationCache> translations_;
  std::unique_ptr<StatementMemo> memo_;  // before the stores that keep answers in it
  std::unique_ptr<OnlineNodes> online_;
  std::unique_ptr<Store> hub_;
  std::vector<Route> routes_;
  std::vector<std::unique_ptr<Deliverable>> deliverables_;
  DsqServer dsq_{};
  Query* current_ = nullptr;
  uint16_t queryNumber_ = 0;
  std::unique_ptr<std::ostream> ownedLog_;
  std::unique_ptr<std::ostream> sqlLog_;
  std::string sqlLogError_;
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> traceFile_{nullptr, &std::fclose};
};

// One user statement held open while it lives (Server::beginStatement): the
// SQL statements of one request read one snapshot of the hub together.
class StatementScope {
 public:
  explicit StatementScope(Server& server) : server_(server) { server_.beginStatement(); }
  ~StatementScope() { server_.endStatement(); }
  StatementScope(const StatementScope&) = delete;
  StatementScope& operator=(const StatementScope&) = delete;

 private:
  Server& server_;
};

// Registers every catalog table as an eponymous virtual table on `db`, served
// by `server`, and the analysis tables over them (analysis.h).  With
// ownServer the connection deletes the server when it closes.  Returns an
// SQLite result code.
int registerViewTables(sqlite3* db, Server* server, bool ownServer);

}  // namespace hub::server
