// queries.cpp - statements of a request: limits, the read-only rule and the
// JSON of their rows.
#include "queries.h"

#include <cctype>

#include "hub/server/explain.h"
#include "script_hub.h"
#include "watchdog.h"

namespace hub::web {
namespace {

using nlohmann::json;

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

// Appends `text` as a JSON string; agents' data need not be UTF-8, and
// invalid bytes become U+FFFD.
void appendString(std::string_view text, std::string* out) { *out += jsonText(json(std::string(text))); }

// Appends one row as a JSON array; false, and `out` as it was, when it would
// pass `most` bytes.
bool appendRow(sqlite3_stmt* s, int columns, bool first, std::string* out, size_t most) {
  const size_t start = out->size();
  auto fail = [&] {
    out->resize(start);
    return false;
  };
  *out += first ? "[" : ",[";
  for (int i = 0; i < columns; ++i) {
    if (i) *out += ',';
    switch (sqlite3_column_type(s, i)) {
      case SQLITE_INTEGER:
        *out += std::to_string(sqlite3_column_int64(s, i));
        break;
      case SQLITE_FLOAT:
        *out += json(sqlite3_column_double(s, i)).dump();
        break;
      case SQLITE_NULL:
        *out += "null";
        break;
      case SQLITE_BLOB: {
        // Shown as hexadecimal, as JSON has no bytes.
        static const char* const digits = "0123456789abcdef";
        const size_t n = static_cast<size_t>(sqlite3_column_bytes(s, i));
        if (out->size() + 2 * n + 3 > most) return fail();
        const auto* p = static_cast<const unsigned char*>(sqlite3_column_blob(s, i));
        *out += '"';
        for (size_t k = 0; k < n; ++k) {
          *out += digits[p[k] >> 4];
          *out += digits[p[k] & 15];
        }
        *out += '"';
        break;
      }
      default: {
        const size_t n = static_cast<size_t>(sqlite3_column_bytes(s, i));
        if (out->size() + n > most) return fail();
        appendString({reinterpret_cast<const char*>(sqlite3_column_text(s, i)), n}, out);
      }
    }
    if (out->size() > most) return fail();
  }
  *out += ']';
  return out->size() <= most || fail();
}

std::string tooLongMessage() {
  return "the answer is longer than " + std::to_string(kAnswerBytes) + " bytes, the most this server sends";
}

}  // namespace

Answer errorAnswer(int status, const std::string& message) {
  return {status, {{"error", message}, {"status", status}}, {}, nullptr};
}

std::string jsonText(const json& value) { return value.dump(-1, ' ', false, json::error_handler_t::replace); }

std::shared_ptr<Session> Session::open(const HubConfig& config, Answer* failure) {
  std::string err;
  bool busy = false;
  std::shared_ptr<Session> session(new Session);
  if (isHubScript(config.hubFile)) {
    session->script_ = openScriptHub(config.hubFile, config.server, &err);
    if (session->script_) session->server_ = session->script_->server;
  } else {
    session->ownServer_ = hub::server::Server::openHub(config.hubFile, config.server, &err, &busy);
    session->server_ = session->ownServer_.get();
  }
  if (!session->server_) {
    *failure = errorAnswer(busy ? kBusy : kServerFault, err);
    return nullptr;
  }
  // No value of a statement may take more than this, whatever it computes.
  sqlite3_limit(session->server_->db(), SQLITE_LIMIT_LENGTH, kValueBytes);
  Session* self = session.get();
  session->server_->onQueryEnd = [self](const hub::server::QueryReport& r) {
    ++self->viewQueries_;
    for (const auto& n : r.notAsked) {
      bool known = false;
      for (const json& k : self->notAsked_) known = known || k["node"] == n.node;
      if (!known) self->notAsked_.push_back({{"node", n.node}, {"reason", n.reason}});
    }
    if (r.failed() && !self->failedQuery_) {
      self->failedQuery_ = r;
      self->failedQuery_->rows.clear();
    }
  };
  return session;
}

Session::~Session() {
  end();
  if (server_) server_->onQueryEnd = nullptr;
}

void Session::begin(const Limits& limits) {
  end();
  timedOut_ = false;
  failedQuery_.reset();
  watch_ = Watchdog::instance().arm(server_->db(), std::chrono::steady_clock::now() + limits.time, &timedOut_);
  viewQueries_ = 0;
  notAsked_ = json::array();
}

void Session::end() {
  if (watch_) Watchdog::instance().disarm(watch_);
  watch_ = 0;
}

Answer Session::failureAnswer(int rc, const std::string& sqliteMessage) const {
  // The clock first: a view stopped by the time limit fails too.
  if (timedOut_ || rc == SQLITE_INTERRUPT) return errorAnswer(kTimeLimit, "the statement ran past its time limit");
  if (rc == SQLITE_TOOBIG)
    return errorAnswer(kTooLarge, "a value is longer than " + std::to_string(kValueBytes) +
                                      " bytes, the most a statement may make here");
  // A writer held the hub's file locked: the same request may succeed later.
  if ((rc & 0xFF) == SQLITE_BUSY || (rc & 0xFF) == SQLITE_LOCKED || (failedQuery_ && failedQuery_->busy))
    return errorAnswer(
        kBusy, failedQuery_ ? hub::server::explainFailure(*failedQuery_, server_->options().advice) : sqliteMessage);
  if (failedQuery_)
    return errorAnswer(kViewFailed, hub::server::explainFailure(*failedQuery_, server_->options().advice));
  return errorAnswer(rc == SQLITE_NOMEM ? kServerFault : kBadRequest, sqliteMessage);
}

sqlite3_stmt* Session::prepare(const std::string& sql, bool userSql, Answer* refusal) {
  sqlite3* db = server_->db();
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
  if (rc != SQLITE_OK) {
    *refusal = rc == SQLITE_AUTH
                   ? errorAnswer(kBadRequest, std::string("only SELECT is allowed: ") + sqlite3_errmsg(db))
                   : failureAnswer(rc, sqlite3_errmsg(db));
  } else if (!s) {
    *refusal = errorAnswer(kBadRequest, "no statement");
  } else if (userSql && (!onlyBlanksAndSemicolons(tail) || !sqlite3_stmt_readonly(s))) {
    *refusal =
        errorAnswer(kBadRequest, !sqlite3_stmt_readonly(s) ? "only SELECT is allowed" : "one statement at a time");
  } else {
    return s;
  }
  sqlite3_finalize(s);
  return nullptr;
}

Answer Session::firstRows(sqlite3_stmt* s, const Limits& limits) {
  std::shared_ptr<RowStream> rows(new RowStream);
  rows->session_ = shared_from_this();
  rows->stmt_ = s;
  rows->limits_ = limits;
  Answer answer;
  answer.text = "{\"columns\":[";
  for (int i = 0, n = sqlite3_column_count(s); i < n; ++i) {
    if (i) answer.text += ',';
    appendString(sqlite3_column_name(s, i), &answer.text);
  }
  answer.text += "],\"rows\":[";
  rows->bytes_ = answer.text.size();
  // The status is known once the rows end within the first part; a longer
  // answer goes on as it is sent.
  switch (rows->produce(&answer.text, limits.streamed ? kPrefetchBytes : kAnswerBytes + 1)) {
    case RowStream::Result::Open:
      answer.rest = std::move(rows);
      break;
    case RowStream::Result::Closed:
      break;
    case RowStream::Result::Full:
      answer = errorAnswer(kTooLarge, tooLongMessage());
      break;
    case RowStream::Result::Failed:
      answer = failureAnswer(rows->rc_, rows->message_);
      break;
  }
  if (answer.text.empty() && viewQueries_) answer.body["notAsked"] = notAsked_;
  return answer;  // the rows' end finalizes the statement
}

Answer Session::select(const std::string& sql, const std::vector<std::string>& params, const Limits& limits,
                       bool userSql) {
  begin(limits);
  Answer refusal;
  sqlite3_stmt* s = prepare(sql, userSql, &refusal);
  if (!s) {
    end();
    if (viewQueries_) refusal.body["notAsked"] = notAsked_;
    return refusal;
  }
  for (size_t i = 0; i < params.size(); ++i)
    sqlite3_bind_text(s, static_cast<int>(i) + 1, params[i].data(), static_cast<int>(params[i].size()),
                      SQLITE_TRANSIENT);
  return firstRows(s, limits);
}

// Rows left out for nodes that could not be asked are no "no data": an
// answer whose statement ran views names them (as a member of its object).
std::string Session::notAskedMember() const {
  return viewQueries_ ? ",\"notAsked\":" + jsonText(notAsked_) : std::string();
}

RowStream::~RowStream() {
  sqlite3_finalize(stmt_);
  session_->end();
}

RowStream::Result RowStream::produce(std::string* out, size_t until) {
  const size_t start = out->size();
  const int columns = sqlite3_column_count(stmt_);
  auto close = [&](bool truncated) {
    *out += truncated ? "],\"truncated\":true" : "],\"truncated\":false";
    *out += session_->notAskedMember() + "}";
    done_ = true;
    return Result::Closed;
  };
  Result result = Result::Open;
  while (result == Result::Open && out->size() < until) {
    const int rc = sqlite3_step(stmt_);
    if (rc == SQLITE_DONE || (rc == SQLITE_ROW && rows_ >= limits_.rows)) {
      result = close(rc == SQLITE_ROW);
    } else if (rc != SQLITE_ROW) {
      rc_ = rc;
      message_ = sqlite3_errmsg(sqlite3_db_handle(stmt_));
      result = Result::Failed;
    } else if (!appendRow(stmt_, columns, rows_ == 0, out,
                          out->size() + (kAnswerBytes - std::min(kAnswerBytes, bytes_ + out->size() - start)))) {
      result = Result::Full;
    } else {
      ++rows_;
    }
  }
  bytes_ += out->size() - start;
  return result;
}

bool RowStream::next(std::string* out) {
  if (done_) return false;
  constexpr size_t kChunkBytes = 64u << 10;
  Result r = produce(out, out->size() + kChunkBytes);
  if (r == Result::Open) return true;
  if (r == Result::Closed) return false;
  // Cut short after the answer began: said at its end, as a short answer says it.
  Answer failure =
      r == Result::Full ? errorAnswer(kTooLarge, tooLongMessage()) : session_->failureAnswer(rc_, message_);
  *out += "],\"truncated\":true,\"error\":" + jsonText(failure.body["error"]) +
          ",\"status\":" + std::to_string(failure.status) + session_->notAskedMember() + "}";
  done_ = true;
  return false;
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
