// libpq_loader.cpp - libpq, opened when a PostgreSQL hub or route first
// needs it.
//
// Linked in, libpq would bring a dozen libraries of its own (TLS, Kerberos,
// LDAP, SASL) into every run of hubsql and of the extension, nearly all of
// which never speak to PostgreSQL, and their loading would be most of a
// short run's time.  So nothing links libpq: the libpq functions the
// PostgreSQL files call are defined here, each forwarding to the function
// of the library opened on first use.  Until that succeeds a connection is
// never made (connect and checkConninfo ask loadLibpq first), so no other
// function is reached without its library.
#include <dlfcn.h>
#include <libpq-fe.h>

#include <atomic>
#include <mutex>
#include <string>

#include "hub/store/pg_conn.h"

namespace hub::server::pg {
namespace {

// The library's name on the platforms that build this file (Debian's libpq5).
constexpr const char* kLibpq = "libpq.so.5";

// clang-format off
#define HUB_LIBPQ_FUNCTIONS(X)                                                                   \
  X(PQconnectdbParams) X(PQconninfoParse) X(PQconninfoFree) X(PQfinish) X(PQstatus)              \
  X(PQerrorMessage) X(PQresultStatus) X(PQclear)        \
  X(PQgetResult) X(PQputCopyData) X(PQputCopyEnd) X(PQntuples) X(PQnfields) X(PQgetvalue)       \
  X(PQgetlength) X(PQgetisnull) X(PQftype) X(PQfreemem) X(PQsendQuery) X(PQsendPrepare)                 \
  X(PQsendQueryPrepared) X(PQconsumeInput) X(PQisBusy) X(PQsocket) X(PQgetCancel) X(PQcancel)     \
  X(PQfreeCancel) X(PQresultErrorField) X(PQsetnonblocking) X(PQflush) X(PQescapeLiteral)            \
  X(PQsendQueryParams) X(PQenterPipelineMode) X(PQexitPipelineMode) X(PQpipelineSync)
// clang-format on

struct Api {
#define HUB_LIBPQ_POINTER(name) decltype(&::name) name = nullptr;
  HUB_LIBPQ_FUNCTIONS(HUB_LIBPQ_POINTER)
#undef HUB_LIBPQ_POINTER
  bool loaded = false;
  std::string error;
};

// Filled once, by the first call that needs it.  Every forwarder below asks
// api(), and a statement calls a few dozen of them (every value of every row
// is several): past the loading, that is one flag read, not a once-guard.
Api a;
std::once_flag once;
std::atomic<bool> tried{false};

void load();

const Api& api() {
  if (!tried.load(std::memory_order_acquire))
    std::call_once(once, [] {
      load();
      tried.store(true, std::memory_order_release);
    });
  return a;
}

void load() {
  void* lib = dlopen(kLibpq, RTLD_NOW | RTLD_LOCAL);
  if (!lib) {
    const char* why = dlerror();
    a.error = std::string("PostgreSQL hubs need libpq (") + (why ? why : kLibpq) + "); apt-get install libpq5";
    return;
  }
#define HUB_LIBPQ_RESOLVE(name)                                    \
  a.name = reinterpret_cast<decltype(&::name)>(dlsym(lib, #name)); \
  if (!a.name) {                                                   \
    a.error = std::string(kLibpq) + " has no " #name;              \
    return;                                                        \
  }
  HUB_LIBPQ_FUNCTIONS(HUB_LIBPQ_RESOLVE)
#undef HUB_LIBPQ_RESOLVE
  a.loaded = true;
}

}  // namespace

bool loadLibpq(std::string* error) {
  const Api& a = api();
  if (!a.loaded) *error = a.error;
  return a.loaded;
}

}  // namespace hub::server::pg

using hub::server::pg::api;

extern "C" {

PGconn* PQconnectdbParams(const char* const* keywords, const char* const* values, int expandDbname) {
  return api().loaded ? api().PQconnectdbParams(keywords, values, expandDbname) : nullptr;
}
PQconninfoOption* PQconninfoParse(const char* conninfo, char** errmsg) {
  if (errmsg) *errmsg = nullptr;
  return api().loaded ? api().PQconninfoParse(conninfo, errmsg) : nullptr;
}
void PQconninfoFree(PQconninfoOption* options) {
  if (options) api().PQconninfoFree(options);
}
void PQfinish(PGconn* conn) {
  if (conn) api().PQfinish(conn);
}
ConnStatusType PQstatus(const PGconn* conn) { return conn ? api().PQstatus(conn) : CONNECTION_BAD; }
char* PQerrorMessage(const PGconn* conn) { return api().PQerrorMessage(conn); }
ExecStatusType PQresultStatus(const PGresult* res) { return api().PQresultStatus(res); }
void PQclear(PGresult* res) {
  if (res) api().PQclear(res);
}
PGresult* PQgetResult(PGconn* conn) { return api().PQgetResult(conn); }
int PQputCopyData(PGconn* conn, const char* buffer, int nbytes) { return api().PQputCopyData(conn, buffer, nbytes); }
int PQputCopyEnd(PGconn* conn, const char* errormsg) { return api().PQputCopyEnd(conn, errormsg); }
int PQntuples(const PGresult* res) { return api().PQntuples(res); }
int PQnfields(const PGresult* res) { return api().PQnfields(res); }
char* PQgetvalue(const PGresult* res, int row, int field) { return api().PQgetvalue(res, row, field); }
int PQgetlength(const PGresult* res, int row, int field) { return api().PQgetlength(res, row, field); }
int PQgetisnull(const PGresult* res, int row, int field) { return api().PQgetisnull(res, row, field); }
Oid PQftype(const PGresult* res, int field) { return api().PQftype(res, field); }
char* PQescapeLiteral(PGconn* conn, const char* str, size_t len) { return api().PQescapeLiteral(conn, str, len); }
void PQfreemem(void* ptr) {
  if (ptr) api().PQfreemem(ptr);
}

int PQsendQuery(PGconn* conn, const char* query) { return api().PQsendQuery(conn, query); }
int PQsendPrepare(PGconn* conn, const char* name, const char* query, int nParams, const Oid* types) {
  return api().PQsendPrepare(conn, name, query, nParams, types);
}
int PQsendQueryPrepared(PGconn* conn, const char* name, int nParams, const char* const* values, const int* lengths,
                        const int* formats, int resultFormat) {
  return api().PQsendQueryPrepared(conn, name, nParams, values, lengths, formats, resultFormat);
}
int PQsendQueryParams(PGconn* conn, const char* command, int nParams, const Oid* types, const char* const* values,
                      const int* lengths, const int* formats, int resultFormat) {
  return api().PQsendQueryParams(conn, command, nParams, types, values, lengths, formats, resultFormat);
}
int PQenterPipelineMode(PGconn* conn) { return api().PQenterPipelineMode(conn); }
int PQexitPipelineMode(PGconn* conn) { return api().PQexitPipelineMode(conn); }
int PQpipelineSync(PGconn* conn) { return api().PQpipelineSync(conn); }
int PQconsumeInput(PGconn* conn) { return api().PQconsumeInput(conn); }
int PQisBusy(PGconn* conn) { return api().PQisBusy(conn); }
int PQsocket(const PGconn* conn) { return api().PQsocket(conn); }
PGcancel* PQgetCancel(PGconn* conn) { return api().PQgetCancel(conn); }
int PQcancel(PGcancel* cancel, char* errbuf, int errbufsize) { return api().PQcancel(cancel, errbuf, errbufsize); }
void PQfreeCancel(PGcancel* cancel) {
  if (cancel) api().PQfreeCancel(cancel);
}
char* PQresultErrorField(const PGresult* res, int fieldcode) { return api().PQresultErrorField(res, fieldcode); }
int PQsetnonblocking(PGconn* conn, int arg) { return api().PQsetnonblocking(conn, arg); }
int PQflush(PGconn* conn) { return api().PQflush(conn); }

}  // extern "C"
