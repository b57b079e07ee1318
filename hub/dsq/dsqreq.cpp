/*
 * dsqreq.cpp - the request library's path call: the registered server makes
 * the path, and decides which server names it answers.
 */
#include "hub/dsq.h"

extern "C" {

DSQREQ_API int32_t HUB_CALL dsq_create_path(const char *serverName, void *context, HostHandle *outPath) {
  const DsqServer *server = dsq_registered_server();
  if (server == nullptr || server->createPath == nullptr || serverName == nullptr || outPath == nullptr)
    return HOST_NO_SERVER;
  return server->createPath(context, serverName, outPath);
}

}  // extern "C"
