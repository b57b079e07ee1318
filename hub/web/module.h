// module.h - how hubsql reaches the web server library (libhubweb), which
// it opens for --serve.  Both sides use the one data server library
// (libhubserver), so the options cross as its C++ types; the entry point's
// name carries the project's version, so that only a library of the same
// build as the program is ever called, and any other is refused by name.
#pragma once

#include <iosfwd>

namespace hub::web {
struct ServeOptions;
}

#define HUBWEB_LIBRARY "hubweb"
// "hubweb_serve_v1_3_0" for version 1.3.0 (HUBWEB_VERSION, from the build).
#define HUBWEB_ENTRY_PREFIX "hubweb_serve_v"
#define HUBWEB_ENTRY HUBWEB_ENTRY_PREFIX HUBWEB_VERSION
using HubwebServeFn = int (*)(const hub::web::ServeOptions* options, std::ostream* log);
