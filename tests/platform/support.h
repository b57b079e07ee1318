// support.h - fixtures of the platform tests: a hub script in a temporary
// file, and a view linked into the test program whose routines run whatever
// the test gives them, calling the host as a deliverable does.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <functional>
#include <memory>
#include <string>

#include "hub/dsq.h"
#include "hub/host_call.h"
#include "hub/server/server.h"
#include "support/files.h"
#include "support/hubs.h"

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

using test_support::kSlowRows;
using test_support::TempDir;
using test_support::writeHubFileWithoutChecks;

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
