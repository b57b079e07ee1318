// hubs.h - hubs made for a test: a hub script's statement too slow to load
// in full, a hub file of an older schema, the demo hub with a route.
#pragma once

#include <string>

namespace test_support {

// One statement whose rows are each a long single step (an instr over 2 MB):
// a clock looked at every so many steps sees it too seldom.  The thread
// sanitizer makes each byte compared forty times slower: there the rows
// compare less.
#if defined(__SANITIZE_THREAD__)
#define HUB_SLOW_NEEDLE "1000"
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define HUB_SLOW_NEEDLE "1000"
#endif
#endif
#ifndef HUB_SLOW_NEEDLE
#define HUB_SLOW_NEEDLE "25000"
#endif
inline const char* kSlowRows =
    "INSERT INTO INODESTS (NODE)\n"
    "  WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 60)\n"
    "  SELECT instr((SELECT printf('%.*c', 2000000, 'a')), printf('%.*c', " HUB_SLOW_NEEDLE
    ", 'a') || 'b' || i) FROM n;\n";

// Writes a new hub file at `path` the way hubs were made before the schema
// had its CHECK constraints, holding `rows` (INSERT statements); "" or
// SQLite's message.
std::string writeHubFileWithoutChecks(const std::string& path, const std::string& rows);

// Writes a new hub file at `path`: the demo hub, and a route of PLEXB's
// nodes to `target` (bound: a quote in it is data); "" or SQLite's message.
std::string writeRoutedDemoHub(const std::string& path, const std::string& target);

}  // namespace test_support
