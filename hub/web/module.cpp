// module.cpp - the web server as a library of its own, which hubsql opens
// for --serve only: the HTTP library and what it brings (TLS, compression)
// are then loaded by the runs that serve, not by every run of hubsql.
#include "hub/web/module.h"

#include "hub/host.h"
#include "hub/web/web.h"

extern "C" HUB_EXPORT int hubweb_serve(const hub::web::ServeOptions* options, std::ostream* log) {
  return hub::web::serve(*options, *log);
}
