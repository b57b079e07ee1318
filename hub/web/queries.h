// queries.h - one request's statements on the hub, answered as JSON.
//
// Each request opens its own connection on the hub file (so a rewritten hub
// is seen at once) and runs its statements in the request's thread.  Every
// statement has a time limit and a row limit; a failed view query is
// answered with the explanation hubsql prints.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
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
  kViewFailed = 422,  // a view abandoned or failed its query
  kServerFault = 500,
  kTimeLimit = 504,
};

struct Answer {
  int status = kOk;
  nlohmann::json body;  // {"error": ..., "status": ...} unless kOk
};
Answer errorAnswer(int status, const std::string& message);

struct Limits {
  int64_t rows = 10000;
  std::chrono::milliseconds time{10000};
};

struct HubConfig {
  std::string hubFile;
  hub::server::Options server;
  Limits limits;  // the most any request may have
};

class Session {
 public:
  // Opens the hub; null and a 500 answer in `failure` when it cannot.
  static std::unique_ptr<Session> open(const HubConfig& config, Answer* failure);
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

 private:
  explicit Session(std::unique_ptr<hub::server::Server> server) : server_(std::move(server)) {}
  // Starts a statement's clock and forgets an earlier view failure.
  void begin(const Limits& limits);
  void end();
  // The answer for a statement that ended in SQLite result `rc`.
  Answer failureAnswer(int rc, const std::string& sqliteMessage) const;

  std::unique_ptr<hub::server::Server> server_;
  std::chrono::steady_clock::time_point deadline_ = std::chrono::steady_clock::time_point::max();
  bool timedOut_ = false;
  std::optional<hub::server::QueryReport> failedQuery_;
};

}  // namespace hub::web
