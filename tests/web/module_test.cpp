// The web server library as hubsql opens it for --serve: from the views'
// folder, and only when it is of hubsql's own build.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "served.h"

namespace web_test {
namespace {

struct ModuleCase {
  const char* name;
  const char* library;  // copied in as libhubweb.so, or null for none
  const char* message;
};

TEST(WebModule, OnlyALibraryOfThisBuildIsCalled) {
  const std::filesystem::path bin = std::filesystem::path(HUBSQL_PATH).parent_path();
  const ModuleCase cases[] = {
      {"missing", nullptr, "hubsql: --serve: cannot open the web server library: "},
      // A library without this build's entry point: the extension's.
      {"another build", "libhubviews.so",
       "undefined symbol: hubweb_serve_v" HUBWEB_VERSION " (a library of another build)"},
  };
  for (const ModuleCase& c : cases) {
    TempDir dir;
    std::filesystem::create_directory(dir.path("views"));
    if (c.library) std::filesystem::copy_file(bin / c.library, dir.path("views/libhubweb.so"));
    Outcome o = runHubsql(
        {"--hub", sourcePath("examples/demo-hub.sql"), "--views", dir.path("views"), "--serve", "127.0.0.1:0"});
    EXPECT_EQ(o.rc, 1) << c.name;
    EXPECT_NE(o.err.find(c.message), std::string::npos) << c.name << ": " << o.err;
  }
}

}  // namespace
}  // namespace web_test
