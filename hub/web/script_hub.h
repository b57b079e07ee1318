// script_hub.h - a hub script loaded once per change of its file.
//
// Loading a script (the schema, then every INSERT) costs far more than a
// request's statements; the loaded database is kept as an image in memory,
// and each request reads its own connection on it, read-only and without a
// copy.  The file's identity and times tell a change; a script that fails
// to load keeps its failure until it changes too.
#pragma once

#include <sqlite3.h>

#include <memory>
#include <string>

#include "hub/server/server.h"

namespace hub::web {

// A hub opened on the image: the connection, and the server that it owns
// (its view tables need the server until they are disconnected, as the
// connection closes).
struct ScriptHub {
  std::shared_ptr<const void> image;  // holds the bytes the connection reads
  sqlite3* db = nullptr;
  hub::server::Server* server = nullptr;
  ~ScriptHub();
};

// Whether `path` names a hub script (the name ends in .sql, in any case).
bool isHubScript(const std::string& path);

// The hub of the script at `path`, loaded again only when the file changed;
// null and the load's message in `error` when it cannot be served.
std::unique_ptr<ScriptHub> openScriptHub(const std::string& path, const hub::server::Options& options,
                                         std::string* error);

}  // namespace hub::web
