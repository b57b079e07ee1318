// pg_passfile.cpp - a route's password from the operator's password file,
// for the route's own host only.
//
// libpq would offer a route the first entry of ~/.pgpass that matches it,
// "*" for a host included: a route a hub names could then be handed the
// password the operator keeps for every host.  A route's connection reads no
// password file itself; this one takes an entry that names the route's host.
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <vector>

#include "hub/store/pg_conn.h"

namespace hub::server::pg {
namespace {

// Where libpq puts the socket when the host is left out, and the name a
// password file gives that socket.
constexpr const char* kDefaultSocketDir = "/var/run/postgresql";

std::string fromEnvironment(const char* name, const std::string& otherwise) {
  const char* v = std::getenv(name);
  return v && *v ? v : otherwise;
}

std::string passFile() {
  if (const char* f = std::getenv("PGPASSFILE"); f && *f) return f;
  std::string home = fromEnvironment("HOME", "");
  if (home.empty())
    if (const passwd* pw = getpwuid(getuid())) home = pw->pw_dir;
  return home.empty() ? "" : home + "/.pgpass";
}

// A password file's line as its fields: ':' between them, '\' escaping the
// character after it.
std::vector<std::string> fields(const std::string& line) {
  std::vector<std::string> out(1);
  for (size_t i = 0; i < line.size(); ++i) {
    if (line[i] == '\\' && i + 1 < line.size())
      out.back().push_back(line[++i]);
    else if (line[i] == ':' && out.size() < 5)
      out.emplace_back();
    else
      out.back().push_back(line[i]);
  }
  return out;
}

}  // namespace

std::string routePassword(const std::string& conninfo) {
  std::map<std::string, std::string> s;
  std::string ignored;
  if (!settings(conninfo, &s, &ignored)) return {};
  std::string host = s["host"];
  // Its own host: one the route names, never a list of them.
  if (host.empty() || host.find(',') != std::string::npos) return {};
  if (host == kDefaultSocketDir) host = "localhost";
  const passwd* pw = getpwuid(getuid());
  const std::string user = !s["user"].empty() ? s["user"] : fromEnvironment("PGUSER", pw ? pw->pw_name : "");
  const std::string port = !s["port"].empty() ? s["port"] : fromEnvironment("PGPORT", "5432");
  const std::string db = !s["dbname"].empty() ? s["dbname"] : user;
  const std::string file = passFile();
  // As libpq: a file others may read is not used.
  struct stat st {};
  if (file.empty() || ::stat(file.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || (st.st_mode & (S_IRWXG | S_IRWXO)))
    return {};
  std::ifstream in(file, std::ios::binary);
  std::string line;
  auto matches = [](const std::string& field, const std::string& value) { return field == "*" || field == value; };
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || line[0] == '#') continue;
    std::vector<std::string> f = fields(line);
    if (f.size() == 5 && f[0] == host && matches(f[1], port) && matches(f[2], db) && matches(f[3], user)) return f[4];
  }
  return {};
}

}  // namespace hub::server::pg
