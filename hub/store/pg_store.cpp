// pg_store.cpp - the statements of a view query on a PostgreSQL database.
//
// Each statement's rows come whole with its run: the views keep several
// cursors of a request open at once on one connection, which libpq's
// row-at-a-time mode cannot serve.  The first statement of a view query
// begins a read-only REPEATABLE READ transaction: every statement of the
// query then reads the same snapshot, so collectors writing meanwhile are
// seen wholly or not at all.  Statement texts are prepared once per
// connection, the most recently used few hundred kept (pg_prepared.h).
#include <poll.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <future>
#include <map>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <utility>
#include <vector>

#include "hub/host.h"
#include "hub/store/pg_ahead.h"
#include "hub/store/pg_conn.h"
#include "hub/store/pg_hub.h"
#include "hub/store/pg_pool.h"

namespace hub::server {
namespace pg {

// Type identifiers of PostgreSQL's integers (pg_type.oid, fixed).
constexpr Oid kInt8 = 20, kInt2 = 21, kInt4 = 23;

bool checkConninfo(const std::string& conninfo, std::string* error) {
  if (!loadLibpq(error)) return false;
  char* err = nullptr;
  PQconninfoOption* opts = PQconninfoParse(conninfo.c_str(), &err);
  if (!opts) {
    // libpq's message may quote the text.
    std::string why = err ? err : "out of memory";
    PQfreemem(err);
    while (!why.empty() && why.back() == '\n') why.pop_back();
    // Once is enough: the callers name the string already.
    const std::string quoted = ": \"" + conninfo + "\"";
    if (size_t at = why.rfind(quoted); at != std::string::npos && at + quoted.size() == why.size()) why.erase(at);
    *error = "not a PostgreSQL connection string: " + maskedMessage(why, conninfo);
    return false;
  }
  bool password = false;
  for (PQconninfoOption* o = opts; o->keyword; ++o)
    if (std::string(o->keyword) == "password" && o->val && *o->val) password = true;
  PQconninfoFree(opts);
  if (password) {
    *error = "the connection string carries a password: give it in PGPASSWORD or ~/.pgpass instead";
    return false;
  }
  return true;
}

std::string message(PGconn* conn) {
  std::string m = conn ? PQerrorMessage(conn) : "out of memory";
  while (!m.empty() && (m.back() == '\n' || m.back() == ' ')) m.pop_back();
  // One line, as every message of the server: libpq's hints follow on
  // indented lines.
  std::string out;
  for (size_t i = 0; i < m.size(); ++i) {
    if (m[i] != '\n') {
      out.push_back(m[i]);
      continue;
    }
    while (i + 1 < m.size() && (m[i + 1] == '\t' || m[i + 1] == ' ')) ++i;
    out += " ";
  }
  return maskPasswords(out);
}

std::string unreachable(const std::string& shown, const std::string& why) {
  return "cannot reach the database " + shown + ": " + why;
}

std::string lost(const std::string& shown, const std::string& why) { return "lost the database " + shown + ": " + why; }

HubValue valueAt(const PGresult* r, int row, int column) {
  HubValue v;
  if (PQgetisnull(r, row, column)) return v;
  const char* text = PQgetvalue(r, row, column);
  Oid type = PQftype(r, column);
  if (type == kInt2 || type == kInt4 || type == kInt8) {
    v.type = ValueType::Integer;
    v.integer = std::strtoll(text, nullptr, 10);
    return v;
  }
  v.type = ValueType::Text;
  v.bytes = std::string_view(text, static_cast<size_t>(PQgetlength(r, row, column)));
  return v;
}

namespace {

std::once_flag environmentTaken;
std::string environmentPassword;  // PGPASSWORD as the process found it

// Seconds of silence before the first keepalive probe, between probes, and
// the probes lost before the connection counts as dead.
constexpr const char* kKeepaliveIdle = "10";
constexpr const char* kKeepaliveInterval = "5";
constexpr const char* kKeepaliveCount = "3";
// Past the statement timeout, how long the server's own cancel may take to
// come back before the client cancels.
constexpr auto kMargin = std::chrono::seconds(2);
// How long a cancel request, and the answer after it, may take.
constexpr auto kCancelWait = std::chrono::seconds(2);

}  // namespace

Conn connect(const std::string& conninfo, const PgTimeouts& timeouts, const PgAuth& auth, std::string* error) {
  if (!loadLibpq(error)) return nullptr;
  takeEnvironmentPassword();
  std::string connectTimeout = std::to_string(timeouts.connectSeconds);
  // A prepared statement is planned once, for any node: the server would
  // otherwise plan its first five runs afresh for the node each binds, and
  // most texts of a view query (a resource's) run no more often than that.
  // Every text orders its rows in full, so the plan never shows in them.
  std::string options = "-c statement_timeout=" + std::to_string(timeouts.statementMilliseconds) +
                        " -c standard_conforming_strings=on -c plan_cache_mode=force_generic_plan";
  // Unacknowledged data for longer than the statement may take means the
  // server's host is gone (a network split with the connection up).
  int64_t userTimeout = timeouts.statementMilliseconds > 0 ? timeouts.statementMilliseconds + 10000 : 60000;
  std::string tcpUserTimeout = std::to_string(userTimeout);
  const std::string password = auth.hub                 ? environmentPassword
                               : !auth.password.empty() ? auth.password
                                                        : routePassword(conninfo);
  // Later settings win: the connection string's own come last (only the
  // first dbname is read as a connection string).
  std::vector<const char*> keys = {"connect_timeout",           "options",          "client_encoding",
                                   "fallback_application_name", "keepalives",       "keepalives_idle",
                                   "keepalives_interval",       "keepalives_count", "tcp_user_timeout"};
  std::vector<const char*> values = {
      connectTimeout.c_str(), options.c_str(),       "UTF8", "hubsql", "1", kKeepaliveIdle, kKeepaliveInterval,
      kKeepaliveCount,        tcpUserTimeout.c_str()};
  if (!password.empty()) {
    keys.push_back("password");
    values.push_back(password.c_str());
  }
  // A route reads no password file itself (routePassword did): a path that
  // cannot be one, which libpq passes over without a word.
  if (!auth.hub) {
    keys.push_back("passfile");
    values.push_back("/dev/null/none");
  }
  keys.insert(keys.end(), {"dbname", nullptr});
  values.insert(values.end(), {conninfo.c_str(), nullptr});
  Conn c(PQconnectdbParams(keys.data(), values.data(), 1));
  if (!c || PQstatus(c.get()) != CONNECTION_OK) {
    *error = maskedMessage(message(c.get()), conninfo);
    return nullptr;
  }
  return c;
}

Clock::time_point deadlineFor(const PgTimeouts& timeouts, int statements) {
  if (timeouts.statementMilliseconds <= 0) return Clock::time_point::max();
  return Clock::now() + statements * std::chrono::milliseconds(timeouts.statementMilliseconds) + kMargin;
}

namespace {

// How long a wait for the server's answer watches the socket before it
// sleeps.  Most statements of a view query are answered within it, and an
// answer that finds its reader awake spares both processes a wake-up, which
// costs more than the statement itself (on a Unix socket a statement's time
// halves).  It outlasts a text's first run, which the server parses and
// plans (near 100 us on one machine; the merge view's texts are mostly new):
// a shorter watch missed those and slept after them.  The watch yields the
// processor between looks, so a server that shares it runs; on one
// processor there is none.
constexpr auto kWatch = std::chrono::microseconds(250);
// After an answer that outlasted the watch (a long statement, a slow
// network), this many of the thread's next waits sleep at once: a run of
// long statements keeps a processor busy a third of the watch's time only.
constexpr int kSleepAfterMiss = 2;
thread_local int sleepNext = 0;

// Threads watching at once: at most half the processors, so that the
// servers' processes (and those of a busy hubsql --serve) keep the rest.
std::atomic<int> watching{0};

// Whether `fd` became readable within kWatch.
bool answeredSoon(int fd) {
  static const int limit = static_cast<int>(std::thread::hardware_concurrency() / 2);
  if (sleepNext > 0) {
    --sleepNext;
    return false;
  }
  if (watching.fetch_add(1, std::memory_order_relaxed) >= limit) {
    watching.fetch_sub(1, std::memory_order_relaxed);
    return false;
  }
  pollfd p{fd, POLLIN, 0};
  const auto until = Clock::now() + kWatch;
  bool answered = false;
  do {
    answered = ::poll(&p, 1, 0) > 0;
    if (!answered) std::this_thread::yield();
  } while (!answered && Clock::now() < until);
  watching.fetch_sub(1, std::memory_order_relaxed);
  if (!answered) sleepNext = kSleepAfterMiss;
  return answered;
}

// Waits until the connection's socket can be read, or `deadline`; false
// when the deadline came first.
bool readable(PGconn* conn, Clock::time_point deadline) {
  pollfd p{PQsocket(conn), POLLIN, 0};
  if (answeredSoon(p.fd)) return true;
  for (;;) {
    int ms = -1;
    if (deadline != Clock::time_point::max()) {
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
      if (left <= 0) return false;
      ms = static_cast<int>(std::min<int64_t>(left + 1, INT32_MAX));
    }
    int n = ::poll(&p, 1, ms);
    if (n > 0) return true;
    if (n == 0) return false;
    if (errno != EINTR) return true;  // PQconsumeInput tells what is wrong
  }
}

// Asks the server to cancel the command running on `conn`.  A server that
// does not answer at all would hold the request (libpq's PQcancel has no
// bound): it runs on a thread of its own, waited for a while only.
bool cancel(PGconn* conn) {
  PGcancel* handle = PQgetCancel(conn);
  if (!handle) return false;
  auto done = std::make_shared<std::promise<bool>>();
  std::future<bool> sent = done->get_future();
  std::thread([handle, done] {
    char why[256];
    done->set_value(PQcancel(handle, why, sizeof why) == 1);
    PQfreeCancel(handle);
  }).detach();
  return sent.wait_for(kCancelWait) == std::future_status::ready && sent.get();
}

// A failed result: the server refused the statement, or failed as a whole
// (SQL states of classes 08 connection, 53 resources, 57 operator
// intervention such as a timeout or a shutdown, 58 system, XX internal).
Outcome outcomeOf(PGconn* conn, const PGresult* r) {
  if (PQstatus(conn) != CONNECTION_OK) return Outcome::Lost;
  const char* state = r ? PQresultErrorField(r, PG_DIAG_SQLSTATE) : nullptr;
  if (!state) return Outcome::Failed;
  std::string_view s(state);
  for (std::string_view cls : {"08", "53", "57", "58", "XX"})
    if (s.substr(0, 2) == cls) return Outcome::Lost;
  return Outcome::Failed;
}

}  // namespace

Outcome await(PGconn* conn, Clock::time_point deadline, ExecStatusType expect, Result* out, std::string* error,
              int* done, std::vector<Result>* each) {
  Result last, bad;
  bool cancelled = false;
  if (done) *done = 0;
  for (;;) {
    while (PQisBusy(conn)) {
      if (!readable(conn, deadline)) {
        if (cancelled || !cancel(conn)) {
          *error = "the database did not answer in time (the statement timeout and " + std::to_string(kMargin.count()) +
                   " s)" + (cancelled ? ", nor to a cancel" : "");
          return Outcome::Lost;
        }
        // The server answers the cancel by failing the command.
        cancelled = true;
        deadline = Clock::now() + kCancelWait;
        continue;
      }
      if (!PQconsumeInput(conn)) {
        *error = message(conn);
        return Outcome::Lost;
      }
    }
    PGresult* r = PQgetResult(conn);
    if (!r) break;
    ExecStatusType st = PQresultStatus(r);
    if (st == PGRES_COPY_IN || st == PGRES_COPY_OUT || st == PGRES_COPY_BOTH) {
      last.reset(r);  // the caller goes on with the copy
      break;
    }
    if (st != expect && st != PGRES_COMMAND_OK && st != PGRES_TUPLES_OK && !bad) {
      bad.reset(r);
    } else {
      if (done && !bad) ++*done;
      if (each && last && !bad) each->push_back(std::move(last));
      last.reset(r);
    }
  }
  if (each && last && !bad) {
    each->push_back(std::move(last));  // what each command gave is the caller's to read
    return Outcome::Ok;
  }
  if (bad || !last) {
    if (each && last) each->push_back(std::move(last));  // those before the failed one
    *error = message(conn);
    if (cancelled) *error = "the statement ran past its timeout and was cancelled: " + *error;
    return cancelled ? Outcome::Lost : outcomeOf(conn, bad.get());
  }
  if (PQresultStatus(last.get()) != expect && expect != PGRES_COMMAND_OK) {
    *error = "unexpected answer from the database";
    return Outcome::Failed;
  }
  if (out) *out = std::move(last);
  return Outcome::Ok;
}

Outcome exec(PGconn* conn, const std::string& sql, Clock::time_point deadline, std::string* error, Result* out,
             ExecStatusType expect, int* done, std::vector<Result>* each) {
  if (done) *done = 0;
  if (!PQsendQuery(conn, sql.c_str())) {
    *error = message(conn);
    return PQstatus(conn) == CONNECTION_OK ? Outcome::Failed : Outcome::Lost;
  }
  return await(conn, deadline, expect, out, error, done, each);
}

bool exec(PGconn* conn, const std::string& sql, std::string* error) {
  return exec(conn, sql, Clock::now() + kLoadWait, error) == Outcome::Ok;
}

Outcome copyIn(PGconn* conn, const std::string& data, Clock::time_point deadline, std::string* error) {
  // Without blocking: a server that stops reading would hold a blocking
  // write once the socket's buffer is full.
  PQsetnonblocking(conn, 1);
  auto writable = [&] {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    pollfd p{PQsocket(conn), POLLOUT | POLLIN, 0};
    return left > 0 && ::poll(&p, 1, static_cast<int>(std::min<int64_t>(left, INT32_MAX))) > 0 &&
           ((p.revents & POLLIN) == 0 || PQconsumeInput(conn));
  };
  // In pieces of at most 1 MB, each queued once there is room for it.
  constexpr size_t kPiece = 1 << 20;
  int rc = 1;
  for (size_t at = 0; rc >= 0 && at < data.size();) {
    const int n = static_cast<int>(std::min(kPiece, data.size() - at));
    rc = PQputCopyData(conn, data.data() + at, n);
    if (rc == 1)
      at += static_cast<size_t>(n);
    else if (rc == 0 && !writable())
      rc = -2;
  }
  while (rc >= 0 && (rc = PQputCopyEnd(conn, nullptr)) == 0)
    if (!writable()) rc = -2;
  while (rc >= 0 && (rc = PQflush(conn)) == 1)
    if (!writable()) rc = -2;
  PQsetnonblocking(conn, 0);
  if (rc < 0) {
    *error = rc == -2 ? "the database did not take the rows in time" : message(conn);
    return Outcome::Lost;
  }
  return await(conn, deadline, PGRES_COMMAND_OK, nullptr, error);
}

bool available() { return true; }

}  // namespace pg

void takeEnvironmentPassword() {
  std::call_once(pg::environmentTaken, [] {
    if (const char* p = std::getenv("PGPASSWORD")) pg::environmentPassword = p;
    ::unsetenv("PGPASSWORD");
  });
}

namespace {

class PgStore;

class PgCursor : public StoreCursor {
 public:
  PgCursor(PgStore& store, std::string sql) : store_(store), sql_(std::move(sql)) {}
  // A run asked ahead: its answer once the store has read it.
  PgCursor(PgStore& store, std::shared_ptr<pg::AheadAnswer> ahead) : store_(store), ahead_(std::move(ahead)) {}
  int32_t start(const std::string* atNode, std::string* error, const std::vector<dialect::BoundValue>* bound) override;
  int32_t startAhead(const std::string* atNode, std::string* error, const std::vector<dialect::BoundValue>* bound,
                     const std::vector<std::string>& ahead,
                     std::vector<std::unique_ptr<StoreCursor>>* answers) override;
  Step step(std::string* error) override {
    if (ahead_) settle();
    if (aheadFailed_) {
      *error = "a statement asked ahead failed";
      return Step::Failed;
    }
    if (!result_ || row_ + 1 >= rows_) return Step::Done;
    ++row_;
    return Step::Row;
  }
  int columnCount() const override {
    if (ahead_) settle();
    return result_ ? PQnfields(result_.get()) : 0;
  }
  HubValue column(int i) const override { return pg::valueAt(result_.get(), row_, i); }
  void stop() override {
    result_.reset();
    ahead_.reset();
    aheadFailed_ = false;
    rows_ = 0;
    row_ = -1;
  }

 private:
  // A run asked ahead takes its answer, read first if it is not yet.
  void settle() const;

  PgStore& store_;
  std::string sql_;
  mutable pg::Result result_;
  mutable int rows_ = 0;
  int row_ = -1;
  mutable std::shared_ptr<pg::AheadAnswer> ahead_;
  mutable bool aheadFailed_ = false;
};

class PgStore : public Store {
 public:
  PgStore(std::string conninfo, const PgTimeouts& timeouts, PgAuth auth)
      : conninfo_(std::move(conninfo)), shown_(shownConninfo(conninfo_)), timeouts_(timeouts), auth_(std::move(auth)) {}
  ~PgStore() override { endQuery(); }
  PgStore(const PgStore&) = delete;
  PgStore& operator=(const PgStore&) = delete;
  dialect::Target target() const override { return dialect::Target::PostgreSQL; }
  bool asksAhead() const override { return true; }
  bool overNetwork() const override { return overTcp_; }
  std::unique_ptr<StoreCursor> cursor(const std::string& sql, std::string*, bool) override {
    return std::make_unique<PgCursor>(*this, sql);
  }
  // The transaction ends, and the session goes back to the pool for the
  // next view query.
  void endQuery() override {
    finishPending();
    failure_.clear();
    if (!session_) return;
    if (inTransaction_) {
      inTransaction_ = false;
      // The COMMIT's answer is read when the session is next used: the
      // transaction only read, and the query need not wait a round trip.
      if (PQstatus(conn()) == CONNECTION_OK && PQsendQuery(conn(), "COMMIT"))
        session_->commitPending = true;
      else
        drop();
    }
    pg::Pool::process().giveBack(poolKey_, std::move(session_));
  }
  void clearIdle() override {}
  const std::string& name() const override { return shown_; }
  std::string failure() const override { return failure_; }

  // Runs `sql` with the node bound as $1 when given and the literals as $2,
  // ... when there are any; with `ahead`, at those nodes too, their answers
  // in `answers` as they come (pg_ahead.h).
  int32_t run(const std::string& sql, const std::string* atNode, const std::vector<dialect::BoundValue>* bound,
              pg::Result* out, std::string* error, const std::vector<std::string>* ahead = nullptr,
              std::vector<std::shared_ptr<pg::AheadAnswer>>* answers = nullptr) {
    finishPending();
    // One try per view query: a database that cannot be reached, or does
    // not answer, fails the query's further statements at once, not after
    // a timeout each.
    if (!failure_.empty()) {
      *error = failure_;
      return HOST_NODE_UNREACHABLE;
    }
    if (!session_) {
      std::string err;
      session_ =
          pg::Pool::process().lease(poolKey_, static_cast<size_t>(timeouts_.poolSize), pg::poolWait(timeouts_), &err);
      if (!session_) {
        failure_ = *error = pg::unreachable(shown_, err);
        return HOST_NODE_UNREACHABLE;
      }
      if (session_->commitPending) {
        session_->commitPending = false;
        std::string ignored;
        if (pg::await(conn(), pg::deadlineFor(timeouts_), PGRES_COMMAND_OK, nullptr, &ignored) != pg::Outcome::Ok)
          drop();  // opened afresh below
      }
    }
    if (inTransaction_ && conn() && PQstatus(conn()) == CONNECTION_OK) {
      pg::Outcome o = send(sql, atNode, bound, out, error, ahead, answers);
      if (o == pg::Outcome::Ok) return HOST_OK;
      out->reset();
      return failed(o, error);
    }
    // The query's first statement.  A connection kept from an earlier query
    // may have been closed by the server since (a restart, an idle timeout):
    // nothing of this query was read on it yet, so it is opened afresh once.
    for (bool kept = conn() && PQstatus(conn()) == CONNECTION_OK;; kept = false) {
      if (!kept) {
        drop();
        std::string err;
        session_->conn = pg::connect(conninfo_, timeouts_, auth_, &err);
        if (!conn()) {
          failure_ = *error = pg::unreachable(shown_, err);
          return HOST_NODE_UNREACHABLE;
        }
      }
      pg::Outcome o = send(sql, atNode, bound, out, error, ahead, answers);
      if (o == pg::Outcome::Ok) return HOST_OK;
      out->reset();
      if (!kept || o != pg::Outcome::Lost || PQstatus(conn()) == CONNECTION_OK) return failed(o, error);
    }
  }

 private:
  PGconn* conn() const { return session_ ? session_->conn.get() : nullptr; }

  // Runs `sql` in one round trip: a statement prepared on the connection
  // is executed; else one message prepares it and executes it, and the
  // query's first statement begins the transaction in that message too, as
  // the statements given up to make room for it are deallocated.
  pg::Outcome send(const std::string& sql, const std::string* atNode, const std::vector<dialect::BoundValue>* bound,
                   pg::Result* out, std::string* error, const std::vector<std::string>* ahead,
                   std::vector<std::shared_ptr<pg::AheadAnswer>>* answers) {
    PGconn* c = conn();
    pg::Session& s = *session_;
    const bool begin = !inTransaction_;
    const std::string* prepared = s.prepared.use(sql);
    error->clear();
    setParameters(atNode, bound);
    pg::Outcome o;
    if (!begin && prepared && !ahead) {
      o = PQsendQueryPrepared(c, prepared->c_str(), static_cast<int>(params_.size()), params_.data(), nullptr, nullptr,
                              0)
              ? pg::await(c, pg::deadlineFor(timeouts_), PGRES_TUPLES_OK, out, error)
              : pg::Outcome::Lost;
    } else {
      const bool fresh = !prepared;
      const std::string name = fresh ? s.prepared.freshName() : *prepared;
      // The commands before the EXECUTE: the transaction's begin, the
      // statements given up to make room for the new one, and its PREPARE,
      // its parameters declared when it has literals.
      std::vector<std::string> before;
      if (begin) before.emplace_back("BEGIN ISOLATION LEVEL REPEATABLE READ READ ONLY");
      if (fresh)
        for (const std::string& old : s.prepared.makeRoom(static_cast<size_t>(std::max(timeouts_.preparedLimit, 1))))
          before.push_back("DEALLOCATE " + old);
      const int beforePrepare = static_cast<int>(before.size());
      if (fresh) {
        std::string prepare = "PREPARE " + name;
        if (bound && !bound->empty()) {
          for (size_t i = 0; i < params_.size(); ++i)
            prepare += (i ? ", " : "(") + std::string(dialect::kPostgresParameterType);
          prepare += ")";
        }
        before.push_back(prepare + " AS " + sql);
      }
      int done = 0;
      if (ahead) {
        inTransaction_ = true;  // begun, or aborted and in need of a rollback
        const pg::AheadRun run{.before = std::move(before), .name = name, .params = &params_, .ahead = ahead};
        o = pg::runAhead(c, run, pg::deadlineFor(timeouts_), out, &done, error, &pending_);
        *answers = pending_.answers;
      } else {
        std::string text;
        for (const std::string& command : before) text += command + "; ";
        if (!pg::appendExecute(c, name, params_, &text, error))
          return PQstatus(c) == CONNECTION_OK ? pg::Outcome::Failed : pg::Outcome::Lost;
        inTransaction_ = true;  // begun, or aborted and in need of a rollback
        o = pg::exec(c, text, pg::deadlineFor(timeouts_), error, out, PGRES_TUPLES_OK, &done);
      }
      if (fresh) {
        // A statement that failed in its EXECUTE stays prepared; one whose
        // message failed before its PREPARE leaves the server's set unknown.
        if (done > beforePrepare)
          s.prepared.add(sql, name);
        else if (done < beforePrepare)
          deallocateAll_ = true;
        if (o == pg::Outcome::Failed) *error += " in " + sql;
      }
    }
    if (o == pg::Outcome::Lost && error->empty()) *error = pg::message(c);
    return o;
  }

  // The values of $1, $2, ... for libpq: the node, NULL without AT when
  // literals follow, the literals and the lists' arrays.  They point into
  // `atNode` and `bound`, which outlive the statement's run, or into
  // texts_.
  void setParameters(const std::string* atNode, const std::vector<dialect::BoundValue>* bound) {
    params_.clear();
    const bool literals = bound && !bound->empty();
    if (!atNode && !literals) return;
    params_.push_back(atNode ? atNode->c_str() : nullptr);
    if (!literals) return;
    auto number = [&](size_t i) {
      const dialect::BoundValue& b = (*bound)[i];
      return static_cast<size_t>(b.parameter > 0 ? b.parameter : static_cast<int>(i) + 2);
    };
    size_t count = 1;
    for (size_t i = 0; i < bound->size(); ++i) count = std::max(count, number(i));
    params_.resize(count, nullptr);
    texts_.resize(std::max(texts_.size(), count));  // not again below: params_ points into them
    for (size_t p = 1; p < count; ++p) texts_[p].clear();
    for (size_t i = 0; i < bound->size(); ++i) {
      const dialect::BoundValue& b = (*bound)[i];
      const size_t p = number(i) - 1;
      if (!b.element) {
        if (b.isText) {
          params_[p] = b.text.c_str();
        } else {
          texts_[p] = std::to_string(b.number);
          params_[p] = texts_[p].c_str();
        }
        continue;
      }
      // An array's text, as PostgreSQL reads it: characters quoted with
      // their quotes and backslashes escaped.
      std::string& a = texts_[p];
      a += a.empty() ? "{" : ",";
      if (!b.isText) {
        a += std::to_string(b.number);
        continue;
      }
      a += '"';
      for (char ch : b.text) {
        if (ch == '"' || ch == '\\') a += '\\';
        a += ch;
      }
      a += '"';
    }
    for (size_t i = 0; i < bound->size(); ++i) {
      const size_t p = number(i) - 1;
      if ((*bound)[i].element && !params_[p]) {
        texts_[p] += "}";
        params_[p] = texts_[p].c_str();
      }
    }
  }

  // Reads what the last statement's pipeline still has to answer (the runs
  // asked ahead) before the connection is used again.
 public:
  void finishPending() {
    if (pending_.answers.empty()) return;
    const int statements = static_cast<int>(pending_.answers.size());
    if (pg::finishAhead(conn(), pending_, pg::deadlineFor(timeouts_, statements))) return;
    // The view's answers stand; the rest of the query cannot go on.
    failure_ = pg::lost(shown_, pg::message(conn()));
    drop();
  }

 private:
  // The connection given up: what was prepared on it goes with it.
  void drop() {
    for (auto& a : pending_.answers) {
      a->result.reset();
      a->ready = true;
    }
    pending_.answers.clear();
    if (session_) {
      session_->conn.reset();
      session_->prepared.clear();
      session_->commitPending = false;
    }
    inTransaction_ = false;
    deallocateAll_ = false;
  }

  // A failed statement spoils the transaction: the next one begins another.
  // A lost connection, or one that did not answer in time, is given up, and
  // fails the rest of the view query.
  int32_t failed(pg::Outcome o, std::string* error) {
    if (o == pg::Outcome::Lost) {
      drop();
      failure_ = *error = pg::lost(shown_, *error);
      return HOST_NODE_UNREACHABLE;
    }
    if (inTransaction_) {
      const bool all = deallocateAll_;
      std::string ignored;
      pg::Outcome r =
          pg::exec(conn(), all ? "ROLLBACK; DEALLOCATE ALL" : "ROLLBACK", pg::deadlineFor(timeouts_), &ignored);
      if (r == pg::Outcome::Lost) {
        drop();
        failure_ = pg::lost(shown_, ignored);
      } else if (all && r == pg::Outcome::Ok) {
        session_->prepared.clear();
      } else if (all) {
        drop();  // opened afresh for the next statement
      }
    }
    inTransaction_ = false;
    deallocateAll_ = false;
    return HOST_SQL_EXEC;
  }

  std::string conninfo_;
  std::string shown_;  // conninfo_ as messages show it
  PgTimeouts timeouts_;
  PgAuth auth_;
  std::string poolKey_ = pg::poolKey(conninfo_, auth_);
  bool overTcp_ = pg::overTcp(conninfo_);
  std::unique_ptr<pg::Session> session_;  // leased for the view query's statements
  bool inTransaction_ = false;
  bool deallocateAll_ = false;       // what the connection has prepared is not known
  pg::AheadRest pending_;            // the runs asked ahead still to be read
  std::string failure_;              // why the database failed in this view query
  std::vector<const char*> params_;  // the statement's parameters (setParameters)
  std::vector<std::string> texts_;   // by parameter: an integer or an array as text
};

int32_t PgCursor::start(const std::string* atNode, std::string* error, const std::vector<dialect::BoundValue>* bound) {
  stop();
  int32_t status = store_.run(sql_, atNode, bound, &result_, error);
  if (status == HOST_OK) rows_ = PQntuples(result_.get());
  return status;
}

int32_t PgCursor::startAhead(const std::string* atNode, std::string* error,
                             const std::vector<dialect::BoundValue>* bound, const std::vector<std::string>& ahead,
                             std::vector<std::unique_ptr<StoreCursor>>* answers) {
  answers->clear();
  answers->resize(ahead.size());
  if (ahead.empty() || !atNode) return start(atNode, error, bound);
  stop();
  std::vector<std::shared_ptr<pg::AheadAnswer>> pending;
  int32_t status = store_.run(sql_, atNode, bound, &result_, error, &ahead, &pending);
  if (status != HOST_OK) return status;
  rows_ = PQntuples(result_.get());
  for (size_t i = 0; i < pending.size() && i < ahead.size(); ++i)
    (*answers)[i] = std::make_unique<PgCursor>(store_, std::move(pending[i]));
  return HOST_OK;
}

void PgCursor::settle() const {
  if (!ahead_->ready) store_.finishPending();
  result_ = std::move(ahead_->result);
  rows_ = result_ ? PQntuples(result_.get()) : 0;
  aheadFailed_ = !result_;
  ahead_.reset();
}

}  // namespace

std::unique_ptr<Store> postgresStore(const std::string& conninfo, const PgTimeouts& timeouts, std::string* error,
                                     PgAuth auth) {
  if (!pg::checkConninfo(conninfo, error)) return nullptr;
  return std::make_unique<PgStore>(conninfo, timeouts, std::move(auth));
}

namespace pg {

bool settings(const std::string& text, std::map<std::string, std::string>* out, std::string* password) {
  char* err = nullptr;
  PQconninfoOption* opts = PQconninfoParse(text.c_str(), &err);
  PQfreemem(err);
  if (!opts) return false;
  for (PQconninfoOption* o = opts; o->keyword; ++o) {
    if (!o->val || !*o->val) continue;
    if (std::string_view(o->keyword) == "password")
      *password = o->val;
    else
      (*out)[o->keyword] = o->val;
  }
  PQconninfoFree(opts);
  return true;
}

bool overTcp(const std::string& conninfo) {
  std::map<std::string, std::string> set;
  std::string ignored;
  if (!settings(conninfo, &set, &ignored)) return false;
  const auto value = [&](const char* keyword, const char* variable) -> std::string {
    if (auto it = set.find(keyword); it != set.end()) return it->second;
    const char* v = std::getenv(variable);
    return v ? v : "";
  };
  if (!value("hostaddr", "PGHOSTADDR").empty()) return true;
  // A list of hosts is tried in turn: any that is not a socket folder may be
  // the one reached.
  const std::string hosts = value("host", "PGHOST");
  for (size_t at = 0; at <= hosts.size();) {
    const size_t end = std::min(hosts.find(',', at), hosts.size());
    if (end > at && hosts[at] != '/' && hosts[at] != '@') return true;
    at = end + 1;
  }
  return false;
}

bool targetAllowed(const std::string& target, const std::vector<std::string>& allowed, std::string* password) {
  std::string ignored;
  if (!loadLibpq(&ignored)) return false;
  std::map<std::string, std::string> wanted;
  std::string ownPassword;
  if (!settings(target, &wanted, &ownPassword)) return false;
  for (const std::string& line : allowed) {
    if (isPostgresConninfo(line)) {
      std::map<std::string, std::string> listed;
      std::string listedPassword;
      if (settings(line, &listed, &listedPassword) && listed == wanted) {
        *password = listedPassword;
        return true;
      }
    } else if (wanted.count("host") && wanted["host"] == line && !wanted.count("hostaddr") &&
               !wanted.count("service")) {
      return true;
    }
  }
  return false;
}

}  // namespace pg
}  // namespace hub::server
