// module.cpp - the web server as a library of its own, which hubsql opens
// for --serve only: the HTTP library and what it brings (TLS, compression)
// are then loaded by the runs that serve, not by every run of hubsql.
#include "hub/web/module.h"

#include "hub/host.h"
#include "hub/web/web.h"

#define HUBWEB_JOIN(a, b) a##b
#define HUBWEB_NAME(version) HUBWEB_JOIN(hubweb_serve_v, version)

// Named HUBWEB_ENTRY: hubweb_serve_v followed by this build's version.
extern "C" HUB_EXPORT int HUBWEB_NAME(HUBWEB_VERSION_TOKEN)(const hub::web::ServeOptions* options, std::ostream* log) {
  return hub::web::serve(*options, *log);
}
