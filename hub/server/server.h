// server.h - the hub's data server: loads the hub database and the views,
// runs view queries through the host objects the views call, and serves the
// views' output tables to SQLite.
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
#include "hub/server/store.h"
#include "hub/svc.h"

namespace hub::server {

// ---- statuses ---------------------------------------------------------------

struct StatusText {
  const char* name;     // "HOST_SQL_SYNTAX"
  const char* meaning;  // one line
};
// Name and meaning of a host status; null name for a status the host never makes.
StatusText statusText(int32_t status);

// ---- services and fault injection -------------------------------------------

enum class Service {
  GetParmList,
  GetParm,
  SetWorkArea,
  EmitRow,
  GetViewStorage,
  GetSampleStorage,
  CreateAccessPlan,
  CreateRequest,
  GetInputSQLDA,
  OpenRequest,
  GetOutputSQLDA,
  FetchRow,
  CloseRequest,
  DropRequest,
  DropPlan,
  DropPath,
  CreatePath,
  Count
};
// "GetParmList", ..., "dsq_create_path".
const char* serviceName(Service s);
std::optional<Service> serviceByName(std::string_view name);

// The nth call (from 1) of `service` within each view query returns `status`
// without doing its work.
struct Fault {
  Service service;
  int nth = 1;
  int32_t status = HOST_FAULT_INJECTED;
};
// Parses SERVICE[#N][=STATUS]; nullopt and a message on a bad text.
std::optional<Fault> parseFault(std::string_view text, std::string* error);

// ---- catalog of the views' output tables -------------------------------------

enum class FieldType { Char, Int32, Int16, Int8, UInt16, UInt8 };

struct CatalogColumn {
  const char* name;  // upper case, as the view's field
  int offset;        // in the row
  int width;         // bytes
  FieldType type;
  bool viewAnswers;  // an index column: the view itself applies its predicates
};

struct CatalogTable {
  const char* name;  // "MPLXCF"
  const char* unit;  // the deliverable answering it: "PLEXCFSV"
  int rowSize;
  std::vector<CatalogColumn> columns;
  // The sets of index columns, each given with '=', of which a query must
  // give one for the view to answer at all (MENTRENQ: REPORT, or MAJORNAME,
  // MINORNAME and ENQPLEX); empty when the view answers any query.
  std::vector<std::vector<std::string_view>> indexSets = {};
};

const std::vector<CatalogTable>& catalog();
const CatalogTable* findTable(std::string_view name);  // case-insensitive

// ---- running view queries ----------------------------------------------------

// One index predicate handed to the view: operator code (HostPredicateOp),
// upper-case column name, value as text.
struct Predicate {
  int16_t op;
  std::string column;
  std::string value;
};

struct QueryReport {
  std::string table;
  std::string unit;
  std::vector<Predicate> predicates;  // as handed to the view, in order
  bool ran = false;                   // the deliverable was found and create called
  int32_t createRc = 0;
  int32_t processRc = 0;  // last process result
  int32_t terminateRc = 0;
  int64_t processCalls = 0;
  bool callLimitHit = false;
  std::vector<std::vector<unsigned char>> rows;  // emitted rows, exactly rowSize each
  bool endOfDataRow = false;                     // EmitRow was called with no row
  // Objects alive when the query ended, leaving out those whose drop the
  // view asked for and an injected fault refused.
  int leakedPlans = 0, leakedRequests = 0, leakedCursors = 0, leakedPaths = 0;
  int viewMessages = 0;      // the view's own messages (tracing off), held ones included
  int heldMessages = 0;      // of those, held back from standard error
  std::string firstMessage;  // the first of them, on one line: the view's reason when it abandons the query
  // Calls of each host service in the query, indexed by Service; a call an
  // injected fault answered counts too.
  std::array<int, static_cast<size_t>(Service::Count)> serviceCalls{};
  std::vector<std::string> requestOptions;  // "NAME=VALUE,n" recorded on opened requests
  // The nodes whose statements went to a route's database that could not
  // be opened, or failed in the query (lost, or not answering in time):
  // the view did without their rows.
  struct NotAsked {
    std::string node;
    std::string reason;
  };
  std::vector<NotAsked> notAsked;
  std::string error;  // empty on success: "MPLXCF: view PLEXCFSV returned 64"
  // The query failed because an SQLite database it read stayed locked by a
  // writer past the busy timeout: asking again later may succeed.
  bool busy = false;
  bool failed() const { return !error.empty(); }
};

// How the server's messages tell the user to change something: hubsql's
// options, or what the extension offers in their place.
struct Advice {
  std::string traceSetting = "--trace ";           // followed by UNIT=error
  std::string keepMessages = "--trace-file FILE";  // keeps every message of the views
  std::string viewsFolder = "--views DIR names the folder of the view libraries";
  std::string routeTargets = "--route-targets FILE";  // lists the targets routes may reach
};

struct Options {
  std::string viewsDir;                 // empty: the folder of the running program
  std::optional<int64_t> storageLimit;  // bytes per query
  int64_t callLimit = 1000000;          // process calls per query
  std::vector<Fault> faults;
  std::string sqlLogPath;          // JSON Lines of CreateAccessPlan calls; empty: none
  std::ostream* log = nullptr;     // the server's own log; null: standard error
  double loadTimeoutSeconds = 60;  // a hub script's loading is stopped after this long
  // Asked from another thread while a hub script loads: true stops the load
  // (hubsql's Ctrl-C).  Empty: never.
  std::function<bool()> loadInterrupted;
  // How long a statement on an SQLite hub or route file waits for a writer's
  // lock before it fails.
  int busyTimeoutMilliseconds = 5000;
  // The views' own messages (written with tracing off) each query may put on
  // standard error: -1 all, 0 none.
  int messageLimit = 20;
  // While this points at a non-zero value (the user interrupted the
  // statement), nothing of a view query's reaction goes to standard error;
  // a trace file still gets it.  Null: never.
  const volatile int* muteMessages = nullptr;
  // SQLite's error for a failed view query: the explained one
  // (explainFailure) instead of the server's short text.
  bool explainedErrors = false;
  Advice advice;
  PgTimeouts pgTimeouts;  // the PostgreSQL hub's and routes' connections
  // The route targets the operator allows (routeTargetAllowed, store.h):
  // a route to any other fails its nodes' statements.  Empty: none.
  std::vector<std::string> routeTargets;
};

// A route of the hub: the statements AT a node matching `pattern` go to the
// database `target` names (a PostgreSQL connection string or an SQLite
// file).  The first route that matches is followed.
struct Route {
  std::string pattern;  // a node name; `*` stands for any characters
  std::string target;
};
// Whether `node` (trailing blanks removed) matches `pattern` (trailing
// blanks removed too): characters compare exactly, `*` matches any run.
bool routeMatches(std::string_view pattern, std::string_view node);

// "2 nodes could not be asked: PLEXB:GATEWAY (why), ...", or "" for none.
std::string notAskedText(const std::vector<QueryReport::NotAsked>& notAsked);

struct Deliverable {
  std::string unit;
  std::string path;
  const ViewVector* vector = nullptr;
  std::string version, date, time;
};

class Query;
class HubSchema;
class StatementCache;
class TranslationCache;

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
  bool readRoutes(std::string* error);
  bool openSqlLog(std::string* error);
  const Deliverable* adopt(std::unique_ptr<Deliverable> d, const ComponentRecord* rec, std::string* error);
  static int32_t HUB_CALL createPathEntry(void* context, const char* serverName, HostHandle* outPath);

  sqlite3* db_;
  bool ownsDb_;
  Options options_;
  std::unique_ptr<HubSchema> schema_;
  std::unique_ptr<StatementCache> statements_;
  std::unique_ptr<TranslationCache> translations_;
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

// The embedded hub schema (hub/schema.sql).
const char* hubSchemaText();

// Registers every catalog table as an eponymous virtual table on `db`, served
// by `server`, and the analysis tables over them (analysis.h).  With
// ownServer the connection deletes the server when it closes.  Returns an
// SQLite result code.
int registerViewTables(sqlite3* db, Server* server, bool ownServer);

// Folder of the running program, and of the module holding `address`.
std::string executableDir();
std::string moduleDirOf(const void* address);
// File name of a deliverable: libUNIT.so, UNIT.dll.
std::string libraryFileName(const std::string& unit);

}  // namespace hub::server
