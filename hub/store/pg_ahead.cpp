// pg_ahead.cpp - statements asked ahead in a view's own statement's round
// trip, in libpq's pipeline mode.
#include "hub/store/pg_ahead.h"

#include <cstdlib>
#include <cstring>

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

bool sendExecute(PGconn* conn, const std::string& name, const std::vector<const char*>& params) {
  return PQsendQueryPrepared(conn, name.c_str(), static_cast<int>(params.size()), params.data(), nullptr, nullptr, 0) !=
         0;
}

// Reads `commands` results of the pipeline, then its sync, and leaves
// pipeline mode.  `answers` (when given) gets the results of the commands
// between the first and the last (the runs asked ahead), null past a
// failure; `*allOk` whether every command succeeded.  False when the
// pipeline could not be ended.
bool readToSync(PGconn* conn, size_t commands, Clock::time_point deadline,
                std::vector<std::shared_ptr<AheadAnswer>>* answers, bool* allOk) {
  *allOk = true;
  for (size_t i = 0; i < commands && PQstatus(conn) == CONNECTION_OK; ++i) {
    const bool run = answers && i > 0 && i + 1 < commands;
    Result r;
    std::string ignored;
    const Outcome o = await(conn, deadline, run ? PGRES_TUPLES_OK : PGRES_COMMAND_OK, &r, &ignored);
    if (o != Outcome::Ok) *allOk = false;
    if (run && *allOk) (*answers)[i - 1]->result = std::move(r);
  }
  Result sync;
  std::string ignored;
  return PQstatus(conn) == CONNECTION_OK &&
         await(conn, deadline, PGRES_PIPELINE_SYNC, &sync, &ignored) == Outcome::Ok && PQexitPipelineMode(conn);
}

}  // namespace

bool appendExecute(PGconn* conn, const std::string& name, const std::vector<const char*>& params, std::string* text,
                   std::string* error) {
  *text += "EXECUTE " + name;
  for (size_t i = 0; i < params.size(); ++i) {
    *text += i ? ", " : "(";
    if (!params[i]) {
      *text += "NULL";
      continue;
    }
    // The value as a literal the connection's own quoting makes.
    char* quoted = PQescapeLiteral(conn, params[i], std::strlen(params[i]));
    if (!quoted) {
      *error = message(conn);
      return false;
    }
    *text += quoted;
    PQfreemem(quoted);
  }
  if (!params.empty()) *text += ')';
  return true;
}

Outcome runAhead(PGconn* conn, const AheadRun& run, Clock::time_point deadline, Result* out, int* done,
                 std::string* error, AheadRest* rest) {
  *done = 0;
  rest->answers.clear();
  if (!PQenterPipelineMode(conn)) {
    *error = message(conn);
    return PQstatus(conn) == CONNECTION_OK ? Outcome::Failed : Outcome::Lost;
  }
  bool sent = true;
  for (const std::string& command : run.before) sent = sent && sendCommand(conn, command.c_str());
  sent = sent && sendExecute(conn, run.name, *run.params) && sendCommand(conn, kSavepoint);
  // The other nodes' runs: the same parameters but for the node ($1).
  std::vector<const char*> params = *run.params;
  for (const std::string& node : *run.ahead) {
    params[0] = node.c_str();
    sent = sent && (node == faultNode() ? sendCommand(conn, kFault) : sendExecute(conn, run.name, params));
  }
  sent = sent && sendCommand(conn, kRelease) && PQpipelineSync(conn);
  if (!sent) {
    *error = message(conn);
    return Outcome::Lost;  // the pipeline is in an unknown state
  }
  // Each command's results end apart; past the first that failed, the
  // server skips the rest (their results say so) up to the sync.
  const size_t own = run.before.size();
  const size_t after = 2 + run.ahead->size();  // the savepoint, the runs, the release
  Outcome o = Outcome::Ok;
  for (size_t i = 0; i <= own && o == Outcome::Ok; ++i) {
    o = await(conn, deadline, i == own ? PGRES_TUPLES_OK : PGRES_COMMAND_OK, out, error);
    if (o == Outcome::Ok) ++*done;
  }
  if (o != Outcome::Ok) {
    out->reset();
    if (PQstatus(conn) != CONNECTION_OK) return o;
    // The rest was skipped: the answers the server sends for it are read.
    bool allOk = false;
    const size_t left = own + after - static_cast<size_t>(*done);
    return readToSync(conn, left, deadline, nullptr, &allOk) ? o : Outcome::Lost;
  }
  for (size_t i = 0; i < run.ahead->size(); ++i) rest->answers.push_back(std::make_shared<AheadAnswer>());
  return Outcome::Ok;
}

bool finishAhead(PGconn* conn, AheadRest& rest, Clock::time_point deadline) {
  bool allOk = false;
  bool ended = readToSync(conn, 2 + rest.answers.size(), deadline, &rest.answers, &allOk);
  for (auto& a : rest.answers) {
    if (!ended || !allOk) a->result.reset();  // only what a whole, good pipeline asked is kept
    a->ready = true;
  }
  if (ended && !allOk) {
    // One asked ahead failed (or did not finish in time): the view never
    // asked it, so neither its message nor its abort may reach the view.
    std::string ignored;
    ended = exec(conn, kRollback, deadline, &ignored) == Outcome::Ok;
  }
  rest.answers.clear();
  return ended;
}

}  // namespace hub::server::pg
