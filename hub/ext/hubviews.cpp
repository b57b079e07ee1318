// hubviews.cpp - the views' output tables as a loadable SQLite extension.
//
//   sqlite3 hub.db
//   sqlite> .load <prefix>/lib/hubviews/libhubviews
//   sqlite> SELECT * FROM MPLXCF;
//   sqlite> SELECT hubviews_trace_file('trace.txt');
//
// The connection's database is the hub; the view libraries are looked for
// beside this extension.  The tables are served by the same virtual-table
// module as hubsql's, and named in the temp schema so that the shell's
// .tables and .schema show them.  A failed view query raises the same
// explained message as hubsql.  The views' messages go to standard error,
// at most 20 lines per query, or all of them to the file that
// hubviews_trace_file('FILE') or the environment variable
// HUBVIEWS_TRACE_FILE names.
#include <sqlite3.h>

#include <cstdlib>
#include <string>

#include "hub/server/server.h"
#include "hub/server/view_schema.h"

namespace {

using hub::server::Server;

// hubviews_trace_file(FILE): this connection's view queries trace into FILE
// (appended); NULL or '' sends them back to standard error.  Returns the
// file now in use, NULL for standard error.
void traceFileFunction(sqlite3_context* ctx, int, sqlite3_value** argv) {
  auto* server = static_cast<Server*>(sqlite3_user_data(ctx));
  const unsigned char* v = sqlite3_value_text(argv[0]);
  std::string path = v ? reinterpret_cast<const char*>(v) : "";
  std::string error;
  if (!server->setTraceFile(path, &error)) {
    sqlite3_result_error(ctx, ("hubviews_trace_file: " + error).c_str(), -1);
    return;
  }
  if (path.empty())
    sqlite3_result_null(ctx);
  else
    sqlite3_result_text(ctx, path.c_str(), -1, SQLITE_TRANSIENT);
}

bool hasNodeDirectory(sqlite3* db) {
  sqlite3_stmt* s = nullptr;
  bool found = false;
  if (sqlite3_prepare_v2(db, "SELECT 1 FROM main.sqlite_schema WHERE type = 'table' AND name = 'INODESTS'", -1, &s,
                         nullptr) == SQLITE_OK)
    found = sqlite3_step(s) == SQLITE_ROW;
  sqlite3_finalize(s);
  return found;
}

int fail(char** errorOut, const std::string& message) {
  if (errorOut) *errorOut = sqlite3_mprintf("hubviews: %s", message.c_str());
  return SQLITE_ERROR;
}

}  // namespace

extern "C" HUB_EXPORT int sqlite3_hubviews_init(sqlite3* db, char** errorOut, const void* /*api*/) {
  hub::server::Options options;
  options.viewsDir = hub::server::moduleDirOf(reinterpret_cast<const void*>(&sqlite3_hubviews_init));
  options.explainedErrors = true;
  options.advice.traceSetting = "HUB_TRACE=";
  options.advice.keepMessages = "hubviews_trace_file('FILE')";
  options.advice.viewsFolder = "the extension loads the view libraries from its own folder";
  std::string error;
  auto server = Server::attach(db, options, &error);
  if (!server) {
    if (!hasNodeDirectory(db)) error += "; open a hub file first (sqlite3 HUB.db, or .open HUB.db, then .load again)";
    return fail(errorOut, error);
  }
  if (const char* file = std::getenv("HUBVIEWS_TRACE_FILE"); file && *file && !server->setTraceFile(file, &error))
    return fail(errorOut, "HUBVIEWS_TRACE_FILE: " + error);
  Server* s = server.get();
  // The connection owns the server from here on and deletes it when it closes.
  int rc = hub::server::registerViewTables(db, server.release(), true);
  if (rc != SQLITE_OK) return fail(errorOut, sqlite3_errmsg(db));
  rc = sqlite3_create_function_v2(db, "hubviews_trace_file", 1, SQLITE_UTF8 | SQLITE_DIRECTONLY, s, &traceFileFunction,
                                  nullptr, nullptr, nullptr);
  if (rc != SQLITE_OK) return fail(errorOut, sqlite3_errmsg(db));
  if (hub::server::createTempViewTables(db, &error) != SQLITE_OK) return fail(errorOut, error);
  return SQLITE_OK;
}
