// listen.cpp - the listening address and the access token.
#include "listen.h"

#include <arpa/inet.h>

#include <charconv>
#include <fstream>

namespace hub::web {
namespace {

std::string_view trimmed(std::string_view s) {
  const char* blanks = " \t\r\n";
  size_t first = s.find_first_not_of(blanks);
  // A text of blanks only gives an empty view; without this test substr() would throw on npos. The
  // result points into the caller's text.
  if (first == std::string_view::npos) return {};
  return s.substr(first, s.find_last_not_of(blanks) - first + 1);
}

}  // namespace

std::optional<ListenAddress> parseListenAddress(std::string_view text, std::string* error) {
  ListenAddress a;
  std::string_view port = text;
  // Splits at the last colon, so "[::1]:8080" gives "[::1]" and "8080".
  if (size_t colon = text.rfind(':'); colon != std::string_view::npos) {
    std::string_view host = text.substr(0, colon);
    port = text.substr(colon + 1);
    // inet_pton() takes an IPv6 address without brackets. "[]" becomes empty and is refused below.
    if (host.size() >= 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
    if (host.empty()) {
      *error = "no address before the ':' in '" + std::string(text) + "'";
      return std::nullopt;
    }
    a.host = std::string(host);
  }
  int value = -1;
  auto [end, ec] = std::from_chars(port.data(), port.data() + port.size(), value);
  // The whole text must be digits: "80x" stops before its end, "70000" is out of range. 0 passes,
  // and serve() then binds any free port.
  if (port.empty() || ec != std::errc() || end != port.data() + port.size() || value < 0 || value > 65535) {
    *error = "'" + std::string(port) + "' is no port (0 to 65535) in '" + std::string(text) + "'";
    return std::nullopt;
  }
  a.port = value;
  return a;
}

bool isLoopback(std::string_view host) {
  if (host == "localhost") return true;
  // inet_pton() needs a terminating null, which a view does not promise.
  std::string h(host);
  in_addr v4{};
  if (inet_pton(AF_INET, h.c_str(), &v4) == 1) return (ntohl(v4.s_addr) >> 24) == 127;
  in6_addr v6{};
  return inet_pton(AF_INET6, h.c_str(), &v6) == 1 && IN6_IS_ADDR_LOOPBACK(&v6);
}

bool loadToken(const std::string& tokenFile, const char* envValue, std::string* token, std::string* source,
               std::string* error) {
  std::string text;
  // A named file wins: if it cannot be read, the call fails and does not fall back to envValue.
  if (!tokenFile.empty()) {
    std::ifstream in(tokenFile);
    if (!in || !std::getline(in, text)) {
      *error = "cannot read the token file " + tokenFile;
      return false;
    }
    *source = "the file " + tokenFile;
  } else if (envValue) {
    text = envValue;
    *source = "HUBSQL_TOKEN";
  }
  *token = std::string(trimmed(text));
  // A source with an empty token, such as HUBSQL_TOKEN set to nothing, is refused here and not
  // taken as "no token". The caller must pass `*source` empty.
  if (!source->empty() && token->size() < kMinTokenLength) {
    *error = "the token in " + *source + " is shorter than " + std::to_string(kMinTokenLength) + " characters";
    return false;
  }
  return true;
}

bool tokenMatches(std::string_view given, std::string_view expected) {
  // Every byte of the expected token is looked at whatever was given.
  unsigned char diff = given.size() == expected.size() ? 0 : 1;
  for (size_t i = 0; i < expected.size(); ++i) {
    unsigned char g = i < given.size() ? static_cast<unsigned char>(given[i]) : 0;
    // Differences are only ever added, so a length mismatch noted at the start survives even when
    // all compared bytes agree.
    diff = static_cast<unsigned char>(diff | (g ^ static_cast<unsigned char>(expected[i])));
  }
  return diff == 0;
}

}  // namespace hub::web
