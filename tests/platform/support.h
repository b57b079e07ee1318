// support.h - fixtures of the platform tests: a hub script in a temporary
// file, and a view linked into the test program whose routines run whatever
// the test gives them, calling the host as a deliverable does.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>

#include "hub/dsq.h"
#include "hub/host_call.h"
#include "hub/server/server.h"

namespace platform_test {

using hub::server::Options;
using hub::server::QueryReport;
using hub::server::Server;

// Two online nodes (one reached as a NODE, one as a THRUNODE), one offline.
inline const char* kHubScript = R"(
INSERT INTO INODESTS VALUES ('PLEXA:SYSA:PLEXVIEW', 'PLEXA:GATEWAY', '1000000000000000000000000000000000000000000', 'Y');
INSERT INTO INODESTS VALUES ('HUB01:HUB', 'HUB01:HUB', '0000000000000000000000000000000000000000001', 'Y');
INSERT INTO INODESTS VALUES ('PLEXB:SYSC:PLEXVIEW', 'PLEXB:GATEWAY', '1000000000000000000000000000000000000000000', 'N');
INSERT INTO MSRVCLS (AT_NODE, CLSNAME, PERIODNUM, PERHINDX, PERGLTYP) VALUES ('PLEXA:GATEWAY', 'BATCH', 1, 140, -2);
INSERT INTO MSRVCLS (AT_NODE, CLSNAME, PERIODNUM, PERHINDX, PERGLTYP) VALUES ('PLEXA:GATEWAY', NULL, 2, -7, 3);
INSERT INTO MSRVCLS (AT_NODE, CLSNAME, PERIODNUM, PERHINDX, PERGLTYP) VALUES ('PLEXB:GATEWAY', 'ONLINE', 1, 80, 1);
)";

// One statement of a hub script that takes half a minute or more, each of
// its rows a long single step (an instr over 2 MB): a clock looked at every
// so many steps sees it too seldom.  The thread sanitizer makes each byte
// compared forty times slower: there the rows compare less.
#if defined(__SANITIZE_THREAD__)
#define HUB_SLOW_NEEDLE "1000"
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define HUB_SLOW_NEEDLE "1000"
#endif
#endif
#ifndef HUB_SLOW_NEEDLE
#define HUB_SLOW_NEEDLE "25000"
#endif
inline const char* kSlowRows =
    "INSERT INTO INODESTS (NODE)\n"
    "  WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 60)\n"
    "  SELECT instr((SELECT printf('%.*c', 2000000, 'a')), printf('%.*c', " HUB_SLOW_NEEDLE
    ", 'a') || 'b' || i) FROM n;\n";

class TempDir {
 public:
  TempDir() {
    path_ = std::filesystem::temp_directory_path() / ("hubtest-" + std::to_string(static_cast<long>(getpid())) + "-" +
                                                      std::to_string(reinterpret_cast<uintptr_t>(this)));
    std::filesystem::create_directories(path_);
  }
  ~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  std::string file(const std::string& name, const std::string& text) const {
    std::ofstream(path_ / name, std::ios::binary) << text;
    return (path_ / name).string();
  }
  std::string path(const std::string& name) const { return (path_ / name).string(); }
  std::string dir() const { return path_.string(); }

 private:
  std::filesystem::path path_;
};

// Writes a new hub file at `path` the way hubs were made before the schema
// had its CHECK constraints, holding `rows` (INSERT statements); "" or
// SQLite's message.
std::string writeHubFileWithoutChecks(const std::string& path, const std::string& rows);

// The view linked into the test program: units PLEXXCFV (table MPLXXCF) and
// ENQMERGE (MENTRENQ), mounted once.  Each routine runs the test's function,
// or does nothing: create and terminate return 0, process 62.
struct LinkedView {
  std::function<int32_t(uint32_t, HostObject*)> create, process, terminate;
};
LinkedView& linkedView();
void mountLinkedViews();

// A server over kHubScript (or `script`) whose views folder holds nothing,
// so only the linked views answer.
std::unique_ptr<Server> openServer(const TempDir& dir, Options options = {}, const char* script = kHubScript);

// Runs one query on `table` whose create routine runs `body`.
QueryReport runInCreate(Server& server, const char* table, const std::function<void(uint32_t, HostObject*)>& body,
                        const std::vector<hub::server::Predicate>& predicates = {});

// The path of a query, made as a view makes it.
HostHandle makePath();

// A statement prepared and opened through the host services.
struct Statement {
  HostHandle plan{}, request{}, cursor{};
  HostHandle* cursorList = &cursor;
  void* input = nullptr;
  unsigned char* output = nullptr;
};
// Status of the first failing step (plan, request, input area, open, output area).
int32_t openStatement(const HostHandle& path, const char* text, Statement* s);

}  // namespace platform_test
