// request_rules.h - what a request must say of itself: the host it names,
// where a statement to run comes from, and the limits it asks for.
#pragma once

#include <httplib.h>

#include <cstdint>
#include <optional>
#include <string>

#include "queries.h"

namespace hub::web {

// The host a Host header names, when it is a host name or address and
// perhaps a port, nothing else: "127.0.0.1:8080" -> "127.0.0.1",
// "[::1]:80" -> "::1".  Nullopt for anything else ("127.0.0.1:1@evil.example").
std::optional<std::string> hostOf(const std::string& header);

// Why a request to run a statement is refused, or nullopt: a statement
// comes as JSON, from this server's own page or a program, never from
// another site's page (a browser sends such a page's POST as text/plain
// without asking, and says where it came from).
std::optional<Answer> refusedStatement(const httplib::Request& req);

// A whole number from `value` (a JSON number or its text) in [1, most],
// larger ones taken as `most`; nullopt when it is not one.
std::optional<int64_t> boundedNumber(const nlohmann::json& value, int64_t most);

// The arguments of a request: the JSON body of a POST, else limit= and
// timeout_ms= from the query; nullopt and the refusal in `failure`.
std::optional<nlohmann::json> requestArgs(const httplib::Request& req, Answer* failure);

// The request's own limits (limit=, timeout_ms=, from `args`), within the
// server's `most`; nullopt and the refusal in `failure`.
std::optional<Limits> requestLimits(const Limits& most, const nlohmann::json& args, Answer* failure);

}  // namespace hub::web
