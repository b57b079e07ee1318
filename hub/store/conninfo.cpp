// conninfo.cpp - passwords masked in connection strings and messages.
#include "hub/store/conninfo.h"

#include <cctype>

namespace hub::server {
namespace {

constexpr std::string_view kMask = "********";

char lower(char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); }
bool blank(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }

bool hasAtNoCase(std::string_view text, size_t at, std::string_view word) {
  if (text.size() - at < word.size()) return false;
  for (size_t i = 0; i < word.size(); ++i)
    if (lower(text[at + i]) != word[i]) return false;
  return true;
}

int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  c = lower(c);
  return c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
}

// A URI parameter's name as libpq reads it: percent escapes decoded.
std::string decoded(std::string_view s) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '%' && i + 2 < s.size() && hexDigit(s[i + 1]) >= 0 && hexDigit(s[i + 2]) >= 0) {
      out.push_back(lower(static_cast<char>(hexDigit(s[i + 1]) * 16 + hexDigit(s[i + 2]))));
      i += 2;
    } else {
      out.push_back(lower(s[i]));
    }
  }
  return out;
}

// The part of a URI after its scheme, masked: user:password@, then each
// NAME=VALUE of the query whose name is password.
void maskUri(std::string_view rest, std::string* out) {
  size_t at = rest.rfind('@');
  if (at != std::string_view::npos) {
    size_t colon = rest.find(':');
    if (colon < at) {
      out->append(rest.substr(0, colon + 1));
      out->append(kMask);
    } else {
      out->append(rest.substr(0, at));
    }
    rest.remove_prefix(at);
  }
  size_t i = 0;
  while (i < rest.size()) {
    size_t end = rest.find_first_of("?&", i + 1);
    if (end == std::string_view::npos) end = rest.size();
    std::string_view param = rest.substr(i, end - i);
    size_t eq = param.find('=');
    if ((param[0] == '?' || param[0] == '&') && eq != std::string_view::npos &&
        decoded(param.substr(1, eq - 1)) == "password") {
      out->append(param.substr(0, eq + 1));
      out->append(kMask);
    } else {
      out->append(param);
    }
    i = end;
  }
}

// With `text` at `at` holding a password keyword and its '=': where its
// value ends.  A quoted value ends at its closing quote (backslash escapes
// it), or at the end when there is none.
size_t valueEnd(std::string_view text, size_t at) {
  if (at < text.size() && text[at] == '\'') {
    for (size_t i = at + 1; i < text.size(); ++i) {
      if (text[i] == '\\')
        ++i;
      else if (text[i] == '\'')
        return i + 1;
    }
    return text.size();
  }
  size_t i = at;
  while (i < text.size() && !blank(text[i])) ++i;
  return i;
}

}  // namespace

std::string maskPasswords(std::string_view text, bool oneConninfo) {
  std::string out;
  out.reserve(text.size());
  size_t i = 0;
  while (i < text.size()) {
    size_t scheme = hasAtNoCase(text, i, "postgresql://") ? 13 : hasAtNoCase(text, i, "postgres://") ? 11 : 0;
    if (scheme) {
      size_t end = i + scheme;
      if (oneConninfo)
        end = text.size();
      else
        while (end < text.size() && !blank(text[end])) ++end;
      out.append(text.substr(i, scheme));
      maskUri(text.substr(i + scheme, end - i - scheme), &out);
      i = end;
      continue;
    }
    if (hasAtNoCase(text, i, "password")) {
      size_t j = i + 8;
      while (j < text.size() && blank(text[j])) ++j;
      if (j < text.size() && text[j] == '=') {
        ++j;
        while (j < text.size() && blank(text[j])) ++j;
        out.append(text.substr(i, j - i));
        out.append(kMask);
        i = valueEnd(text, j);
        continue;
      }
    }
    out.push_back(text[i++]);
  }
  return out;
}

std::string shownConninfo(const std::string& conninfo) { return maskPasswords(conninfo, true); }

std::string maskedMessage(std::string message, const std::string& conninfo) {
  // The string itself first, wherever the message quotes it whole: free
  // text would end a URI at a blank inside it.
  if (!conninfo.empty()) {
    const std::string shown = shownConninfo(conninfo);
    for (size_t at = message.find(conninfo); at != std::string::npos; at = message.find(conninfo, at + shown.size()))
      message.replace(at, conninfo.size(), shown);
  }
  return maskPasswords(message);
}

}  // namespace hub::server
