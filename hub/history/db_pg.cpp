// db_pg.cpp - a history in PostgreSQL, through the store layer's libpq
// connection (its password rules and timeouts).
#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <optional>

#include "db.h"
#include "hub/store/pg_conn.h"

namespace hub::history {
namespace {

namespace pg = hub::server::pg;

// `?N` as `$N`, and each bare `?` as the next number, outside quotes;
// `count` gets the highest number.
std::string numbered(const std::string& sql, int* count) {
  // "a = ? AND b = ?" becomes "a = $1 AND b = $2" with a count of 2; "?1, ?3, ?1" becomes "$1, $3,
  // $1" with a count of 3.
  std::string out;
  int next = 0;
  *count = 0;
  char quote = 0;
  for (size_t i = 0; i < sql.size(); ++i) {
    const char c = sql[i];
    if (quote) {
      // A doubled quote inside a literal closes it and at once opens it again, so a `?` after it
      // is still left alone.
      if (c == quote) quote = 0;
      out += c;
    } else if (c == '\'' || c == '"') {
      quote = c;
      out += c;
    } else if (c == '?') {
      size_t j = i + 1;
      while (j < sql.size() && std::isdigit(static_cast<unsigned char>(sql[j]))) ++j;
      const int n = j > i + 1 ? std::atoi(sql.substr(i + 1, j - i - 1).c_str()) : ++next;
      out += '$' + std::to_string(n);
      *count = std::max(*count, n);
      // Stops on the last digit, since the loop's own ++i moves past it.
      i = j - 1;
    } else {
      out += c;
    }
  }
  return out;
}

// Runs on the first step(), which brings the whole result to the client; later steps only move
// row_ through it. It borrows the connection and the Db's error string, so it must not outlive its
// PgDb.
class PgStatement final : public StatementImpl {
 public:
  PgStatement(PGconn* conn, std::string name, int params, std::string* lastError)
      : conn_(conn), name_(std::move(name)), count_(static_cast<size_t>(params)), lastError_(lastError) {
    // Every parameter starts as NULL, so one that is never bound is still sent.
    params_.resize(count_);
  }
  ~PgStatement() override {
    // A destructor has no way to report a failure, so this message is dropped.
    std::string err;
    pg::exec(conn_, "DEALLOCATE " + name_, &err);
  }
  void bind(int i, const Cell& v) override {
    if (static_cast<size_t>(i) > params_.size()) params_.resize(static_cast<size_t>(i));
    // Parameters count from 1, the vector from 0. Values are kept as text, the form step() sends
    // them in.
    auto& p = params_[static_cast<size_t>(i) - 1];
    if (const auto* n = std::get_if<int64_t>(&v))
      p = std::to_string(*n);
    else if (const auto* d = std::get_if<double>(&v))
      p = std::to_string(*d);
    else if (const auto* t = std::get_if<std::string>(&v))
      p = *t;
    else
      p.reset();
  }
  int step() override {
    // An empty result_ means not yet run; reset() empties it so that the next step() runs the
    // statement again with new bindings.
    if (!result_) {
      std::vector<const char*> values;
      for (const auto& p : params_) values.push_back(p ? p->c_str() : nullptr);
      // Bounded as the hub's loads are: a server that stops answering
      // fails the snapshot instead of holding the recorder.
      lastError_->clear();
      pg::Outcome o =
          PQsendQueryPrepared(conn_, name_.c_str(), static_cast<int>(values.size()), values.data(), nullptr, nullptr, 0)
              ? pg::await(conn_, pg::Clock::now() + pg::kLoadWait, PGRES_COMMAND_OK, &result_, lastError_)
              : pg::Outcome::Lost;
      if (o != pg::Outcome::Ok) {
        // When the send itself fails nothing has filled in a message, so the connection's is
        // taken.
        if (lastError_->empty()) *lastError_ = pg::message(conn_);
        // Drops a failed result, so that cell() and a later step() do not take it for rows.
        result_.reset();
        return SQLITE_ERROR;
      }
      row_ = -1;
    }
    // With two rows, row_ goes 0, 1, 2 and the answers are kRow, kRow, kDone. An UPDATE without
    // RETURNING has no tuples, so its first step answers kDone.
    return ++row_ < PQntuples(result_.get()) ? kRow : kDone;
  }
  void reset() override {
    result_.reset();
    params_.assign(count_, std::nullopt);  // unbound parameters are NULL, as in SQLite
  }
  Cell cell(int i) const override {
    if (PQgetisnull(result_.get(), row_, i)) return std::monostate{};
    const char* v = PQgetvalue(result_.get(), row_, i);
    // Results arrive as text, so the column's type decides which Cell to build, giving integers
    // and floats the same Cell types as SQLite.
    switch (PQftype(result_.get(), i)) {
      case 20:  // int8
      case 21:  // int2
      case 23:  // int4
        return static_cast<int64_t>(std::strtoll(v, nullptr, 10));
      case 700:  // float4
      case 701:  // float8
        return std::strtod(v, nullptr);
      // Other types stay text, numeric among them: a SUM over BIGINT lands here, and
      // Statement::integer() parses it.
      default:
        return std::string(v, static_cast<size_t>(PQgetlength(result_.get(), row_, i)));
    }
  }
  // The columns are known only from a result, so this is 0 until step() has run.
  int columns() const override { return result_ ? PQnfields(result_.get()) : 0; }

 private:
  PGconn* conn_;
  std::string name_;
  size_t count_;
  std::string* lastError_;
  std::vector<std::optional<std::string>> params_;
  pg::Result result_;
  int row_ = -1;
};

class PgDb final : public Db {
 public:
  explicit PgDb(pg::Conn conn) : conn_(std::move(conn)) {}
  Dialect dialect() const override { return Dialect::PostgreSQL; }
  bool exec(const std::string& sql, std::string* error) override {
    if (pg::exec(conn_.get(), sql, error)) return true;
    lastError_ = *error;
    return false;
  }
  Statement prepare(const std::string& sql, std::string* error) override {
    // The number only grows, so statements open side by side on this connection never share a
    // name.
    const std::string name = "history_" + std::to_string(++statements_);
    int params = 0;
    const std::string text = numbered(sql, &params);
    error->clear();
    // No parameter types are given, so the server infers each from its use in the statement.
    if ((PQsendPrepare(conn_.get(), name.c_str(), text.c_str(), 0, nullptr)
             ? pg::await(conn_.get(), pg::Clock::now() + pg::kLoadWait, PGRES_COMMAND_OK, nullptr, error)
             : pg::Outcome::Lost) != pg::Outcome::Ok) {
      if (error->empty()) *error = pg::message(conn_.get());
      lastError_ = *error;
      return {};
    }
    return Statement(std::make_unique<PgStatement>(conn_.get(), name, params, &lastError_));
  }
  // Holds the latest failure of exec(), prepare() or a statement's step(), which writes here
  // through its pointer.
  std::string message() const override { return lastError_; }

 private:
  pg::Conn conn_;
  std::string lastError_;
  int64_t statements_ = 0;
};

}  // namespace

std::unique_ptr<Db> openPostgres(const std::string& conninfo, std::string* error) {
  // A connection string that fails the check is refused before any connection is tried.
  if (!pg::checkConninfo(conninfo, error)) return nullptr;
  std::string err;
  pg::Conn c = pg::connect(conninfo, hub::server::PgTimeouts{.connectSeconds = 10, .statementMilliseconds = 0},
                           hub::server::PgAuth{}, &err);
  if (!c) {
    *error = "cannot connect to " + hub::server::shownConninfo(conninfo) + ": " + err;
    return nullptr;
  }
  // Quiet: CREATE ... IF NOT EXISTS and the like tell of what they leave alone.
  if (!pg::exec(c.get(), "SET client_min_messages = warning", error)) return nullptr;
  return std::make_unique<PgDb>(std::move(c));
}

}  // namespace hub::history
