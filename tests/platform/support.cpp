/*
 * Lets tests act as a view: two mounted components share one vector, whose routines forward to
 * functions held in a single process-wide LinkedView. openServer clears that state, so a test sets
 * its routines afterwards; runInCreate installs a body for one query, and the body reaches the
 * host through makePath and openStatement.
 */
#include "support.h"

#include <cstdio>

#include "hub/svc.h"

namespace platform_test {

LinkedView& linkedView() {
  static LinkedView v;
  return v;
}

namespace {
int32_t HUB_CALL linkedCreate(uint32_t id, HostObject* r) {
  // Calling an empty std::function would throw, so an unset routine returns its fixed status
  // instead.
  return linkedView().create ? linkedView().create(id, r) : 0;
}
int32_t HUB_CALL linkedProcess(uint32_t id, HostObject* r) {
  return linkedView().process ? linkedView().process(id, r) : 62;
}
int32_t HUB_CALL linkedTerminate(uint32_t id, HostObject* r) {
  return linkedView().terminate ? linkedView().terminate(id, r) : 0;
}
const ViewVector kVector = {23, 130, 0, 0, linkedCreate, 0, linkedProcess, 0, 0, linkedTerminate, 0, 0, nullptr, {}};
const ComponentEntry kXcfEntry = {"PLEXXCFV", &kVector};
const ComponentEntry kEnqEntry = {"ENQMERGE", &kVector};
const ComponentRecord kXcf = {"PLEXXCFV", &kXcfEntry, 1, svc_component_dispatch};
const ComponentRecord kEnq = {"ENQMERGE", &kEnqEntry, 1, svc_component_dispatch};
}  // namespace

void mountLinkedViews() {
  // The static's initializer runs once per process, so repeated calls mount nothing twice.
  static bool mounted = [] {
    svc_component_mount(&kXcf, 0);
    svc_component_mount(&kEnq, 0);
    return true;
  }();
  (void)mounted;
}

std::unique_ptr<Server> openServer(const TempDir& dir, Options options, const char* script) {
  mountLinkedViews();
  linkedView() = {};
  if (options.viewsDir.empty()) options.viewsDir = dir.dir();
  std::string err;
  auto s = Server::openHub(dir.write("hub.sql", script), options, &err);
  EXPECT_TRUE(s) << err;
  return s;
}

QueryReport runInCreate(Server& server, const char* table, const std::function<void(uint32_t, HostObject*)>& body,
                        const std::vector<hub::server::Predicate>& predicates) {
  // Replaces any create routine already set; it captures body by reference, so it must be cleared
  // before returning.
  linkedView().create = [&](uint32_t id, HostObject* r) {
    body(id, r);
    return 0;
  };
  QueryReport r = server.runQuery(*hub::server::findTable(table), predicates);
  linkedView().create = nullptr;
  return r;
}

HostHandle makePath() {
  HostHandle path{};
  EXPECT_EQ(dsq_create_path("SRVR01", dsq_path_context(), &path), 0);
  return path;
}

int32_t openStatement(const HostHandle& path, const char* text, Statement* s) {
  // Stops at the first nonzero status; handles made by then stay in s for the caller to drop.
  if (int32_t st = host_create_plan(&path, text, &s->plan)) return st;
  // cursorList points into s itself, so a copied Statement would still refer to the original's
  // cursor.
  if (int32_t st = host_create_request(&path, &s->request, 1, &s->plan, &s->cursorList)) return st;
  if (int32_t st = host_input_sqlda(&s->request, &s->input)) return st;
  if (int32_t st = host_open_request(&s->request, s->input)) return st;
  return host_output_sqlda(&s->cursor, &s->output);
}

}  // namespace platform_test
