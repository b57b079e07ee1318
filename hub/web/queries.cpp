// queries.cpp - statements of a request: limits, the read-only rule and the
// JSON of their rows.
#include "queries.h"

#include <cctype>

#include "hub/server/explain.h"

namespace hub::web {
namespace {

using nlohmann::json;

// The progress handler looks at the clock every this many virtual-machine
// steps: often enough to stop within milliseconds, rarely enough to cost nothing.
constexpr int kProgressSteps = 1000;

// Lets a user's statement read, and nothing else: no writes, no ATTACH, no
// PRAGMA, no loading of extensions.
int readOnlyAuthorizer(void*, int action, const char*, const char* arg2, const char*, const char*) {
  switch (action) {
    case SQLITE_SELECT:
    case SQLITE_READ:
    case SQLITE_RECURSIVE:
      return SQLITE_OK;
    case SQLITE_FUNCTION:
      return arg2 && sqlite3_stricmp(arg2, "load_extension") == 0 ? SQLITE_DENY : SQLITE_OK;
    default:
      return SQLITE_DENY;
  }
}

// Connects every view and analysis table: SQLite writes its schema while it
// connects an eponymous table, which the authorizer would refuse.
void connectTables(sqlite3* db) {
  auto connect = [db](const char* name) {
    sqlite3_stmt* s = nullptr;
    sqlite3_prepare_v2(db, (std::string("SELECT 1 FROM ") + name).c_str(), -1, &s, nullptr);
    sqlite3_finalize(s);
  };
  for (const auto& t : hub::server::catalog()) connect(t.name);
  for (const auto& t : hub::server::analysisTables()) connect(t.name);
}

bool onlyBlanksAndSemicolons(const char* s) {
  for (; s && *s; ++s)
    if (!std::isspace(static_cast<unsigned char>(*s)) && *s != ';') return false;
  return true;
}

json columnValue(sqlite3_stmt* s, int i) {
  switch (sqlite3_column_type(s, i)) {
    case SQLITE_INTEGER:
      return sqlite3_column_int64(s, i);
    case SQLITE_FLOAT:
      return sqlite3_column_double(s, i);
    case SQLITE_NULL:
      return nullptr;
    case SQLITE_BLOB: {
      // Shown as hexadecimal, as JSON has no bytes.
      static const char* const digits = "0123456789abcdef";
      const auto* p = static_cast<const unsigned char*>(sqlite3_column_blob(s, i));
      std::string hex;
      for (int k = 0, n = sqlite3_column_bytes(s, i); k < n; ++k) {
        hex += digits[p[k] >> 4];
        hex += digits[p[k] & 15];
      }
      return hex;
    }
    default: {
      // Agents' data need not be UTF-8: the answer is written with invalid
      // bytes replaced (serve.cpp).
      const unsigned char* t = sqlite3_column_text(s, i);
      return std::string(reinterpret_cast<const char*>(t), static_cast<size_t>(sqlite3_column_bytes(s, i)));
    }
  }
}

}  // namespace

Answer errorAnswer(int status, const std::string& message) {
  return {status, {{"error", message}, {"status", status}}};
}

std::unique_ptr<Session> Session::open(const HubConfig& config, Answer* failure) {
  std::string err;
  bool busy = false;
  auto server = hub::server::Server::openHub(config.hubFile, config.server, &err, &busy);
  if (!server) {
    *failure = errorAnswer(busy ? kBusy : kServerFault, err);
    return nullptr;
  }
  std::unique_ptr<Session> session(new Session(std::move(server)));
  Session* self = session.get();
  session->server_->onQueryEnd = [self](const hub::server::QueryReport& r) {
    if (r.failed() && !self->failedQuery_) {
      self->failedQuery_ = r;
      self->failedQuery_->rows.clear();
    }
  };
  sqlite3_progress_handler(
      session->server_->db(), kProgressSteps,
      [](void* p) -> int {
        auto* s = static_cast<Session*>(p);
        if (std::chrono::steady_clock::now() < s->deadline_) return 0;
        s->timedOut_ = true;
        return 1;
      },
      self);
  return session;
}

Session::~Session() {
  if (server_) {
    server_->onQueryEnd = nullptr;
    sqlite3_progress_handler(server_->db(), 0, nullptr, nullptr);
  }
}

void Session::begin(const Limits& limits) {
  deadline_ = std::chrono::steady_clock::now() + limits.time;
  timedOut_ = false;
  failedQuery_.reset();
}

void Session::end() { deadline_ = std::chrono::steady_clock::time_point::max(); }

Answer Session::failureAnswer(int rc, const std::string& sqliteMessage) const {
  // The clock first: a view stopped by the time limit fails too.
  if (timedOut_ || rc == SQLITE_INTERRUPT) return errorAnswer(kTimeLimit, "the statement ran past its time limit");
  // A writer held the hub's file locked: the same request may succeed later.
  if ((rc & 0xFF) == SQLITE_BUSY || (rc & 0xFF) == SQLITE_LOCKED || (failedQuery_ && failedQuery_->busy))
    return errorAnswer(
        kBusy, failedQuery_ ? hub::server::explainFailure(*failedQuery_, server_->options().advice) : sqliteMessage);
  if (failedQuery_)
    return errorAnswer(kViewFailed, hub::server::explainFailure(*failedQuery_, server_->options().advice));
  return errorAnswer(rc == SQLITE_NOMEM ? kServerFault : kBadRequest, sqliteMessage);
}

Answer Session::select(const std::string& sql, const std::vector<std::string>& params, const Limits& limits,
                       bool userSql) {
  sqlite3* db = server_->db();
  begin(limits);
  sqlite3_stmt* s = nullptr;
  const char* tail = nullptr;
  // The authorizer judges the user's statement while it is prepared only:
  // the views prepare statements of their own while it runs.
  if (userSql) {
    connectTables(db);
    sqlite3_set_authorizer(db, readOnlyAuthorizer, nullptr);
  }
  int rc = sqlite3_prepare_v2(db, sql.c_str(), static_cast<int>(sql.size()), &s, &tail);
  if (userSql) sqlite3_set_authorizer(db, nullptr, nullptr);
  Answer answer;
  if (rc != SQLITE_OK) {
    answer = rc == SQLITE_AUTH ? errorAnswer(kBadRequest, std::string("only SELECT is allowed: ") + sqlite3_errmsg(db))
                               : failureAnswer(rc, sqlite3_errmsg(db));
  } else if (!s) {
    answer = errorAnswer(kBadRequest, "no statement");
  } else if (userSql && (!onlyBlanksAndSemicolons(tail) || !sqlite3_stmt_readonly(s))) {
    answer = errorAnswer(kBadRequest, !sqlite3_stmt_readonly(s) ? "only SELECT is allowed" : "one statement at a time");
  } else {
    for (size_t i = 0; i < params.size(); ++i)
      sqlite3_bind_text(s, static_cast<int>(i) + 1, params[i].c_str(), static_cast<int>(params[i].size()),
                        SQLITE_TRANSIENT);
    json columns = json::array(), rows = json::array();
    const int n = sqlite3_column_count(s);
    for (int i = 0; i < n; ++i) columns.push_back(sqlite3_column_name(s, i));
    bool truncated = false;
    while ((rc = sqlite3_step(s)) == SQLITE_ROW) {
      if (static_cast<int64_t>(rows.size()) >= limits.rows) {
        truncated = true;
        rc = SQLITE_DONE;
        break;
      }
      json row = json::array();
      for (int i = 0; i < n; ++i) row.push_back(columnValue(s, i));
      rows.push_back(std::move(row));
    }
    if (rc == SQLITE_DONE)
      answer.body = {{"columns", std::move(columns)}, {"rows", std::move(rows)}, {"truncated", truncated}};
    else
      answer = failureAnswer(rc, sqlite3_errmsg(db));
  }
  sqlite3_finalize(s);
  end();
  return answer;
}

std::optional<hub::server::Analysis> Session::analysis(const Limits& limits, Answer* failure) {
  begin(limits);
  hub::server::Contention contention;
  std::string err;
  bool ok = hub::server::readContention(server_->db(), &contention, &err);
  if (!ok) *failure = failureAnswer(sqlite3_errcode(server_->db()), err);
  end();
  if (!ok) return std::nullopt;
  return hub::server::analyseContention(std::move(contention));
}

}  // namespace hub::web
