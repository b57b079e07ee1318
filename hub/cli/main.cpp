// hubsql - runs SQL on a monitoring hub and on the views' output tables.
//
//   hubsql                                   the prompt, on the demo hub
//   hubsql --hub hub.sql 'SELECT NODE, THRUNODE FROM INODESTS'
//   hubsql --format json "SELECT * FROM MENTRENQ WHERE REPORT = 'YES'"
//   hubsql -f report.sql        echo 'SELECT * FROM MPLXCF;' | hubsql
//   hubsql --demo               every view table and the MENTRENQ report
//   hubsql --list
//   hubsql --serve 8080         the live page and its JSON API
//
// Exit status: 0 every statement succeeded, 1 one failed, 2 bad usage.
#include <sqlite3.h>

#include <CLI/CLI.hpp>
#include <algorithm>
#include <cerrno>
#include <clocale>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "hub/server/server.h"
#include "hub/store/pg_hub.h"
#include "hub/trc.h"
#include "interrupt.h"
#include "messages.h"
#include "metrics_output.h"
#include "output.h"
#include "places.h"
#include "prompt.h"
#include "record.h"
#include "serve.h"
#include "shell.h"
#include "terminal_text.h"
#include "trace_setting.h"
#include "tree.h"

#if defined(_WIN32)
#include <fcntl.h>
#include <io.h>
#define isatty _isatty
#define fileno _fileno
#else
#include <unistd.h>
#endif

namespace {

using hub::server::Server;

constexpr int kUsage = 2;

int usageError(const std::string& message) {
  std::cerr << "hubsql: " << message << '\n';
  return kUsage;
}

// --init-hub: the schema, and the rows of `hubFile` when one is given.
int makePostgresHub(const std::string& conninfo, const std::string& hubFile, const hub::server::Options& options) {
  std::string err;
  if (!hub::server::isPostgresConninfo(conninfo)) {
    std::cerr << "hubsql: --init-hub: not a PostgreSQL connection string: " << hub::server::shownConninfo(conninfo)
              << '\n';
    return 2;
  }
  if (hubFile.empty()) {
    if (hub::server::pg::initHub(conninfo, false, &err)) return 0;
    std::cerr << "hubsql: " << err << '\n';
    return 1;
  }
  auto server = Server::openHub(hubFile, options, &err);
  if (!server) {
    std::cerr << "hubsql: " << err << '\n';
    return 1;
  }
  if (server->hubStore().target() != hub::dialect::Target::SQLite) {
    std::cerr << "hubsql: --init-hub copies an SQLite hub or a hub script, not " << hub::server::shownConninfo(hubFile)
              << '\n';
    return 2;
  }
  if (hub::server::pg::copyHub(server->db(), conninfo, &err)) return 0;
  std::cerr << "hubsql: " << hub::server::shownConninfo(conninfo) << ": " << err << '\n';
  return 1;
}

// --list: needs no hub, only the views; served on an empty one.
int listViewTables(const hub::server::Options& options, bool json) {
  sqlite3* db = nullptr;
  sqlite3_open(":memory:", &db);
  std::string err;
  std::unique_ptr<Server> server;
  char* sqlErr = nullptr;
  if (sqlite3_exec(db, hub::server::hubSchemaText(), nullptr, nullptr, &sqlErr) == SQLITE_OK)
    server = Server::attach(db, options, &err);
  else
    err = std::string("the hub schema: ") + (sqlErr ? sqlErr : "");
  sqlite3_free(sqlErr);
  if (server) {
    if (json)
      hubsql::printViewTablesJson(*server, std::cout);
    else
      hubsql::printViewTables(*server, std::cout);
  }
  server.reset();
  sqlite3_close(db);
  if (!err.empty()) {
    std::cerr << "hubsql: " << err << '\n';
    return 1;
  }
  std::cout.flush();
  return 0;
}

// The exit status once everything is written: standard output, the trace
// file and the SQL log flushed, and a write to any of them that failed is a
// failure (exit 1), reported once.  `stdoutReported`: the shell reported
// standard output already.
int finished(int rc, const std::string& traceFile, const Server* server, bool stdoutReported = false) {
  std::cout.flush();
  if ((!std::cout || std::fflush(stdout) != 0 || std::ferror(stdout)) && !stdoutReported) {
    std::cerr << "hubsql: " << hubsql::cannotWrite("standard output") << '\n';
    rc = std::max(rc, 1);
  }
  trc_flush();
  if (int e = trc_output_error(); e != 0 && !traceFile.empty()) {
    std::cerr << "hubsql: cannot write " << traceFile << ": " << std::strerror(e) << '\n';
    rc = std::max(rc, 1);
  }
  if (server && !server->sqlLogError().empty()) {
    std::cerr << "hubsql: " << server->sqlLogError() << '\n';
    rc = std::max(rc, 1);
  }
  return rc;
}

// One place SQL comes from, in command-line order.
struct Source {
  enum class Kind { Sql, File } kind;
  std::string text;  // the SQL, or the file's name ("-": standard input)
};

}  // namespace

int main(int argc, char** argv) {
#if defined(_WIN32)
  _setmode(_fileno(stdout), _O_BINARY);
#endif
  // SQLite's memory statistics take one process-wide lock on every
  // allocation: nothing here reads them, and the view queries that --serve
  // runs in threads would queue on that lock.
  sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0);
  // Before any thread: PGPASSWORD is for the hub's own connection only.
  hub::server::takeEnvironmentPassword();
  const std::string demoHub = hubsql::defaultHub();
  CLI::App app{hubsql::helpDescription(demoHub), "hubsql"};
  app.footer(hubsql::helpFooter() + "\n\n" + hub::history::historyHelp());
  std::string hubFile, formatName = "table", sqlLog, trace, traceFile, views, nullText, serveAt, tokenFile, initHub,
                       routeTargets;
  int connectTimeout = 10;
  int busyTimeout = 5000;
  double statementTimeout = 30;
  int poolSize = 8;
  std::vector<std::string> faultTexts, sql, commands, files;
  int64_t storageLimit = -1, callLimit = 1000000;
  bool leakCheck = false, version = false, list = false, demo = false, bail = false, quiet = false, noHeader = false,
       tree = false;
  double loadTimeout = 60;
  hub::history::RecordOptions record;
  std::string keepText = "7d";
  app.add_option("--hub", hubFile,
                 "hub: SQLite database file, .sql script of INSERT statements, - for a script on standard "
                 "input, or a PostgreSQL connection string (default: the demo hub)");
  app.add_option("--init-hub", initHub,
                 "make the hub schema in the PostgreSQL database CONNINFO (with --hub: copy that hub's rows "
                 "into it), then stop")
      ->type_name("CONNINFO");
  app.add_option("--connect-timeout", connectTimeout,
                 "seconds a PostgreSQL hub or route may take to connect "
                 "(default 10)")
      ->check(CLI::PositiveNumber);
  app.add_option("--statement-timeout", statementTimeout,
                 "seconds a statement may run on a PostgreSQL hub or route (default 30)")
      ->check(CLI::PositiveNumber);
  app.add_option("--pool-size", poolSize,
                 "connections kept open to each PostgreSQL hub or route target, reused by later queries "
                 "(default 8)")
      ->check(CLI::PositiveNumber);
  app.add_option("--route-targets", routeTargets,
                 "the targets the hub's routes may reach, one a line of FILE: a host, a PostgreSQL connection "
                 "string or an SQLite file (default: none)")
      ->type_name("FILE");
  app.add_option("--busy-timeout", busyTimeout,
                 "milliseconds a statement on an SQLite hub or route file waits for a writer's lock (default 5000)")
      ->type_name("MS")
      ->check(CLI::NonNegativeNumber);
  auto* commandOption =
      app.add_option("-c,--command", commands, "SQL to run (statements, or one dot command); repeatable")
          ->allow_extra_args(false);
  auto* fileOption = app.add_option("-f,--file", files,
                                    "run the statements and dot commands of FILE (- for standard "
                                    "input); repeatable")
                         ->allow_extra_args(false);
  app.add_flag("--demo", demo, "print every summary view table and the MENTRENQ report, each after a title line");
  app.add_option("--format", formatName, "output format: " + hubsql::modeNames() + " (any case; default table)");
  app.add_flag("--no-header", noHeader, "leave the column names out (and table's row count)");
  app.add_option("--null", nullText, "what NULL shows as (default: nothing)");
  app.add_flag("--bail", bail, "stop at the first failing statement");
  app.add_flag("-q,--quiet", quiet, "drop the views' own messages (a --trace-file still gets them all)");
  app.add_option("--sql-log", sqlLog, "write every statement the views prepare to FILE (JSON Lines)");
  app.add_option("--trace", trace, "trace setting, e.g. ENQMERGE=flow,detail,error");
  app.add_option("--trace-file", traceFile, "write the trace and every view message to FILE instead of standard error");
  app.add_option("--fault", faultTexts, "SERVICE[#N]=STATUS: the Nth call of SERVICE in each view query fails")
      ->allow_extra_args(false);
  app.add_option("--views", views, "folder of the view libraries (default: hubsql's installation, or beside it)");
  app.add_option("--storage-limit", storageLimit, "storage budget of a view query in bytes")
      ->check(CLI::NonNegativeNumber);
  app.add_option("--call-limit", callLimit, "process calls allowed per view query")->check(CLI::PositiveNumber);
  app.add_option("--load-timeout", loadTimeout, "longest time a .sql hub script may take to load (default 60)")
      ->type_name("SECONDS")
      ->check([](const std::string& v) {
        char* end = nullptr;
        double d = std::strtod(v.c_str(), &end);
        return end != v.c_str() && !*end && d > 0 && d < 1e9 ? "" : "SECONDS must be a positive number";
      });
  app.add_flag("--leak-check", leakCheck, "report SQL objects and paths a view leaves alive, and fail");
  app.add_flag("--version", version, "print the version");
  app.add_flag(
      "--list", list,
      "list the view tables, their columns with what each holds, and the deliverable answering each, with its version "
      "(--format json: as JSON)");
  auto* sqlOption = app.add_option("SQL", sql, "SQL statements (SQLite syntax), or - for standard input");
  auto* serveOption = app.add_option("--serve", serveAt,
                                     "serve the live page and its JSON API at [ADDRESS:]PORT (default address "
                                     "127.0.0.1; any other needs an access token)")
                          ->type_name("[ADDRESS:]PORT")
                          ->excludes(sqlOption)
                          ->excludes(commandOption)
                          ->excludes(fileOption);
  app.add_option("--token-file", tokenFile,
                 "with --serve: the access token, the first line of FILE (default: the "
                 "environment variable HUBSQL_TOKEN)")
      ->type_name("FILE")
      ->needs(serveOption);
  hub::metrics::Options metricsOptions;
  bool metrics = false;
  std::string metricsFile;
  double metricsInterval = 10;
  auto* metricsOption = app.add_flag("--metrics", metrics, "print the hub's metrics in the Prometheus text format")
                            ->excludes(sqlOption)
                            ->excludes(commandOption)
                            ->excludes(fileOption)
                            ->excludes(serveOption);
  app.add_option("--metrics-file", metricsFile, "with --metrics: write them to FILE atomically instead")
      ->type_name("FILE")
      ->needs(metricsOption);
  app.add_option("--metrics-resources", metricsOptions.resources,
                 "contended resources in the metrics, those waited on longest (default 20)")
      ->check(CLI::NonNegativeNumber);
  app.add_option("--metrics-min-interval", metricsInterval,
                 "with --serve: seconds between two reads of the hub for GET /metrics (default 10)")
      ->type_name("SECONDS")
      ->check(CLI::Range(0.0, 86400.0))
      ->needs(serveOption);
  app.add_flag("--tree", tree, "draw the contention analysis: who holds up whom, deadlocks first")
      ->excludes(sqlOption)
      ->excludes(commandOption)
      ->excludes(fileOption);
  auto* historyOption = app.add_option("--history", record.history,
                                       "the history file: what --record writes, and otherwise read-only beside "
                                       "the hub as schema history (hubsql --help-history lists its tables)")
                            ->type_name("FILE");
  bool recording = false;
  auto* recordOption = app.add_flag("--record", recording,
                                    "take a snapshot of every view and analysis table into --history "
                                    "every interval, until Ctrl-C or SIGTERM (with --serve: while serving)")
                           ->needs(historyOption)
                           ->excludes(sqlOption)
                           ->excludes(commandOption)
                           ->excludes(fileOption);
  app.add_option("--every", record.everySeconds, "with --record: seconds between snapshots (default 60)")
      ->type_name("SECONDS")
      ->check(CLI::Range(int64_t{1}, int64_t{86400}))
      ->needs(recordOption);
  app.add_option("--keep", keepText, "with --record: how long snapshots are kept, e.g. 12h, 30d (default 7d)")
      ->type_name("DURATION")
      ->needs(recordOption);
  app.add_option("--snapshots", record.snapshots, "with --record: stop after N snapshots")
      ->type_name("N")
      ->check(CLI::PositiveNumber)
      ->needs(recordOption);
  bool helpHistory = false;
  app.add_flag("--help-history", helpHistory, "list the history's tables and columns");
  try {
    app.parse(argc, argv);
  } catch (const CLI::Success& e) {
    return finished(app.exit(e), "", nullptr);  // --help
  } catch (const CLI::ParseError& e) {
    // CLI11's own exit codes never leak: every option error is bad usage.
    return usageError(std::string(e.what()) + "\nhubsql: --help lists the options");
  }
  if (app.count("--hub") > 0 && hubFile.empty()) return usageError("--hub needs a hub file or a connection string");
  if (version) {
    std::cout << "hubsql " << HUB_VERSION << '\n';
    return finished(0, "", nullptr);
  }
  if (helpHistory) {
    std::cout << hub::history::historyHelp();
    return 0;
  }
  std::string keepError;
  auto keep = hub::history::parseDuration(keepText, &keepError);
  if (!keep) return usageError("--keep: " + keepError);
  record.keepSeconds = *keep;
  // The history is attached read-only through a URI file name.
  if (!record.history.empty()) sqlite3_config(SQLITE_CONFIG_URI, 1);

  // Where SQL comes from, in the order given.
  std::vector<Source> sources;
  {
    size_t nextSql = 0, nextCommand = 0, nextFile = 0;
    for (const CLI::Option* o : app.parse_order()) {
      if (o == sqlOption && nextSql < sql.size()) {
        const std::string& s = sql[nextSql++];
        sources.push_back(s == "-" ? Source{Source::Kind::File, "-"} : Source{Source::Kind::Sql, s});
      } else if (o == commandOption && nextCommand < commands.size()) {
        sources.push_back({Source::Kind::Sql, commands[nextCommand++]});
      } else if (o == fileOption && nextFile < files.size()) {
        sources.push_back({Source::Kind::File, files[nextFile++]});
      }
    }
  }
  bool readsStdin = false;
  for (const Source& s : sources) readsStdin = readsStdin || (s.kind == Source::Kind::File && s.text == "-");

  std::optional<hubsql::Mode> mode = hubsql::modeByName(formatName);
  if (!mode) return usageError("--format: unknown format '" + formatName + "'; the formats: " + hubsql::modeNames());

  hub::server::Options options;
  options.viewsDir = views.empty() ? hubsql::defaultViewsDir() : views;
  options.sqlLogPath = sqlLog;
  options.callLimit = callLimit;
  options.loadTimeoutSeconds = loadTimeout;
  options.busyTimeoutMilliseconds = busyTimeout;
  options.pgTimeouts.connectSeconds = connectTimeout;
  options.pgTimeouts.statementMilliseconds = static_cast<int>(statementTimeout * 1000);
  options.pgTimeouts.poolSize = poolSize;
  options.messageLimit = quiet ? 0 : 20;
  options.muteMessages = hubsql::interruptFlag();
  if (storageLimit >= 0) options.storageLimit = storageLimit;
  if (!routeTargets.empty()) {
    std::string err;
    if (!hub::server::readRouteTargets(routeTargets, &options.routeTargets, &err))
      return usageError("--route-targets: " + err);
  }
  for (const std::string& text : faultTexts) {
    std::string err;
    auto fault = hub::server::parseFault(text, &err);
    if (!fault) return usageError("--fault: " + err + "; the services: " + hubsql::serviceNames());
    options.faults.push_back(*fault);
  }
  if (!trace.empty()) {
    std::string err;
    if (!hubsql::applyTraceSetting(trace, &err)) return usageError("--trace: " + err);
  }
  if (!traceFile.empty() && trc_set_output(traceFile.c_str()) != 0)
    return usageError("cannot write the trace file " + traceFile + ": " + std::strerror(errno));

  if (list)
    return finished(listViewTables(options, *mode == hubsql::Mode::Json || *mode == hubsql::Mode::Jsonl), traceFile,
                    nullptr);

  const bool stdinIsTerminal = isatty(fileno(stdin)) != 0;
  metricsOptions.minInterval = std::chrono::milliseconds(static_cast<int64_t>(metricsInterval * 1000));
  if (recording) {
    if (hubFile == "-") return usageError("--record reads the hub afresh for every snapshot: give --hub a file");
    record.hub = hubFile.empty() ? demoHub : hubFile;
    record.server = options;
    record.server.messageLimit = 0;  // a failed table keeps its explained message in the history
    if (serveAt.empty()) return hubsql::recordHistory(record);
  }
  if (!serveAt.empty()) {
    if (hubFile == "-") return usageError("--serve reads the hub afresh for every request: give --hub a file");
    std::unique_ptr<hubsql::BackgroundRecorder> recorder;
    if (recording && !(recorder = hubsql::BackgroundRecorder::start(record))) return 1;
    std::string err;
    if (!recording && !record.history.empty() && !hub::history::checkHistory(record.history, &err)) {
      std::cerr << "hubsql: " << err << '\n';
      return 1;
    }
    return hubsql::serveHub(serveAt, hubFile.empty() ? demoHub : hubFile, tokenFile, options, metricsOptions,
                            record.history);
  }
  if (metrics) return hubsql::writeMetrics(hubFile.empty() ? demoHub : hubFile, options, metricsOptions, metricsFile);
  if (hubFile == "-") {
    if (readsStdin) return usageError("--hub - reads the hub from standard input, which cannot hold SQL as well");
    if (sources.empty() && !demo)
      return usageError(
          "--hub - reads the hub from standard input: give the SQL as arguments, with -c or with -f FILE");
  }
  if (!initHub.empty()) return makePostgresHub(initHub, hubFile, options);
  if (hubFile.empty()) hubFile = demoHub;
  std::string err;
  // A Ctrl-C while a hub script loads stops its statement, and hubsql.
  hubsql::installInterruptHandler();
  options.loadInterrupted = [] { return hubsql::interruptPending(); };
  std::unique_ptr<Server> server;
  {
    hubsql::LoadingHub loading;
    server = Server::openHub(hubFile, options, &err);
  }
  if (!server) {
    std::cerr << "hubsql: " << err << '\n';
    return 1;
  }
  hubsql::takeInterrupt();  // one that came as the load ended
  if (!record.history.empty() && !hub::history::attachHistory(server->db(), record.history, &err)) {
    std::cerr << "hubsql: " << err << '\n';
    return 1;
  }
  if (tree) {
    bool drawn = hubsql::drawContentionTree(*server, std::cout, std::cerr, {hubsql::colourWanted(), leakCheck});
    return finished(drawn ? 0 : 1, traceFile, server.get());
  }

  hubsql::ShellOptions shellOptions;
  shellOptions.hubName = hubFile;
  shellOptions.trace = trace;
  shellOptions.mode = *mode;
  shellOptions.style.headers = !noHeader;
  shellOptions.style.nullText = nullText;
  shellOptions.bail = bail;
  shellOptions.leakCheck = leakCheck;
  hubsql::installInterruptHandler();
  hubsql::Shell shell(std::move(server), shellOptions);
  if (demo) shell.runDemo();
  for (const Source& s : sources) {
    if (shell.stopped()) break;
    if (s.kind == Source::Kind::File)
      shell.runFile(s.text);
    else
      shell.runArgument(s.text);
  }
  if (sources.empty() && !demo && !shell.stopped()) {
    if (stdinIsTerminal) {
      std::setlocale(LC_CTYPE, "");  // the terminal's encoding, for line editing
      std::cout << "hubsql " << HUB_VERSION << " on " << hub::server::shownConninfo(hubFile)
                << ": .help for help, Ctrl-C interrupts a statement, Ctrl-D leaves\n";
      auto reader = hubsql::openPrompt(hubsql::historyFilePath());
      shell.runPrompt(*reader);
    } else {
      shell.runScript(std::cin, "<stdin>");
    }
  }
  shell.finishOutput();  // reports a write to standard output that failed
  return finished(shell.anyFailed() ? 1 : 0, traceFile, &shell.server(), true);
}
