// pg_open.cpp - what opening a PostgreSQL hub reads, in one round trip.
//
// The schema check's catalog query, the routes and the transaction they
// read in go as one message of several queries: over a network each round
// trip saved is the network's delay, and on one machine the check was three
// (the query, the wait for its COMMIT, the routes).  The statements run once
// per opening, so they are not prepared.
#include <utility>

#include "hub/host.h"
#include "hub/store/conninfo.h"
#include "hub/store/pg_conn.h"
#include "hub/store/pg_hub.h"
#include "hub/store/pg_pool.h"

namespace hub::server::pg {
namespace {

// The rows of an answer already read.
class AnsweredCursor : public StoreCursor {
 public:
  explicit AnsweredCursor(Result result) : result_(std::move(result)) {}
  int32_t start(const std::string*, std::string*, const std::vector<dialect::BoundValue>*) override {
    row_ = -1;
    return HOST_OK;
  }
  Step step(std::string*) override { return ++row_ < PQntuples(result_.get()) ? Step::Row : Step::Done; }
  int columnCount() const override { return PQnfields(result_.get()); }
  HubValue column(int i) const override { return valueAt(result_.get(), row_, i); }
  void stop() override {}

 private:
  Result result_;
  int row_ = -1;
};

}  // namespace

bool readHub(const std::string& conninfo, const PgTimeouts& timeouts, HubAnswers* out, std::string* error) {
  const std::string shown = shownConninfo(conninfo);
  const PgAuth auth;  // the hub's own
  const std::string key = poolKey(conninfo, auth);
  std::string err;
  std::unique_ptr<Session> s =
      Pool::process().lease(key, static_cast<size_t>(timeouts.poolSize), poolWait(timeouts), &err);
  if (!s) {
    *error = unreachable(shown, err);
    return false;
  }
  auto drop = [&] {
    s->conn.reset();
    s->prepared.clear();
    s->commitPending = false;
  };
  if (s->commitPending) {
    s->commitPending = false;
    if (await(s->conn.get(), deadlineFor(timeouts), PGRES_COMMAND_OK, nullptr, &err) != Outcome::Ok) drop();
  }
  const std::string text = std::string("BEGIN ISOLATION LEVEL REPEATABLE READ READ ONLY; ") + kColumnsQuery + "; " +
                           kRoutesQuery + "; COMMIT";
  std::vector<Result> each;
  Outcome o = Outcome::Lost;
  // A connection kept from an earlier opening may have been closed by the
  // server since: it is opened afresh once, as for a view query.
  for (bool kept = s->conn && PQstatus(s->conn.get()) == CONNECTION_OK;; kept = false) {
    if (!kept) {
      drop();
      s->conn = connect(conninfo, timeouts, auth, &err);
      if (!s->conn) {
        Pool::process().giveBack(key, std::move(s));
        *error = unreachable(shown, err);
        return false;
      }
    }
    each.clear();
    o = exec(s->conn.get(), text, deadlineFor(timeouts), &err, nullptr, PGRES_COMMAND_OK, nullptr, &each);
    if (!kept || o != Outcome::Lost || PQstatus(s->conn.get()) == CONNECTION_OK) break;
  }
  // A statement that failed left the transaction to be rolled back.
  if (o == Outcome::Failed) {
    std::string ignored;
    o = exec(s->conn.get(), "ROLLBACK", deadlineFor(timeouts), &ignored) == Outcome::Ok ? Outcome::Failed
                                                                                        : Outcome::Lost;
  }
  if (o == Outcome::Lost) drop();
  Pool::process().giveBack(key, std::move(s));
  if (o == Outcome::Lost) {
    *error = lost(shown, err);
    return false;
  }
  // BEGIN's, then the columns' and the routes' (those that ran).
  if (each.size() > 1) out->columns = std::make_unique<AnsweredCursor>(std::move(each[1]));
  if (each.size() > 2) out->routes = std::make_unique<AnsweredCursor>(std::move(each[2]));
  return true;
}

}  // namespace hub::server::pg
