// routes.h - which database answers the statements AT a node.
#pragma once

#include <string>
#include <string_view>

namespace hub::server {

// A route of the hub: the statements AT a node matching `pattern` go to the
// database `target` names (a PostgreSQL connection string or an SQLite
// file).  The first route that matches is followed.
struct Route {
  std::string pattern;  // a node name; `*` stands for any characters
  std::string target;
};
// Whether `node` (trailing blanks removed) matches `pattern` (trailing
// blanks removed too): characters compare exactly, `*` matches any run.
bool routeMatches(std::string_view pattern, std::string_view node);

}  // namespace hub::server
