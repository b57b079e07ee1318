// listen.h - where the server listens and the token that guards it.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace hub::web {

struct ListenAddress {
  std::string host = "127.0.0.1";
  int port = 0;
};

// "[ADDRESS:]PORT": PORT alone listens on 127.0.0.1; an IPv6 address is
// written in brackets ("[::1]:8080").  Nullopt and a message on a bad text.
std::optional<ListenAddress> parseListenAddress(std::string_view text, std::string* error);

// Whether only this machine can reach `host`: localhost, 127.0.0.0/8, ::1.
bool isLoopback(std::string_view host);

// The shortest token accepted: shorter ones are guessed too easily.
constexpr size_t kMinTokenLength = 16;

// The access token from `tokenFile` (its first line, blanks around it
// removed), or else from `envValue` (HUBSQL_TOKEN; null when unset).  An
// empty `*token` when neither gives one; false and a message when the file
// cannot be read or the token is too short.  `source` says where it came from.
bool loadToken(const std::string& tokenFile, const char* envValue, std::string* token, std::string* source,
               std::string* error);

// Compares in time that depends on the lengths only, never on where the
// texts differ.
bool tokenMatches(std::string_view given, std::string_view expected);

}  // namespace hub::web
