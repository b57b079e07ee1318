// serve.cpp - hubsql --serve: the web server library, opened from the
// views' folder, or why it is missing.
#include "serve.h"

#include <iostream>

#if defined(HUBSQL_WEB)
#include <dlfcn.h>

#include "hub/web/module.h"
#include "hub/web/web.h"
#endif

namespace hubsql {

int serveHub(const std::string& listen, const std::string& hubFile, const std::string& tokenFile,
             const hub::server::Options& options, const hub::metrics::Options& metrics,
             const std::string& historyFile) {
#if defined(HUBSQL_WEB)
  const std::string path = options.viewsDir + "/" + hub::server::libraryFileName(HUBWEB_LIBRARY);
  void* lib = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  auto serve = lib ? reinterpret_cast<HubwebServeFn>(dlsym(lib, HUBWEB_ENTRY)) : nullptr;
  if (!serve) {
    const char* why = dlerror();
    std::cerr << "hubsql: --serve: cannot open the web server library: " << (why ? why : path)
              << (lib ? " (a library of another build)" : "") << '\n';
    return 1;
  }
  const hub::web::ServeOptions serveOptions{listen, hubFile, options, tokenFile, metrics, historyFile};
  return serve(&serveOptions, &std::cerr);  // the library stays open until the process ends
#else
  (void)listen, (void)hubFile, (void)tokenFile, (void)options, (void)metrics, (void)historyFile;
  std::cerr << "hubsql: --serve: this hubsql was built without the web server (cpp-httplib)\n";
  return 1;
#endif
}

}  // namespace hubsql
