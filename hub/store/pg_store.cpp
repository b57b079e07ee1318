// pg_store.cpp - the statements of a view query on a PostgreSQL database.
//
// Each statement's rows come whole with its run: the views keep several
// cursors of a request open at once on one connection, which libpq's
// row-at-a-time mode cannot serve.  The first statement of a view query
// begins a read-only REPEATABLE READ transaction: every statement of the
// query then reads the same snapshot, so collectors writing meanwhile are
// seen wholly or not at all.  Statement texts are prepared once per
// connection.
#include <cstdlib>
#include <unordered_map>
#include <utility>

#include "hub/host.h"
#include "hub/store/pg_conn.h"
#include "hub/store/pg_hub.h"

namespace hub::server {
namespace pg {

// Type identifiers of PostgreSQL's integers (pg_type.oid, fixed).
constexpr Oid kInt8 = 20, kInt2 = 21, kInt4 = 23;

bool checkConninfo(const std::string& conninfo, std::string* error) {
  if (!loadLibpq(error)) return false;
  char* err = nullptr;
  PQconninfoOption* opts = PQconninfoParse(conninfo.c_str(), &err);
  if (!opts) {
    *error = "not a PostgreSQL connection string: " + std::string(err ? err : "out of memory");
    PQfreemem(err);
    if (!error->empty() && error->back() == '\n') error->pop_back();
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
  return out;
}

Conn connect(const std::string& conninfo, const PgTimeouts& timeouts, std::string* error) {
  if (!loadLibpq(error)) return nullptr;
  std::string connectTimeout = std::to_string(timeouts.connectSeconds);
  std::string options =
      "-c statement_timeout=" + std::to_string(timeouts.statementMilliseconds) + " -c standard_conforming_strings=on";
  // Later settings win: the connection string's own come last.
  const char* keys[] = {"connect_timeout",           "options", "client_encoding",
                        "fallback_application_name", "dbname",  nullptr};
  const char* values[] = {connectTimeout.c_str(), options.c_str(), "UTF8", "hubsql", conninfo.c_str(), nullptr};
  Conn c(PQconnectdbParams(keys, values, 1));
  if (!c || PQstatus(c.get()) != CONNECTION_OK) {
    *error = message(c.get());
    return nullptr;
  }
  return c;
}

bool exec(PGconn* conn, const std::string& sql, std::string* error) {
  Result r(PQexec(conn, sql.c_str()));
  ExecStatusType st = r ? PQresultStatus(r.get()) : PGRES_FATAL_ERROR;
  if (st == PGRES_COMMAND_OK || st == PGRES_TUPLES_OK) return true;
  *error = message(conn);
  return false;
}

bool available() { return true; }

}  // namespace pg

namespace {

class PgStore;

class PgCursor : public StoreCursor {
 public:
  PgCursor(PgStore& store, std::string sql) : store_(store), sql_(std::move(sql)) {}
  int32_t start(const std::string* atNode, std::string* error, const std::vector<dialect::BoundValue>* bound) override;
  Step step(std::string*) override {
    if (!result_ || row_ + 1 >= rows_) return Step::Done;
    ++row_;
    return Step::Row;
  }
  int columnCount() const override { return result_ ? PQnfields(result_.get()) : 0; }
  HubValue column(int i) const override {
    HubValue v;
    PGresult* r = result_.get();
    if (PQgetisnull(r, row_, i)) return v;
    const char* text = PQgetvalue(r, row_, i);
    Oid type = PQftype(r, i);
    if (type == pg::kInt2 || type == pg::kInt4 || type == pg::kInt8) {
      v.type = ValueType::Integer;
      v.integer = std::strtoll(text, nullptr, 10);
      return v;
    }
    v.type = ValueType::Text;
    v.bytes = std::string_view(text, static_cast<size_t>(PQgetlength(r, row_, i)));
    return v;
  }
  void stop() override {
    result_.reset();
    rows_ = 0;
    row_ = -1;
  }

 private:
  PgStore& store_;
  std::string sql_;
  pg::Result result_;
  int rows_ = 0;
  int row_ = -1;
};

class PgStore : public Store {
 public:
  PgStore(std::string conninfo, const PgTimeouts& timeouts) : conninfo_(std::move(conninfo)), timeouts_(timeouts) {}
  ~PgStore() override { endQuery(); }
  dialect::Target target() const override { return dialect::Target::PostgreSQL; }
  std::unique_ptr<StoreCursor> cursor(const std::string& sql, std::string*, bool) override {
    return std::make_unique<PgCursor>(*this, sql);
  }
  void endQuery() override {
    unreachable_.clear();
    if (!inTransaction_) return;
    inTransaction_ = false;
    std::string ignored;
    if (PQstatus(conn_.get()) == CONNECTION_OK) pg::exec(conn_.get(), "COMMIT", &ignored);
  }
  void clearIdle() override {}
  const std::string& name() const override { return conninfo_; }

  // Runs `sql` with the node bound as $1 when given.
  int32_t run(const std::string& sql, const std::string* atNode, pg::Result* out, std::string* error) {
    // One try per view query: a database that cannot be reached fails the
    // query's further statements at once, not after a timeout each.
    if (!unreachable_.empty()) {
      *error = unreachable_;
      return HOST_NODE_UNREACHABLE;
    }
    if (!conn_ || PQstatus(conn_.get()) != CONNECTION_OK) {
      conn_.reset();
      prepared_.clear();
      inTransaction_ = false;
      std::string err;
      conn_ = pg::connect(conninfo_, timeouts_, &err);
      if (!conn_) {
        unreachable_ = *error = "cannot reach the database " + conninfo_ + ": " + err;
        return HOST_NODE_UNREACHABLE;
      }
    }
    PGconn* c = conn_.get();
    if (!inTransaction_) {
      if (!pg::exec(c, "BEGIN ISOLATION LEVEL REPEATABLE READ READ ONLY", error)) return failed(error);
      inTransaction_ = true;
    }
    auto it = prepared_.find(sql);
    if (it == prepared_.end()) {
      std::string name = "hub" + std::to_string(prepared_.size() + 1);
      pg::Result p(PQprepare(c, name.c_str(), sql.c_str(), 0, nullptr));
      if (!p || PQresultStatus(p.get()) != PGRES_COMMAND_OK) {
        *error = pg::message(c) + " in " + sql;
        return failed(error);
      }
      it = prepared_.emplace(sql, name).first;
    }
    const char* params[] = {atNode ? atNode->c_str() : nullptr};
    out->reset(PQexecPrepared(c, it->second.c_str(), atNode ? 1 : 0, params, nullptr, nullptr, 0));
    if (!*out || PQresultStatus(out->get()) != PGRES_TUPLES_OK) {
      *error = pg::message(c);
      out->reset();
      return failed(error);
    }
    return HOST_OK;
  }

 private:
  // A failed statement spoils the transaction: the next one begins another.
  int32_t failed(std::string* error) {
    std::string ignored;
    if (inTransaction_ && PQstatus(conn_.get()) == CONNECTION_OK) pg::exec(conn_.get(), "ROLLBACK", &ignored);
    inTransaction_ = false;
    if (PQstatus(conn_.get()) != CONNECTION_OK) {
      *error = "lost the database " + conninfo_ + ": " + *error;
      return HOST_NODE_UNREACHABLE;
    }
    return HOST_SQL_EXEC;
  }

  std::string conninfo_;
  PgTimeouts timeouts_;
  pg::Conn conn_;
  bool inTransaction_ = false;
  std::string unreachable_;                                // why the connection failed in this view query
  std::unordered_map<std::string, std::string> prepared_;  // text -> statement name on conn_
};

int32_t PgCursor::start(const std::string* atNode, std::string* error, const std::vector<dialect::BoundValue>* bound) {
  stop();
  // A PostgreSQL translation writes its literals into its text; values to
  // bind mean a translation for another store, which must not run here.
  if (bound && !bound->empty()) {
    *error = "a statement with bound values cannot run on PostgreSQL: " + sql_;
    return HOST_SQL_EXEC;
  }
  int32_t status = store_.run(sql_, atNode, &result_, error);
  if (status == HOST_OK) rows_ = PQntuples(result_.get());
  return status;
}

}  // namespace

std::string shownConninfo(const std::string& conninfo) {
  std::string ignored;
  return pg::checkConninfo(conninfo, &ignored) || ignored.find("password") == std::string::npos
             ? conninfo
             : "the PostgreSQL connection string";
}

std::unique_ptr<Store> postgresStore(const std::string& conninfo, const PgTimeouts& timeouts, std::string* error) {
  if (!pg::checkConninfo(conninfo, error)) return nullptr;
  return std::make_unique<PgStore>(conninfo, timeouts);
}

}  // namespace hub::server
