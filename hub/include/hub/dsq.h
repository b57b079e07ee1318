/*
 * dsq.h - the request libraries: dsqbase (dsq_path_context) and dsqreq
 * (dsq_create_path).  The data server registers itself on the thread of
 * each view query it runs, so that the view's calls reach it.
 */
#ifndef HUB_DSQ_H
#define HUB_DSQ_H

#include "hub/host.h"

#ifdef DSQBASE_BUILD
#define DSQBASE_API HUB_EXPORT
#else
#define DSQBASE_API HUB_IMPORT
#endif
#ifdef DSQREQ_BUILD
#define DSQREQ_API HUB_EXPORT
#else
#define DSQREQ_API HUB_IMPORT
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* The server's side: makes a path object for the named server within the
 * context, or returns a non-zero status. */
typedef int32_t(HUB_CALL *DsqCreatePathFn)(void *context, const char *serverName, struct HostHandle *outPath);

struct DsqServer {
  void *context; /* handed out by dsq_path_context */
  DsqCreatePathFn createPath;
};

/* dsqbase: the context of the server registered on the calling thread. */
DSQBASE_API void *HUB_CALL dsq_path_context(void);
/* host side: register the server on the calling thread (null to remove it).
 * The record is not copied: it must stay alive while registered.  The
 * registration of one thread is never seen by another. */
DSQBASE_API void HUB_CALL dsq_register_server(const struct DsqServer *server);
DSQBASE_API const struct DsqServer *HUB_CALL dsq_registered_server(void);

/* dsqreq: 0 and the path handle, or a non-zero status (HOST_NO_SERVER). */
DSQREQ_API int32_t HUB_CALL dsq_create_path(const char *serverName, void *context, struct HostHandle *outPath);

#ifdef __cplusplus
} /* extern "C" */
#endif

#endif /* HUB_DSQ_H */
