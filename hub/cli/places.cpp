// places.cpp - the program's own folder, and what lies relative to it.
#include "places.h"

#include <filesystem>
#include <vector>

#include "hub/server/server.h"

#ifndef HUB_VIEWS_RELDIR
#define HUB_VIEWS_RELDIR "../lib/hubviews"
#endif
#ifndef HUB_DATA_RELDIR
#define HUB_DATA_RELDIR "../share/hubviews"
#endif

namespace hubsql {
namespace {

namespace fs = std::filesystem;

bool present(const fs::path& p) {
  std::error_code ec;
  // With an error code exists() does not throw for a path it cannot examine; such a path counts as
  // absent.
  return fs::exists(p, ec);
}

std::string shown(const fs::path& p) { return p.lexically_normal().string(); }

}  // namespace

std::string defaultViewsDir() {
  const fs::path bin = hub::server::executableDir();
  const fs::path installed = bin / HUB_VIEWS_RELDIR;
  // One look where there is no such folder (the build tree), not one per view.
  if (!present(installed)) return bin.string();
  for (const auto& t : hub::server::catalog())
    if (present(installed / hub::server::libraryFileName(t.unit))) return shown(installed);
  return bin.string();
}

std::string defaultHub() {
  const fs::path bin = hub::server::executableDir();
  const std::vector<fs::path> places = {bin / HUB_DATA_RELDIR / "examples", bin / "examples", bin};
  // The name is the outer loop: a demo-hub.sql in the last place wins over a first-hub.sql in the
  // first.
  for (const char* name : {"demo-hub.sql", "first-hub.sql"})
    for (const fs::path& dir : places)
      if (present(dir / name)) return shown(dir / name);
  // Nothing was found, so this path names a file that was not there.
  return shown(places.front() / "demo-hub.sql");
}

}  // namespace hubsql
