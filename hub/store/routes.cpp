// routes.cpp - matching a node against a route's pattern.
#include "hub/store/routes.h"

#include "hub/store/values.h"

namespace hub::server {

bool routeMatches(std::string_view pattern, std::string_view node) {
  pattern = withoutTrailingBlanks(pattern);
  node = withoutTrailingBlanks(node);
  // Greedy match with one backtrack point, the last '*' seen.
  size_t p = 0, n = 0, star = std::string_view::npos, resume = 0;
  while (n < node.size()) {
    if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      resume = n;
    } else if (p < pattern.size() && pattern[p] == node[n]) {
      ++p, ++n;
    } else if (star != std::string_view::npos) {
      p = star + 1;
      n = ++resume;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

}  // namespace hub::server
