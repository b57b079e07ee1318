// view_queries.h - the statements that ask every view table, for tests that
// compare answers across stores, threads, routes or time.
#pragma once

#include <string>
#include <vector>

namespace test_support {

// The statements of tests/support/view-queries.sql, in its order.
const std::vector<std::string>& viewQueries();

}  // namespace test_support
