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
#include "hub/text/terminal_text.h"
#include "hub/trc.h"
#include "interrupt.h"
#include "messages.h"
#include "metrics_output.h"
#include "options.h"
#include "output.h"
#include "places.h"
#include "prompt.h"
#include "record.h"
#include "serve.h"
#include "shell.h"
#include "trace_setting.h"
#include "tree.h"

#if defined(_WIN32)
#include <fcntl.h>
#include <io.h>
// The Microsoft C runtime spells these POSIX names with an underscore; the macros let the terminal
// test in main read the same on both platforms.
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
  // The server works on db and has to go first: sqlite3_close refuses a connection that still has
  // open statements.
  server.reset();
  sqlite3_close(db);
  // err is set by either failure, the schema's or attach's; the clean-up above has run in both
  // cases.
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

// --help and a bad option end the run here: their exit status.
std::optional<int> parseCommandLine(CLI::App& app, int argc, char** argv) {
  try {
    app.parse(argc, argv);
  } catch (const CLI::Success& e) {
    // --help: its text is made only now, as most runs never show it.
    app.description(hubsql::helpDescription(hubsql::defaultHub()));
    app.footer(hubsql::helpFooter() + "\n\n" + hub::history::historyHelp());
    return finished(app.exit(e), "", nullptr);
  } catch (const CLI::ParseError& e) {
    // CLI11's own exit codes never leak: every option error is bad usage.
    return usageError(std::string(e.what()) + "\nhubsql: --help lists the options");
  }
  return std::nullopt;
}

// Where SQL comes from: the SQL arguments, -c and -f in the order given
// (an option the command line cannot give is not set up: null).
std::vector<Source> sourcesInOrder(const CLI::App& app, const hubsql::CommandLine& line) {
  const CLI::Option* sqlOption = app.get_option_no_throw("SQL");
  const CLI::Option* commandOption = app.get_option_no_throw("--command");
  const CLI::Option* fileOption = app.get_option_no_throw("--file");
  std::vector<Source> sources;
  size_t nextSql = 0, nextCommand = 0, nextFile = 0;
  for (const CLI::Option* o : app.parse_order()) {
    if (o == sqlOption && nextSql < line.sql.size()) {
      const std::string& s = line.sql[nextSql++];
      sources.push_back(s == "-" ? Source{Source::Kind::File, "-"} : Source{Source::Kind::Sql, s});
    } else if (o == commandOption && nextCommand < line.commands.size()) {
      sources.push_back({Source::Kind::Sql, line.commands[nextCommand++]});
    } else if (o == fileOption && nextFile < line.files.size()) {
      sources.push_back({Source::Kind::File, line.files[nextFile++]});
    }
  }
  return sources;
}

// The data server's options, or the exit status of a value they refuse.
std::optional<int> makeServerOptions(const hubsql::CommandLine& line, hub::server::Options* options) {
  options->viewsDir = line.views.empty() ? hubsql::defaultViewsDir() : line.views;
  options->sqlLogPath = line.sqlLog;
  options->callLimit = line.callLimit;
  options->loadTimeoutSeconds = line.loadTimeout;
  options->busyTimeoutMilliseconds = line.busyTimeout;
  options->pgTimeouts.connectSeconds = line.connectTimeout;
  options->pgTimeouts.statementMilliseconds = static_cast<int>(line.statementTimeout * 1000);
  options->pgTimeouts.poolSize = line.poolSize;
  options->messageLimit = line.quiet ? 0 : 20;
  options->muteMessages = hubsql::interruptFlag();
  if (line.storageLimit >= 0) options->storageLimit = line.storageLimit;
  if (!line.routeTargets.empty()) {
    std::string err;
    if (!hub::server::readRouteTargets(line.routeTargets, &options->routeTargets, &err))
      return usageError("--route-targets: " + err);
  }
  for (const std::string& text : line.faultTexts) {
    std::string err;
    auto fault = hub::server::parseFault(text, &err);
    if (!fault) return usageError("--fault: " + err + "; the services: " + hubsql::serviceNames());
    options->faults.push_back(*fault);
  }
  return std::nullopt;
}

// --trace and --trace-file, or the exit status of a setting refused.
std::optional<int> startTrace(const hubsql::CommandLine& line) {
  if (!line.trace.empty()) {
    std::string err;
    if (!hubsql::applyTraceSetting(line.trace, &err)) return usageError("--trace: " + err);
  }
  if (!line.traceFile.empty() && trc_set_output(line.traceFile.c_str()) != 0)
    return usageError("cannot write the trace file " + line.traceFile + ": " + std::strerror(errno));
  return std::nullopt;
}

// --record, --serve and --metrics, which run instead of SQL: their exit
// status; none when the command line asks for neither.
std::optional<int> runService(hubsql::CommandLine& line, const hub::server::Options& options, const std::string& hub) {
  hub::history::RecordOptions& record = line.record;
  if (line.recording) {
    if (line.hubFile == "-") return usageError("--record reads the hub afresh for every snapshot: give --hub a file");
    record.hub = hub;
    record.server = options;
    record.server.messageLimit = 0;  // a failed table keeps its explained message in the history
    if (line.serveAt.empty()) return hubsql::recordHistory(record);
  }
  if (!line.serveAt.empty()) {
    if (line.hubFile == "-") return usageError("--serve reads the hub afresh for every request: give --hub a file");
    std::unique_ptr<hubsql::BackgroundRecorder> recorder;
    if (line.recording && !(recorder = hubsql::BackgroundRecorder::start(record))) return 1;
    std::string err;
    if (!line.recording && !record.history.empty() && !hub::history::checkHistory(record.history, &err)) {
      std::cerr << "hubsql: " << err << '\n';
      return 1;
    }
    return hubsql::serveHub(line.serveAt, hub, line.tokenFile, options, line.metricsOptions, record.history);
  }
  if (line.metrics) return hubsql::writeMetrics(hub, options, line.metricsOptions, line.metricsFile);
  return std::nullopt;
}

// The hub SQL and --tree run on, with the history beside it; null once
// the reason is reported.
std::unique_ptr<Server> openHubForSql(const std::string& hubFile, const std::string& history,
                                      hub::server::Options options) {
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
    return nullptr;
  }
  hubsql::takeInterrupt();  // one that came as the load ended
  if (!history.empty() && !hub::history::attachHistory(server->db(), history, &err)) {
    std::cerr << "hubsql: " << err << '\n';
    return nullptr;
  }
  return server;
}

// The SQL of the command line (after --demo), else standard input or the
// prompt; the exit status once everything is written.
int runShell(std::unique_ptr<Server> server, const hubsql::CommandLine& line, hubsql::Mode mode,
             const std::vector<Source>& sources) {
  hubsql::ShellOptions shellOptions;
  shellOptions.hubName = line.hubFile;
  shellOptions.trace = line.trace;
  shellOptions.mode = mode;
  shellOptions.style.headers = !line.noHeader;
  shellOptions.style.nullText = line.nullText;
  shellOptions.bail = line.bail;
  shellOptions.leakCheck = line.leakCheck;
  hubsql::installInterruptHandler();
  hubsql::Shell shell(std::move(server), shellOptions);
  if (line.demo) shell.runDemo();
  for (const Source& s : sources) {
    if (shell.stopped()) break;
    if (s.kind == Source::Kind::File)
      shell.runFile(s.text);
    else
      shell.runArgument(s.text);
  }
  if (sources.empty() && !line.demo && !shell.stopped()) {
    if (isatty(fileno(stdin)) != 0) {
      std::setlocale(LC_CTYPE, "");  // the terminal's encoding, for line editing
      std::cout << "hubsql " << HUB_VERSION << " on " << hub::server::shownConninfo(line.hubFile)
                << ": .help for help, Ctrl-C interrupts a statement, Ctrl-D leaves\n";
      auto reader = hubsql::openPrompt(hubsql::historyFilePath());
      shell.runPrompt(*reader);
    } else {
      shell.runScript(std::cin, "<stdin>");
    }
  }
  shell.finishOutput();  // reports a write to standard output that failed
  return finished(shell.anyFailed() ? 1 : 0, line.traceFile, &shell.server(), true);
}

// --version and --help-history, which end the run here, and a bad --hub
// or --keep: the exit status.
std::optional<int> answerAtOnce(const CLI::App& app, hubsql::CommandLine& line) {
  const CLI::Option* hubOption = app.get_option_no_throw("--hub");
  if (hubOption && hubOption->count() > 0 && line.hubFile.empty())
    return usageError("--hub needs a hub file or a connection string");
  if (line.version) {
    std::cout << "hubsql " << HUB_VERSION << '\n';
    return finished(0, "", nullptr);
  }
  if (line.helpHistory) {
    std::cout << hub::history::historyHelp();
    return 0;
  }
  std::string keepError;
  auto keep = hub::history::parseDuration(line.keepText, &keepError);
  if (!keep) return usageError("--keep: " + keepError);
  line.record.keepSeconds = *keep;
  return std::nullopt;
}

// What the command line asks for, once it is parsed.
int runCommandLine(const CLI::App& app, hubsql::CommandLine& line) {
  if (auto rc = answerAtOnce(app, line)) return *rc;
  // The history is attached read-only through a URI file name.
  if (!line.record.history.empty()) sqlite3_config(SQLITE_CONFIG_URI, 1);

  const std::vector<Source> sources = sourcesInOrder(app, line);
  bool readsStdin = false;
  for (const Source& s : sources) readsStdin = readsStdin || (s.kind == Source::Kind::File && s.text == "-");

  std::optional<hubsql::Mode> mode = hubsql::modeByName(line.formatName);
  if (!mode)
    return usageError("--format: unknown format '" + line.formatName + "'; the formats: " + hubsql::modeNames());
  hub::server::Options options;
  if (auto rc = makeServerOptions(line, &options)) return *rc;
  if (auto rc = startTrace(line)) return *rc;
  if (line.list)
    return finished(listViewTables(options, *mode == hubsql::Mode::Json || *mode == hubsql::Mode::Jsonl),
                    line.traceFile, nullptr);

  line.metricsOptions.minInterval = std::chrono::milliseconds(static_cast<int64_t>(line.metricsInterval * 1000));
  // The demo hub is looked for only when no hub is given.
  const std::string hub = line.hubFile.empty() ? hubsql::defaultHub() : line.hubFile;
  if (auto rc = runService(line, options, hub)) return *rc;
  if (line.hubFile == "-") {
    if (readsStdin) return usageError("--hub - reads the hub from standard input, which cannot hold SQL as well");
    if (sources.empty() && !line.demo)
      return usageError(
          "--hub - reads the hub from standard input: give the SQL as arguments, with -c or with -f FILE");
  }
  if (!line.initHub.empty()) return makePostgresHub(line.initHub, line.hubFile, options);
  if (line.hubFile.empty()) line.hubFile = hub;
  std::unique_ptr<Server> server = openHubForSql(line.hubFile, line.record.history, options);
  if (!server) return 1;
  if (line.tree) {
    bool drawn = hubsql::drawContentionTree(*server, std::cout, std::cerr, {hub::text::colourWanted(), line.leakCheck});
    return finished(drawn ? 0 : 1, line.traceFile, server.get());
  }
  return runShell(std::move(server), line, *mode, sources);
}

}  // namespace

int main(int argc, char** argv) {
#if defined(_WIN32)
  _setmode(_fileno(stdout), _O_BINARY);
#endif
  // SQLite's memory statistics take one process-wide lock on every
  // allocation: nothing here reads them, and the view queries that --serve
  // runs in threads would queue on that lock.
  sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0);
  // No page cache allocated ahead: each connection (the hub's, and its
  // temporary database) otherwise takes and touches twenty pages at once,
  // most of a short run's heap, where reading the hub's schema needs a few.
  sqlite3_config(SQLITE_CONFIG_PAGECACHE, nullptr, 0, 0);
  // Before any thread: PGPASSWORD is for the hub's own connection only.
  hub::server::takeEnvironmentPassword();
  CLI::App app{"", "hubsql"};
  hubsql::CommandLine line;
  hubsql::addOptions(app, line, {argv + (argc > 0 ? 1 : 0), argv + argc});
  if (auto rc = parseCommandLine(app, argc, argv)) return *rc;
  return runCommandLine(app, line);
}
