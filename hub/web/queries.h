// queries.h - one request's statements on the hub, answered as JSON.
//
// Each request opens its own connection on the hub file (so a rewritten hub
// is seen at once; a hub script is loaded once per change, script_hub.h) and
// runs its statements in the request's thread.  Every statement has a time
// limit (watchdog.h), a row limit and a limit on the bytes of its answer,
// and no value it makes may be longer than kValueBytes; a failed view query
// is answered with the explanation hubsql prints.
//
// Rows are written as JSON text while they are read, never built as a
// document.  An answer that grows past kPrefetchBytes is sent as it is
// produced (Answer::rest): its status is 200 by then, and a limit or failure
// met later ends its rows with "truncated": true and the "error" and
// "status" that a short answer would have had.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "hub/analysis/analysis.h"
#include "hub/server/server.h"

namespace hub::web {

// HTTP statuses of the answers.
enum Status : int {
  kOk = 200,
  kBadRequest = 400,
  kUnauthorized = 401,
  kForbidden = 403,
  kNotFound = 404,
  kMethodNotAllowed = 405,
  kTooLarge = 413,  // a value or the answer is longer than the server sends
  kUnsupportedMedia = 415,
  kViewFailed = 422,  // a view abandoned or failed its query
  kServerFault = 500,
  kUnavailable = 503,  // too much at once: try again
  kBusy = 503,         // the hub's file was locked by a writer past the busy timeout
  kTimeLimit = 504,
};

// The longest value a statement may make (SQLite's length limit on the
// request's connection) and the longest answer sent.
constexpr int kValueBytes = 1 << 20;
constexpr size_t kAnswerBytes = 32u << 20;
// How much of an answer is held to learn its status before it is sent.
constexpr size_t kPrefetchBytes = 256u << 10;

class RowStream;

struct Answer {
  int status = kOk;
  nlohmann::json body;                    // {"error": ..., "status": ...} unless kOk; unused when `text` is set
  std::string text;                       // the answer as JSON text (rows), or its beginning when `rest` is set
  std::shared_ptr<RowStream> rest;        // what follows `text`, produced as it is sent
  const char* type = "application/json";  // of `text`: the page and the metrics are no JSON
  std::vector<std::pair<std::string, std::string>> headers = {};  // sent besides the library's own
};
Answer errorAnswer(int status, const std::string& message);
// JSON text of `value`, invalid UTF-8 replaced (agents' names need not be UTF-8).
std::string jsonText(const nlohmann::json& value);

struct Limits {
  int64_t rows = 10000;
  std::chrono::milliseconds time{10000};
  bool streamed = true;  // a long answer may be sent as it is produced
};

struct HubConfig {
  std::string hubFile;
  hub::server::Options server;
  Limits limits;             // the most any request may have
  std::string history = {};  // --history FILE: read by the history routes; empty: none
};

struct ScriptHub;

class Session : public std::enable_shared_from_this<Session> {
 public:
  // Opens the hub; null and a 500 answer in `failure` when it cannot.
  static std::shared_ptr<Session> open(const HubConfig& config, Answer* failure);
  ~Session();
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  // Runs one statement, binding `params` (text) in order.  The answer:
  // {"columns": [...], "rows": [[...], ...], "truncated": bool}.  With
  // `userSql` the statement must be a single read-only SELECT (an
  // authorizer refuses anything else, with 400).
  Answer select(const std::string& sql, const std::vector<std::string>& params, const Limits& limits,
                bool userSql = false);

  // The contention analysis of the hub, or nullopt and the failure.
  std::optional<hub::server::Analysis> analysis(const Limits& limits, Answer* failure);

  // The hub's connection, for what a statement cannot set up (the
  // history's virtual tables).
  sqlite3* db() const { return server_->db(); }
  hub::server::Server& server() const { return *server_; }

  // The nodes the view queries of the last statement could not ask, and
  // why: [{"node": ..., "reason": ...}, ...].
  const nlohmann::json& notAsked() const { return notAsked_; }

 private:
  friend class RowStream;
  Session() = default;
  // Starts a statement's clock and forgets an earlier view failure.
  void begin(const Limits& limits);
  void end();
  // The statement of `sql`, or null and the refusal (`userSql`: the rules
  // of select()).
  sqlite3_stmt* prepare(const std::string& sql, bool userSql, Answer* refusal);
  // The answer's first part: its columns and the rows that come within it.
  Answer firstRows(sqlite3_stmt* s, const Limits& limits);
  // The answer for a statement that ended in SQLite result `rc`.
  Answer failureAnswer(int rc, const std::string& sqliteMessage) const;
  // `,"notAsked":[...]` when the statement ran views, else nothing.
  std::string notAskedMember() const;

  std::unique_ptr<ScriptHub> script_;               // a hub script's image, when it is one
  std::unique_ptr<hub::server::Server> ownServer_;  // any other hub
  hub::server::Server* server_ = nullptr;           // the one of the two
  uint64_t watch_ = 0;                              // the watchdog's ticket while a statement runs
  std::atomic<bool> timedOut_{false};
  std::optional<hub::server::QueryReport> failedQuery_;
  int viewQueries_ = 0;  // in the last statement
  nlohmann::json notAsked_ = nlohmann::json::array();
};

// The rows of a statement still running after the first part of its answer
// was sent; the statement ends when the stream does.
class RowStream {
 public:
  ~RowStream();
  RowStream(const RowStream&) = delete;
  RowStream& operator=(const RowStream&) = delete;
  // Appends the next rows (some tens of kilobytes) to `out`; false once the
  // answer's closing text was appended.
  bool next(std::string* out);

 private:
  friend class Session;
  enum class Result { Open, Closed, Full, Failed };
  RowStream() = default;
  // Appends rows until `out` holds `until` bytes (Open) or the rows end
  // (Closed, the closing text appended), fail or would pass kAnswerBytes.
  Result produce(std::string* out, size_t until);
  std::shared_ptr<Session> session_;
  sqlite3_stmt* stmt_ = nullptr;
  Limits limits_;
  int64_t rows_ = 0;
  size_t bytes_ = 0;  // of the answer so far
  bool done_ = false;
  int rc_ = SQLITE_OK;  // of a failed step
  std::string message_;
};

}  // namespace hub::web
