// fuzz_hubscript.cpp - opening any text as a hub script.
//
// The text is written as hub.sql and opened through Server::openHub, as
// hubsql --hub opens it.  Whatever it holds: the server either opens it or
// refuses it with a message naming the file; loading ends (the server's
// time limit stops a script that never does; libFuzzer's -timeout catches
// one it misses); nothing is written outside
// the hub (the working folder, where ATTACH would put a file, stays empty);
// and on a hub that opened, the MPLXCF summary and the MENTRENQ report run
// to an end, leaving nothing alive when the view ended normally.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "hub/host.h"
#include "hub/server/server.h"
#include "hub/trc.h"

namespace fs = std::filesystem;

namespace {

struct Place {
  fs::path dir, cwd, script;
  Place() {
    dir = fs::temp_directory_path() / ("fuzz_hubscript-" + std::to_string(static_cast<long>(getpid())));
    cwd = dir / "cwd";
    fs::create_directories(cwd);
    script = dir / "hub.sql";
    fs::current_path(cwd);
    trc_set_output("/dev/null");
  }
};

[[noreturn]] void broken(const std::string& what) {
  std::fprintf(stderr, "fuzz_hubscript: %s\n", what.c_str());
  std::abort();
}

constexpr int64_t kCallLimit = 20000;

// The rows a view may emit, one a process call: a node or an enqueue record each at most.
int64_t hubRows(sqlite3* db) {
  sqlite3_stmt* s = nullptr;
  int64_t n = 0;
  if (sqlite3_prepare_v2(db, "SELECT (SELECT COUNT(*) FROM INODESTS) + (SELECT COUNT(*) FROM MGLBLENQ)", -1, &s,
                         nullptr) == SQLITE_OK &&
      sqlite3_step(s) == SQLITE_ROW)
    n = sqlite3_column_int64(s, 0);
  sqlite3_finalize(s);
  return n;
}

void checkQuery(hub::server::Server& server, const char* table, std::vector<hub::server::Predicate> predicates) {
  hub::server::QueryReport r = server.runQuery(*hub::server::findTable(table), predicates);
  // A hub with more rows than the call limit allows meets the host's own
  // bound honestly (the project's hub of 65,536 PlexHubs does); a smaller one
  // must end within it.
  if (r.callLimitHit && hubRows(server.db()) + 100 < kCallLimit) broken(std::string(table) + ": the view did not end");
  bool endedNormally = r.createRc == VIEW_OK && r.terminateRc == VIEW_OK;
  if (endedNormally && (r.leakedPlans || r.leakedRequests || r.leakedCursors || r.leakedPaths))
    broken(std::string(table) + ": objects left alive");
  if (!r.failed() && r.processRc != VIEW_END_OF_DATA) broken(std::string(table) + ": success without end of data");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Place place;
  static std::ostringstream log;
  {
    std::ofstream f(place.script, std::ios::binary | std::ios::trunc);
    f.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  hub::server::Options o;
  o.viewsDir = HUB_BIN_DIR;
  o.callLimit = kCallLimit;
  // Well inside libFuzzer's -timeout, so that a script that never ends meets
  // the server's own limit, which must refuse it.
  o.loadTimeoutSeconds = 2;
  log.str("");
  o.log = &log;
  std::string err;
  auto server = hub::server::Server::openHub(place.script.string(), o, &err);
  if (!fs::is_empty(place.cwd)) {
    std::string made;
    for (const auto& e : fs::directory_iterator(place.cwd)) made += " " + e.path().filename().string();
    fs::remove_all(place.cwd);
    fs::create_directories(place.cwd);
    broken("the script wrote files outside the hub:" + made);
  }
  if (!server) {
    if (err.find(place.script.string()) == std::string::npos) broken("refused without naming the script: " + err);
    return 0;
  }
  checkQuery(*server, "MPLXCF", {});
  checkQuery(*server, "MENTRENQ", {{HOST_OP_EQ, "REPORT", "YES"}});
  return 0;
}
