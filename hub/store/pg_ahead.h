// pg_ahead.h - private to the PostgreSQL files: the runs of a statement at
// other nodes, asked in the round trip of the run a view waits for.
//
// The views send one text at several nodes one after another, each after
// the last one's answer: asking the next nodes' runs together with the
// first one, in one pipeline, saves a round trip and a wake-up of each
// process apiece.  The view's own run is answered as soon as its result
// comes; the server goes on with the others meanwhile, and their results
// are read when they are first needed or the connection is next used.
// They run behind a savepoint released in the same pipeline: the server
// aborts the whole transaction on a failure, so one among them is rolled
// back to the savepoint (a round trip of its own), and the view's own
// statements and the query's snapshot go on as if nothing had been asked.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "hub/store/pg_conn.h"

namespace hub::server::pg {

// Appends "EXECUTE name", with `params` ($1, ... of the prepared text;
// null is NULL) as its arguments, quoted by the connection; false and why
// when one cannot be quoted.
bool appendExecute(PGconn* conn, const std::string& name, const std::vector<const char*>& params, std::string* text,
                   std::string* error);

// One view's statement and the runs asked ahead of it.
struct AheadRun {
  std::vector<std::string> before;         // commands to run first (a BEGIN, DEALLOCATEs, the PREPARE of `name`)
  std::string name;                        // the prepared statement
  const std::vector<const char*>* params;  // the view's run's: its node, then the statement's bound values
  const std::vector<std::string>* ahead;   // the other nodes, each run with the same bound values
};

// A run asked ahead: `result` is its answer once `ready`, null when it failed.
struct AheadAnswer {
  Result result;
  bool ready = false;
};

// What a pipeline has yet to answer after the view's own run.
struct AheadRest {
  std::vector<std::shared_ptr<AheadAnswer>> answers;  // one per node asked ahead
};

// Sends `run` in one pipeline and waits until `deadline` for the view's
// own statement's answer: in `out`, or its failure (or that of a command
// before it) as exec gives it, the pipeline then ended; `done` counts the
// commands that succeeded before the first that failed.  On success the
// runs asked ahead are still to be read: `rest` holds their answers, to
// be filled by finishAhead before anything else is sent on `conn`.
Outcome runAhead(PGconn* conn, const AheadRun& run, Clock::time_point deadline, Result* out, int* done,
                 std::string* error, AheadRest* rest);

// Reads the rest of the pipeline (until `deadline`) into its answers,
// every one then ready, and ends it; a failure among them is rolled back
// to the savepoint.  False when the connection could not be brought back
// to where the view's statements left it: it is not to be used again.
bool finishAhead(PGconn* conn, AheadRest& rest, Clock::time_point deadline);

}  // namespace hub::server::pg
