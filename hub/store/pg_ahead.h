// pg_ahead.h - private to the PostgreSQL files: the runs of a statement at
// other nodes, asked in the round trip of the run a view waits for.
//
// The views send one text at several nodes one after another, each after
// the last one's answer: asking the next nodes' runs together with the
// first one, in one pipeline, saves a round trip and a wake-up of each
// process apiece.  They run behind a savepoint released in the same
// pipeline: the server aborts the whole transaction on a failure, so one
// among them is rolled back to the savepoint (a round trip of its own),
// and the view's own statements and the query's snapshot go on as if
// nothing had been asked.
#pragma once

#include <string>
#include <vector>

#include "hub/store/pg_conn.h"

namespace hub::server::pg {

// Appends "EXECUTE name", with `atNode` as its argument when given, quoted
// by the connection; false and why when it cannot be quoted.
bool appendExecute(PGconn* conn, const std::string& name, const std::string* atNode, std::string* text,
                   std::string* error);

// One view's statement and the runs asked ahead of it.
struct AheadRun {
  std::vector<std::string> before;  // commands to run first (a BEGIN, DEALLOCATEs)
  const std::string* prepare;       // the text to prepare as `name` first, or null when it is prepared
  std::string name;
  const std::string* atNode;
  const std::vector<std::string>* ahead;  // the other nodes
};

// Runs `run` in one pipeline, waiting for each answer until `deadline`.
// The view's own statement's outcome: its answer in `out`, or its failure
// (or that of a command before it) as exec gives it; `done` counts the
// commands that succeeded before the first that failed.  When the view's
// own statement succeeded, `answers` gets one answer per node asked ahead
// (null for one that failed or did not run), and a failure among those
// is rolled back to the savepoint; `*spoiled` then tells that the
// connection could not be brought back, though the view's answer stands.
Outcome runAhead(PGconn* conn, const AheadRun& run, Clock::time_point deadline, Result* out,
                 std::vector<Result>* answers, int* done, std::string* error, bool* spoiled);

}  // namespace hub::server::pg
