// files.h - files of a test: a folder of its own, whole files read, paths
// in the source tree.
#pragma once

#include <string>

namespace test_support {

// A folder of its own for one test, removed with everything in it.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  std::string path(const std::string& name) const { return dir_ + "/" + name; }
  // Writes `text` to the file `name` and returns its path.
  std::string write(const std::string& name, const std::string& text) const;
  std::string read(const std::string& name) const;
  const std::string& dir() const { return dir_; }

 private:
  std::string dir_;
};

// The whole file, or "" when it cannot be read.
std::string readFile(const std::string& path);

std::string sourcePath(const std::string& relative);  // in the source tree
std::string demoHub();                                // examples/demo-hub.sql

}  // namespace test_support
