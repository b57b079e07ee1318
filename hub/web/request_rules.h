// request_rules.h - what a request must say of itself: the host it names,
// and where a statement to run comes from.
#pragma once

#include <httplib.h>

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

}  // namespace hub::web
