// serve.cpp - the HTTP side of hubsql --serve: its start, the token and the
// Host, the limits on what a request may send, the routes (routes.h), the
// access log and the stop.
#include <httplib.h>
#include <malloc.h>
#include <pthread.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <mutex>
#include <ostream>
#include <string>
#include <thread>

#include "front.h"
#include "http_answer.h"
#include "hub/metrics/exposition.h"
#include "hub/text/terminal_text.h"
#include "listen.h"
#include "queries.h"
#include "request_rules.h"
#include "routes.h"
#include "watchdog.h"
#include "web.h"

namespace hub::web {
namespace {

constexpr int kUsage = 2;
// A request body (POST /api/sql) is SQL, not data: 64 KiB is plenty.  The
// request line and each header are limited by the library (8 KiB).
constexpr size_t kBodyLimit = 64 * 1024;
// Requests answered at once.  Requests are received whole before a worker
// takes one (intake.h), so only answering holds a worker.
constexpr size_t kThreads = 16;
// A whole request must have come this long after its connection.
constexpr std::chrono::milliseconds kRequestWait{5000};
// Connections being read at once, when the descriptors allow as many.
constexpr size_t kMostPending = 1024;
// How long a stop waits for the answers being made.
constexpr std::chrono::milliseconds kStopWait{5000};
// How long the last line of a stop that did not end in time is waited for.
constexpr std::chrono::milliseconds kLastLineWait{1000};
// The memory arenas of malloc: one per worker thread, each keeping what it
// once held, made the server's size grow with its threads.
constexpr int kArenas = 2;

// As many descriptors as the system lets this process have: each waiting
// connection holds one.  The connections read at once, within that.
size_t pendingLimit() {
  rlimit lim{};
  if (getrlimit(RLIMIT_NOFILE, &lim) != 0) return 64;
  lim.rlim_cur = lim.rlim_max;
  setrlimit(RLIMIT_NOFILE, &lim);
  getrlimit(RLIMIT_NOFILE, &lim);
  const rlim_t spare = 64 + kThreads;  // hubs, views, logs and the workers' connections
  return lim.rlim_cur > spare + 16 ? std::min<size_t>(kMostPending, lim.rlim_cur - spare) : 16;
}

std::string bearerToken(const httplib::Request& req) {
  const std::string auth = req.get_header_value("Authorization");
  const std::string scheme = "Bearer ";
  return auth.rfind(scheme, 0) == 0 ? auth.substr(scheme.size()) : std::string();
}

std::string urlHost(const std::string& host) { return host.find(':') != std::string::npos ? "[" + host + "]" : host; }

// The time now as an access log writes it: 2027-01-02T04:40:00Z.
std::string utcNow() {
  std::time_t now = std::time(nullptr);
  std::tm tm{};
  gmtime_r(&now, &tm);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &tm);
  return text;
}

// The hub every request opens, and the most a request may ask of it.
HubConfig hubConfig(const ServeOptions& options) { return {options.hubFile, options.server, {}, options.history}; }

// What must hold before the server starts: an address, a token where
// one is needed, a hub that opens.  0, or the exit status and the reason on
// `log`.
int startChecks(const ServeOptions& options, std::ostream& log, ListenAddress* address, std::string* token,
                std::string* tokenSource) {
  std::string err;
  auto parsed = parseListenAddress(options.listen, &err);
  if (!parsed) {
    log << "hubsql: --serve: " << err << '\n';
    return kUsage;
  }
  *address = *parsed;
  if (!loadToken(options.tokenFile, options.tokenFile.empty() ? std::getenv("HUBSQL_TOKEN") : nullptr, token,
                 tokenSource, &err)) {
    log << "hubsql: --serve: " << err << '\n';
    return kUsage;
  }
  if (token->empty() && !isLoopback(address->host)) {
    log << "hubsql: --serve: " << address->host
        << " is reachable from other machines: give an access token with --token-file FILE or HUBSQL_TOKEN\n";
    return kUsage;
  }
  // A hub that does not open now would fail every request: say so at once.
  Answer failure;
  if (!Session::open(hubConfig(options), &failure)) {
    log << "hubsql: " << failure.body["error"].get<std::string>() << '\n';
    return 1;
  }
  return 0;
}

FrontLimits frontLimits() {
  FrontLimits limits;
  limits.workers = kThreads;
  limits.intake.wait = kRequestWait;
  limits.intake.maxPending = pendingLimit();
  limits.intake.bodyBytes = kBodyLimit;
  return limits;
}

// Before any route: one Host header naming a host (and a port), whatever
// guards the server; then the token, where the route asks for it.
httplib::Server::HandlerResponse checkHostAndToken(const std::string& token, const httplib::Request& req,
                                                   httplib::Response& res) {
  auto host = req.get_header_value_count("Host") == 1 ? hostOf(req.get_header_value("Host")) : std::nullopt;
  if (!host) {
    writeJson(res, kBadRequest, errorAnswer(kBadRequest, "a request needs one Host header: a host and a port").body);
    return httplib::Server::HandlerResponse::Handled;
  }
  if (token.empty()) {
    // Without a token only this machine may ask, under a loopback name: a
    // web site whose name is made to point at 127.0.0.1 is refused.
    if (isLoopback(*host)) return httplib::Server::HandlerResponse::Unhandled;
    writeJson(res, kForbidden, errorAnswer(kForbidden, "this server answers only to a loopback host name").body);
    return httplib::Server::HandlerResponse::Handled;
  }
  const Route* route = findRoute(req.path);
  if (!route || !(route->rules & kToken) || tokenMatches(bearerToken(req), token))
    return httplib::Server::HandlerResponse::Unhandled;
  res.set_header("WWW-Authenticate", "Bearer");
  writeJson(res, kUnauthorized, errorAnswer(kUnauthorized, "this server needs its access token").body);
  return httplib::Server::HandlerResponse::Handled;
}

// Whatever the library refuses on its own (a method it routes nowhere, a
// body or a request line too long) is answered in JSON too.
httplib::Server::HandlerResponse refusedInJson(const httplib::Request& req, httplib::Response& res) {
  if (!res.body.empty()) return httplib::Server::HandlerResponse::Unhandled;
  const std::string message = res.status == 404 ? "nothing at " + req.path
                              : res.status == 413
                                  ? "the request body is longer than " + std::to_string(kBodyLimit) + " bytes"
                              : res.status == 414 ? std::string("the request line is too long")
                                                  : "the request was refused (" + std::to_string(res.status) + ")";
  writeJson(res, res.status, errorAnswer(res.status, message).body);
  return httplib::Server::HandlerResponse::Handled;
}

// One line a request on the log (not under --quiet): when, who, what, and
// how it was answered.  The path is the client's: shown escaped.
void logRequests(Front& http, std::ostream& log, std::mutex& logLock) {
  http.set_logger([&log, &logLock](const httplib::Request& req, const httplib::Response& res) {
    std::string line = "hubsql: " + utcNow() + ' ' + req.remote_addr + ' ' + req.method + ' ' +
                       hub::text::visible(req.target.empty() ? req.path : req.target, hub::text::Keep::Ascii) + ' ' +
                       std::to_string(res.status) + ' ' +
                       (res.content_provider_ ? std::string("-") : std::to_string(res.body.size())) + '\n';
    std::lock_guard<std::mutex> guard(logLock);
    log << line << std::flush;
  });
}

// The routes, and the rules every request passes before them.
void route(Front& http, const Site& site, const std::string& token) {
  http.set_payload_max_length(kBodyLimit);
  http.set_pre_routing_handler(
      [&token](const httplib::Request& req, httplib::Response& res) { return checkHostAndToken(token, req, res); });
  // Every path the library routes (GET, HEAD and POST) goes to the table.
  auto dispatch = [&site](const httplib::Request& req, httplib::Response& res) {
    writeAnswer(res, answerRequest(site, req));
  };
  http.Get(".*", dispatch);
  http.Post(".*", dispatch);
  http.set_error_handler(httplib::Server::HandlerWithResponse(refusedInJson));
  http.set_exception_handler([](const httplib::Request&, httplib::Response& res, std::exception_ptr) {
    writeJson(res, kServerFault, errorAnswer(kServerFault, "the server failed on this request").body);
  });
}

// Writes `line` to `log` unless that takes longer than `wait`: a log nobody
// reads (a full pipe) blocks its writer, so the line goes out from a thread
// of its own, left behind when it does not return in time.
void writeWithin(std::ostream& log, std::string line, std::chrono::milliseconds wait) {
  auto written = std::make_shared<std::atomic<bool>>(false);
  std::thread([&log, line = std::move(line), written] {
    log << line << std::flush;
    written->store(true);
  }).detach();
  const auto end = std::chrono::steady_clock::now() + wait;
  while (!written->load() && std::chrono::steady_clock::now() < end)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
}

// Serves until SIGINT or SIGTERM (blocked in `stopSignals`) or a failure
// of the listening socket; the exit status.
int serveUntilStopped(Front& http, sigset_t& stopSignals, std::ostream& log) {
  bool stoppedInTime = true;
  std::thread stopper([&] {
    int sig = 0;
    sigwait(&stopSignals, &sig);
    // Statements end at their next step, answers at their next write.
    Watchdog::instance().interruptAll();
    stoppedInTime = http.stopWithin(kStopWait);
  });
  bool ok = http.serveConnections();
  if (!ok) log << "hubsql: --serve: the server stopped on an error\n";
  // Wake the stopper when the server ended on its own.
  if (!ok) kill(getpid(), SIGTERM);
  stopper.join();
  if (!stoppedInTime) {
    // A request that no interrupt reaches (a view waiting on its database,
    // a worker blocked writing its access log line to a pipe nobody reads)
    // must not keep the process: it ends without waiting for it.
    writeWithin(log, "hubsql: --serve: stopped with requests still running\n", kLastLineWait);
    std::_Exit(ok ? 0 : 1);
  }
  return ok ? 0 : 1;
}

}  // namespace

int serve(const ServeOptions& options, std::ostream& log) {
  ListenAddress address;
  std::string token, tokenSource;
  if (int refused = startChecks(options, log, &address, &token, &tokenSource)) return refused;

  // SIGINT and SIGTERM stop the server from a thread of their own; every
  // thread started after this inherits the blocked mask.
  sigset_t stopSignals;
  sigemptyset(&stopSignals);
  sigaddset(&stopSignals, SIGINT);
  sigaddset(&stopSignals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
  mallopt(M_ARENA_MAX, kArenas);

  hub::metrics::Source metrics([&options] { return hub::metrics::readHub(options.hubFile, options.server); },
                               options.metrics);
  const Site site{hubConfig(options), &metrics};
  Front http(frontLimits());
  route(http, site, token);
  std::mutex logLock;
  if (options.server.messageLimit != 0) logRequests(http, log, logLock);

  std::string why;
  int port = http.bindTo(address.host, address.port, &why);
  if (port < 0) {
    log << "hubsql: --serve: cannot listen on " << address.host << ':' << address.port << ": " << why << '\n';
    http.stopWithin(kStopWait);
    pthread_sigmask(SIG_UNBLOCK, &stopSignals, nullptr);
    return 1;
  }
  log << "hubsql: serving " << hub::server::shownConninfo(options.hubFile) << " at http://" << urlHost(address.host)
      << ':' << port << "/ ("
      << (token.empty() ? std::string("no token: this machine only")
                        : "requests to /api/ need the access token from " + tokenSource)
      << "); Ctrl-C stops\n";
  log.flush();

  const int status = serveUntilStopped(http, stopSignals, log);
  pthread_sigmask(SIG_UNBLOCK, &stopSignals, nullptr);
  return status;
}

}  // namespace hub::web
