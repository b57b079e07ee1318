// serve.cpp - the HTTP side of hubsql --serve: the page, the API routes,
// the token and the limits on what a request may send.
#include <httplib.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <ostream>
#include <random>
#include <thread>

#include "api.h"
#include "listen.h"
#include "queries.h"
#include "web.h"

namespace hub::web {

const char* pageText();         // page.html, compiled in
const char* pageHistoryText();  // page_history.js, compiled in

namespace {

using nlohmann::json;

constexpr int kUsage = 2;
// A request body (POST /api/sql) is SQL, not data: 64 KiB is plenty.  The
// request line and each header are limited by the library (8 KiB).
constexpr size_t kBodyLimit = 64 * 1024;
// Requests served at once; a slow one holds one thread only.
constexpr size_t kThreads = 16;
constexpr time_t kSocketTimeoutSeconds = 10;
constexpr time_t kKeepAliveSeconds = 2;
const char* const kNoncePlaceholder = "HUBPAGE_NONCE";

void writeJson(httplib::Response& res, int status, const json& body) {
  res.status = status;
  // Agents' names need not be UTF-8: invalid bytes become U+FFFD.
  res.set_content(body.dump(-1, ' ', false, json::error_handler_t::replace), "application/json");
}

std::string freshNonce() {
  std::random_device rd;
  std::string hex;
  for (int i = 0; i < 4; ++i) {
    char part[9];
    std::snprintf(part, sizeof part, "%08x", rd());
    hex += part;
  }
  return hex;
}

// The page, with a nonce of its own on every response: only the page's own
// script and styles run, never a script that data might smuggle in.
void servePage(httplib::Response& res, bool history) {
  const std::string nonce = freshNonce();
  std::string page = pageText();
  // The history's parts of the page, where the server keeps one.
  const std::string historyMark = "/*HUBPAGE_HISTORY*/";
  if (size_t at = page.find(historyMark); at != std::string::npos)
    page.replace(at, historyMark.size(), history ? pageHistoryText() : "");
  for (size_t at = page.find(kNoncePlaceholder); at != std::string::npos; at = page.find(kNoncePlaceholder, at))
    page.replace(at, std::strlen(kNoncePlaceholder), nonce);
  res.set_header("Content-Security-Policy", "default-src 'none'; script-src 'nonce-" + nonce + "'; style-src 'nonce-" +
                                                nonce +
                                                "'; connect-src 'self'; img-src data:; base-uri 'none'; "
                                                "form-action 'none'; frame-ancestors 'none'");
  res.set_content(page, "text/html; charset=utf-8");
}

std::string bearerToken(const httplib::Request& req) {
  const std::string auth = req.get_header_value("Authorization");
  const std::string scheme = "Bearer ";
  return auth.rfind(scheme, 0) == 0 ? auth.substr(scheme.size()) : std::string();
}

// The host of a Host header: "127.0.0.1:8080" -> "127.0.0.1", "[::1]:80" -> "::1".
std::string hostOf(const std::string& header) {
  if (!header.empty() && header.front() == '[') {
    size_t end = header.find(']');
    return end == std::string::npos ? std::string() : header.substr(1, end - 1);
  }
  return header.substr(0, header.find(':'));
}

std::string urlHost(const std::string& host) { return host.find(':') != std::string::npos ? "[" + host + "]" : host; }

}  // namespace

int serve(const ServeOptions& options, std::ostream& log) {
  std::string err;
  auto address = parseListenAddress(options.listen, &err);
  if (!address) {
    log << "hubsql: --serve: " << err << '\n';
    return kUsage;
  }
  std::string token, tokenSource;
  if (!loadToken(options.tokenFile, options.tokenFile.empty() ? std::getenv("HUBSQL_TOKEN") : nullptr, &token,
                 &tokenSource, &err)) {
    log << "hubsql: --serve: " << err << '\n';
    return kUsage;
  }
  if (token.empty() && !isLoopback(address->host)) {
    log << "hubsql: --serve: " << address->host
        << " is reachable from other machines: give an access token with --token-file FILE or HUBSQL_TOKEN\n";
    return kUsage;
  }

  HubConfig config{options.hubFile, options.server, {}, options.history};
  {
    // A hub that does not open now would fail every request: say so at once.
    Answer failure;
    if (!Session::open(config, &failure)) {
      log << "hubsql: " << failure.body["error"].get<std::string>() << '\n';
      return 1;
    }
  }

  httplib::Server http;
  http.new_task_queue = [] { return new httplib::ThreadPool(kThreads); };
  http.set_payload_max_length(kBodyLimit);
  http.set_read_timeout(kSocketTimeoutSeconds);
  http.set_write_timeout(kSocketTimeoutSeconds);
  http.set_keep_alive_timeout(kKeepAliveSeconds);
  // Answers are small: sent at once, not held back for a delayed ACK.
  http.set_tcp_nodelay(true);
  http.set_pre_routing_handler([&token](const httplib::Request& req, httplib::Response& res) {
    if (token.empty()) {
      // Without a token only this machine may ask, under a loopback name: a
      // web site whose name is made to point at 127.0.0.1 is refused.
      if (isLoopback(hostOf(req.get_header_value("Host")))) return httplib::Server::HandlerResponse::Unhandled;
      writeJson(res, kForbidden, errorAnswer(kForbidden, "this server answers only to a loopback host name").body);
      return httplib::Server::HandlerResponse::Handled;
    }
    // The page holds no hub data; everything under /api/ needs the token.
    if (req.path.rfind("/api/", 0) != 0 || tokenMatches(bearerToken(req), token))
      return httplib::Server::HandlerResponse::Unhandled;
    res.set_header("WWW-Authenticate", "Bearer");
    writeJson(res, kUnauthorized, errorAnswer(kUnauthorized, "this server needs its access token").body);
    return httplib::Server::HandlerResponse::Handled;
  });
  http.Get("/",
           [&options](const httplib::Request&, httplib::Response& res) { servePage(res, !options.history.empty()); });
  auto api = [&config](const httplib::Request& req, httplib::Response& res) {
    ApiRequest r{req.method, req.path, {req.params.begin(), req.params.end()}, req.body};
    Answer a = handleApi(config, r);
    res.set_header("Cache-Control", "no-store");
    writeJson(res, a.status, a.body);
  };
  http.Get("/api/.*", api);
  http.Post("/api/.*", api);
  // Whatever the library refuses on its own (no such path, a body or a
  // request line too long) is answered in JSON too.
  http.set_error_handler(httplib::Server::HandlerWithResponse([](const httplib::Request& req, httplib::Response& res) {
    if (!res.body.empty()) return httplib::Server::HandlerResponse::Unhandled;
    const std::string message = res.status == 404 ? "nothing at " + req.path
                                : res.status == 413
                                    ? "the request body is longer than " + std::to_string(kBodyLimit) + " bytes"
                                : res.status == 414 ? std::string("the request line is too long")
                                                    : "the request was refused (" + std::to_string(res.status) + ")";
    writeJson(res, res.status, errorAnswer(res.status, message).body);
    return httplib::Server::HandlerResponse::Handled;
  }));
  http.set_exception_handler([](const httplib::Request&, httplib::Response& res, std::exception_ptr) {
    writeJson(res, kServerFault, errorAnswer(kServerFault, "the server failed on this request").body);
  });

  // SIGINT and SIGTERM stop the server from a thread of their own; the
  // server's threads, started later, inherit the blocked mask.
  sigset_t stopSignals;
  sigemptyset(&stopSignals);
  sigaddset(&stopSignals, SIGINT);
  sigaddset(&stopSignals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

  int port = address->port == 0 ? http.bind_to_any_port(address->host) : address->port;
  if (port < 0 || (address->port != 0 && !http.bind_to_port(address->host, port))) {
    log << "hubsql: --serve: cannot listen on " << address->host << ':' << address->port << '\n';
    pthread_sigmask(SIG_UNBLOCK, &stopSignals, nullptr);
    return 1;
  }
  log << "hubsql: serving " << options.hubFile << " at http://" << urlHost(address->host) << ':' << port << "/ ("
      << (token.empty() ? std::string("no token: this machine only")
                        : "requests to /api/ need the access token from " + tokenSource)
      << "); Ctrl-C stops\n";
  log.flush();

  std::thread stopper([&] {
    int sig = 0;
    sigwait(&stopSignals, &sig);
    http.stop();
  });
  bool ok = http.listen_after_bind();
  if (!ok) log << "hubsql: --serve: the server stopped on an error\n";
  // Wake the stopper when the server ended on its own.
  if (!ok) kill(getpid(), SIGTERM);
  stopper.join();
  pthread_sigmask(SIG_UNBLOCK, &stopSignals, nullptr);
  return ok ? 0 : 1;
}

}  // namespace hub::web
