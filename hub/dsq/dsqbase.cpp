/*
 * dsqbase.cpp - the request library's base: which data server answers.
 *
 * The registration is per thread: a data server registers itself on the
 * thread that runs a view query, for as long as the query runs, so a view
 * always reaches the server of the query that called it, whatever other
 * connections in other threads are doing.  The library keeps only the
 * pointer; the server's record must stay alive while it is registered.
 */
#include "hub/dsq.h"

namespace {

thread_local const DsqServer *t_current = nullptr;

}  // namespace

extern "C" {

DSQBASE_API void *HUB_CALL dsq_path_context(void) { return t_current != nullptr ? t_current->context : nullptr; }

DSQBASE_API void HUB_CALL dsq_register_server(const DsqServer *server) { t_current = server; }

DSQBASE_API const DsqServer *HUB_CALL dsq_registered_server(void) { return t_current; }

}  // extern "C"
