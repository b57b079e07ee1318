// view_queries.cpp - the list read once from the source tree.
#include "support/view_queries.h"

#include <sstream>
#include <stdexcept>

#include "support/files.h"

namespace test_support {

const std::vector<std::string>& viewQueries() {
  static const std::vector<std::string> queries = [] {
    const std::string file = sourcePath("tests/support/view-queries.sql");
    std::istringstream text(readFile(file));
    std::vector<std::string> list;
    for (std::string line; std::getline(text, line);)
      if (!line.empty() && line.rfind("--", 0) != 0) list.push_back(line);
    // An empty list would let every comparison pass.
    if (list.empty()) throw std::runtime_error("no statements in " + file);
    return list;
  }();
  return queries;
}

}  // namespace test_support
