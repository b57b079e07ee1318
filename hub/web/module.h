// module.h - how hubsql reaches the web server library (libhubweb), which
// it opens for --serve: one entry point, hub::web::serve under a C name.
// The library and hubsql are built together, so the options cross as they
// are.
#pragma once

#include <iosfwd>

namespace hub::web {
struct ServeOptions;
}

#define HUBWEB_LIBRARY "hubweb"
#define HUBWEB_ENTRY "hubweb_serve"
using HubwebServeFn = int (*)(const hub::web::ServeOptions* options, std::ostream* log);
