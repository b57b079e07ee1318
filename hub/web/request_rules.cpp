// request_rules.cpp - the Host header, a statement's origin and a
// request's limits.
#include "request_rules.h"

#include <algorithm>
#include <cctype>
#include <charconv>

namespace hub::web {

// Functions without shared state that judge what a request says of itself: the host it names, the
// origin of a statement, and the limits it asks for. Refusals come in two shapes. refusedStatement
// returns the error answer itself and nullopt to go on, while requestArgs and requestLimits return
// nullopt and fill failure. requestArgs makes the JSON object that requestLimits reads, so it runs
// first, and boundedNumber parses and caps both limits.
std::optional<std::string> hostOf(const std::string& header) {
  std::string host, port;
  if (!header.empty() && header.front() == '[') {
    size_t end = header.find(']');
    if (end == std::string::npos) return std::nullopt;
    host = header.substr(1, end - 1);
    if (end + 1 < header.size() && header[end + 1] != ':') return std::nullopt;
    port = end + 1 < header.size() ? header.substr(end + 2) : "";
    if (host.empty() || host.find_first_not_of("0123456789abcdefABCDEF:.") != std::string::npos) return std::nullopt;
  } else {
    // The first colon splits host from port, so an IPv6 address needs its brackets: "::1" leaves
    // an empty host and is refused.
    size_t colon = header.find(':');
    host = header.substr(0, colon);
    if (colon != std::string::npos) port = header.substr(colon + 1);
    if (colon != std::string::npos && port.empty()) return std::nullopt;
    if (host.empty() ||
        host.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789.-") != std::string::npos)
      return std::nullopt;
  }
  if (port.size() > 5 || port.find_first_not_of("0123456789") != std::string::npos) return std::nullopt;
  return host;
}

namespace {

std::string lowered(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
  return s;
}

}  // namespace

std::optional<Answer> refusedStatement(const httplib::Request& req) {
  std::string type = req.get_header_value("Content-Type");
  type = lowered(type.substr(0, type.find(';')));
  // Text that is all blanks gives npos, and npos + 1 wraps to 0, so everything is erased.
  // "Application/JSON ; charset=utf-8" ends as "application/json".
  type.erase(type.find_last_not_of(" \t") + 1);
  if (type != "application/json")
    return errorAnswer(kUnsupportedMedia, "a statement is sent as JSON: Content-Type: application/json");
  const std::string site = req.get_header_value("Sec-Fetch-Site");
  // Programs usually send no such header, so an empty value passes; "none" is a request the user
  // started, not a page.
  if (!site.empty() && site != "same-origin" && site != "none")
    return errorAnswer(kForbidden, "a statement from another site's page is not run");
  // Host carries the port, so a page on another port of the same machine is another origin.
  if (req.has_header("Origin") &&
      lowered(req.get_header_value("Origin")) != "http://" + lowered(req.get_header_value("Host")))
    return errorAnswer(kForbidden,
                       "a statement from another origin (" + req.get_header_value("Origin") + ") is not run");
  return std::nullopt;
}

std::optional<int64_t> boundedNumber(const nlohmann::json& value, int64_t most) {
  int64_t n = 0;
  if (value.is_number_integer()) {
    n = value.get<int64_t>();
  } else if (value.is_string()) {
    const std::string s = value.get<std::string>();
    // Number text must be used up whole: "10x", " 10" and a value past int64_t all give nullopt,
    // not a capped number.
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), n);
    if (s.empty() || ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
  } else {
    return std::nullopt;
  }
  if (n < 1) return std::nullopt;
  return std::min(n, most);
}

std::optional<nlohmann::json> requestArgs(const httplib::Request& req, Answer* failure) {
  nlohmann::json args = nlohmann::json::object();
  if (req.method == "POST") {
    // With exceptions off, bad JSON yields a discarded value, which is no object and gets the same
    // refusal.
    args = nlohmann::json::parse(req.body, nullptr, false);
    if (!args.is_object()) {
      *failure = errorAnswer(kBadRequest, "the body must be a JSON object: {\"sql\": \"SELECT ...\"}");
      return std::nullopt;
    }
  } else {
    for (const char* name : {"limit", "timeout_ms"})
      if (req.has_param(name)) args[name] = req.get_param_value(name);
  }
  return args;
}

std::optional<Limits> requestLimits(const Limits& most, const nlohmann::json& args, Answer* failure) {
  // Starting from the server's limits keeps them for arguments left out.
  Limits limits = most;
  if (args.contains("limit")) {
    auto n = boundedNumber(args["limit"], most.rows);
    if (!n) {
      *failure = errorAnswer(kBadRequest, "limit must be a positive whole number");
      return std::nullopt;
    }
    limits.rows = *n;
  }
  if (args.contains("timeout_ms")) {
    auto n = boundedNumber(args["timeout_ms"], most.time.count());
    if (!n) {
      *failure = errorAnswer(kBadRequest, "timeout_ms must be a positive whole number");
      return std::nullopt;
    }
    limits.time = std::chrono::milliseconds(*n);
  }
  return limits;
}

}  // namespace hub::web
