/*
 * dsqbase.cpp - the request library's base: which data server answers.
 *
 * The loading process registers its server once; views then ask for the
 * path context.  Each registration is kept in its own never-moved record, so
 * a pointer handed out by dsq_registered_server() stays valid and whole even
 * when the server is registered again meanwhile.
 */
#include <atomic>
#include <deque>

#include "hub/dsq.h"
#include "liblock.h"

namespace {

struct Registry {
  hub::LibLock lock;
  std::deque<DsqServer> kept;                 // every registration, stable addresses
  std::atomic<const DsqServer *> current{nullptr};
};

// Never destroyed: views may run while statics unwind.
Registry &registry() {
  static Registry *r = new Registry;
  return *r;
}

}  // namespace

extern "C" {

DSQBASE_API void *HUB_CALL dsq_path_context(void) {
  const DsqServer *server = registry().current.load();
  return server != nullptr ? server->context : nullptr;
}

DSQBASE_API void HUB_CALL dsq_register_server(const DsqServer *server) {
  Registry &r = registry();
  if (server == nullptr) {
    r.current.store(nullptr);
    return;
  }
  hub::LibGuard guard(r.lock);
  r.kept.push_back(*server);
  r.current.store(&r.kept.back());
}

DSQBASE_API const DsqServer *HUB_CALL dsq_registered_server(void) { return registry().current.load(); }

}  // extern "C"
