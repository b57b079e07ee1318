// route_targets.cpp - which route targets the operator allows, and the
// files a hub or route may be.
//
// Routes are hub data: whoever writes a hub could point one at a server of
// their own, which would then be offered the reader's credentials.  So a
// route is followed only to a target the operator listed, outside the hub.
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "hub/store/pg_hub.h"
#include "hub/store/store.h"

namespace hub::server {

bool readRouteTargets(const std::string& path, std::vector<std::string>* targets, std::string* error) {
  if (!checkRegularFile(path, error)) return false;
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    *error = "cannot read the route targets " + path + ": " + std::strerror(errno);
    return false;
  }
  std::string line;
  while (std::getline(in, line)) {
    while (!line.empty() && std::isspace(static_cast<unsigned char>(line.back()))) line.pop_back();
    size_t first = line.find_first_not_of(" \t");
    if (first == std::string::npos || line[first] == '#') continue;
    targets->push_back(line.substr(first));
  }
  return true;
}

bool routeTargetAllowed(const std::string& target, const std::vector<std::string>& allowed, std::string* password) {
  password->clear();
  if (isPostgresConninfo(target)) return pg::targetAllowed(target, allowed, password);
  // A file: the same file as a listed one, however each is spelt.
  std::error_code ec;
  const std::filesystem::path file = std::filesystem::weakly_canonical(target, ec);
  if (ec) return false;
  for (const std::string& line : allowed) {
    if (isPostgresConninfo(line)) continue;
    std::filesystem::path listed = std::filesystem::weakly_canonical(line, ec);
    if (!ec && listed == file) return true;
  }
  return false;
}

bool checkRegularFile(const std::string& path, std::string* error) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) {
    *error = path + ": " + std::strerror(errno);
    return false;
  }
  if (!S_ISREG(st.st_mode)) {
    *error = path + ": not a regular file";
    return false;
  }
  return true;
}

}  // namespace hub::server
