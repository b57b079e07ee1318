// hubviews.cpp - the views' output tables as a loadable SQLite extension.
//
//   sqlite3 hub.db
//   sqlite> .load <build>/bin/libhubviews
//   sqlite> SELECT * FROM MPLXCF;
//
// The connection's database is the hub; the view libraries are looked for
// beside this extension.  The tables are served by the same virtual-table
// module as hubsql's.
#include <sqlite3.h>

#include <string>

#include "hub/server/server.h"

extern "C" HUB_EXPORT int sqlite3_hubviews_init(sqlite3* db, char** errorOut, const void* /*api*/) {
  hub::server::Options options;
  options.viewsDir = hub::server::moduleDirOf(reinterpret_cast<const void*>(&sqlite3_hubviews_init));
  std::string error;
  auto server = hub::server::Server::attach(db, options, &error);
  if (!server) {
    if (errorOut) *errorOut = sqlite3_mprintf("hubviews: %s", error.c_str());
    return SQLITE_ERROR;
  }
  // The connection owns the server from here on and deletes it when it closes.
  int rc = hub::server::registerViewTables(db, server.release(), true);
  if (rc != SQLITE_OK && errorOut) *errorOut = sqlite3_mprintf("hubviews: %s", sqlite3_errmsg(db));
  return rc;
}
