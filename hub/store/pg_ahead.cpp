// pg_ahead.cpp - statements asked ahead in a view's own statement's round
// trip, in libpq's pipeline mode.
#include "hub/store/pg_ahead.h"

#include <cstdlib>

namespace hub::server::pg {

namespace {

constexpr const char* kSavepoint = "SAVEPOINT hub_ahead";
constexpr const char* kRelease = "RELEASE SAVEPOINT hub_ahead";
constexpr const char* kRollback = "ROLLBACK TO SAVEPOINT hub_ahead; RELEASE SAVEPOINT hub_ahead";

// A test's fault: the run asked ahead at this node is sent as a command the
// server fails as it fails a statement past its timeout (HUB_ASK_AHEAD_FAULT).
const std::string& faultNode() {
  static const std::string node = [] {
    const char* v = std::getenv("HUB_ASK_AHEAD_FAULT");
    return std::string(v ? v : "");
  }();
  return node;
}
constexpr const char* kFault =
    "DO $$BEGIN RAISE EXCEPTION 'asked ahead: failed as a test asked' USING ERRCODE = 'query_canceled'; END$$";

bool sendCommand(PGconn* conn, const char* command) {
  return PQsendQueryParams(conn, command, 0, nullptr, nullptr, nullptr, nullptr, 0) != 0;
}

bool sendExecute(PGconn* conn, const std::string& name, const std::string* atNode) {
  const char* params[] = {atNode ? atNode->c_str() : nullptr};
  return PQsendQueryPrepared(conn, name.c_str(), atNode ? 1 : 0, params, nullptr, nullptr, 0) != 0;
}

}  // namespace

bool appendExecute(PGconn* conn, const std::string& name, const std::string* atNode, std::string* text,
                   std::string* error) {
  *text += "EXECUTE " + name;
  if (!atNode) return true;
  // The node as a literal the connection's own quoting makes.
  char* quoted = PQescapeLiteral(conn, atNode->c_str(), atNode->size());
  if (!quoted) {
    *error = message(conn);
    return false;
  }
  *text += '(';
  *text += quoted;
  *text += ')';
  PQfreemem(quoted);
  return true;
}

Outcome runAhead(PGconn* conn, const AheadRun& run, Clock::time_point deadline, Result* out,
                 std::vector<Result>* answers, int* done, std::string* error, bool* spoiled) {
  *done = 0;
  *spoiled = false;
  answers->clear();
  answers->resize(run.ahead->size());
  if (!PQenterPipelineMode(conn)) {
    *error = message(conn);
    return PQstatus(conn) == CONNECTION_OK ? Outcome::Failed : Outcome::Lost;
  }
  bool sent = true;
  for (const std::string& command : run.before) sent = sent && sendCommand(conn, command.c_str());
  if (run.prepare) sent = sent && PQsendPrepare(conn, run.name.c_str(), run.prepare->c_str(), 0, nullptr);
  const size_t own = run.before.size() + (run.prepare ? 1 : 0);
  sent = sent && sendExecute(conn, run.name, run.atNode) && sendCommand(conn, kSavepoint);
  for (const std::string& node : *run.ahead)
    sent = sent && (node == faultNode() ? sendCommand(conn, kFault) : sendExecute(conn, run.name, &node));
  sent = sent && sendCommand(conn, kRelease) && PQpipelineSync(conn);
  if (!sent) {
    *error = message(conn);
    return Outcome::Lost;  // the pipeline is in an unknown state
  }
  // Each command's results end apart; past the first that failed, the
  // server skips the rest (their results say so) up to the sync.
  const size_t commands = own + 3 + run.ahead->size();
  Outcome first = Outcome::Ok;
  size_t failedAt = commands;
  for (size_t i = 0; i < commands; ++i) {
    const bool rows = i == own || (i > own + 1 && i < commands - 1);
    Result r;
    std::string why;
    const Outcome o = await(conn, deadline, rows ? PGRES_TUPLES_OK : PGRES_COMMAND_OK, &r, &why);
    if (o == Outcome::Ok && first == Outcome::Ok) {
      ++*done;
      if (i == own) *out = std::move(r);
      if (i > own + 1 && i < commands - 1) (*answers)[i - own - 2] = std::move(r);
    } else if (first == Outcome::Ok) {
      first = o;
      failedAt = i;
      *error = why;
    }
    if (o == Outcome::Lost && PQstatus(conn) != CONNECTION_OK) break;
  }
  Result sync;
  std::string why;
  const bool synced = PQstatus(conn) == CONNECTION_OK &&
                      await(conn, deadline, PGRES_PIPELINE_SYNC, &sync, &why) == Outcome::Ok &&
                      PQexitPipelineMode(conn);
  if (failedAt <= own) {
    out->reset();
    return synced ? first : Outcome::Lost;
  }
  // The view's own answer stands, whatever became of what was asked ahead.
  error->clear();
  if (!synced) {
    *spoiled = true;
  } else if (first != Outcome::Ok) {
    std::string ignored;
    *spoiled = exec(conn, kRollback, deadline, &ignored) != Outcome::Ok;
  }
  return Outcome::Ok;
}

}  // namespace hub::server::pg
