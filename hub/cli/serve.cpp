// serve.cpp - hubsql --serve, or why it is missing from this build.
#include "serve.h"

#include <iostream>

#if defined(HUBSQL_WEB)
#include "hub/web/web.h"
#endif

namespace hubsql {

int serveHub(const std::string& listen, const std::string& hubFile, const std::string& tokenFile,
             const hub::server::Options& options) {
#if defined(HUBSQL_WEB)
  return hub::web::serve({listen, hubFile, options, tokenFile}, std::cerr);
#else
  (void)listen, (void)hubFile, (void)tokenFile, (void)options;
  std::cerr << "hubsql: --serve: this hubsql was built without the web server (cpp-httplib)\n";
  return 1;
#endif
}

}  // namespace hubsql
