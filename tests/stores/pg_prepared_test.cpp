// pg_prepared_test.cpp - a PostgreSQL session keeps a bounded set of prepared
// statements: more distinct texts than the bound leave the server's own
// pg_prepared_statements at the bound, the least recently used text goes
// first, a text given up and asked again answers as before, and a statement
// that fails (in its PREPARE or its EXECUTE) leaves no statement behind.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "hub/host.h"
#include "hub/store/store.h"
#include "pg_support.h"

namespace {

using hub::server::Store;

constexpr int kLimit = 4;

struct Answer {
  int32_t status = HOST_OK;
  std::vector<std::string> rows;  // fields joined by '|'
  std::string error;
};

Answer run(Store& store, const std::string& sql, const std::string* node = nullptr) {
  Answer r;
  auto cursor = store.cursor(sql, &r.error);
  if (!cursor) {
    r.status = HOST_SQL_EXEC;
    return r;
  }
  r.status = cursor->start(node, &r.error);
  while (r.status == HOST_OK && cursor->step(&r.error) == hub::server::StoreCursor::Step::Row) {
    std::string row;
    for (int i = 0; i < cursor->columnCount(); ++i) {
      hub::server::HubValue v = cursor->column(i);
      row += (i ? "|" : "") +
             (v.type == hub::server::ValueType::Integer ? std::to_string(v.integer) : std::string(v.bytes));
    }
    r.rows.push_back(row);
  }
  return r;
}

// The statements the store's own session holds (this text among them).
int preparedCount(Store& store) {
  Answer r = run(store, "SELECT count(*) FROM pg_prepared_statements");
  EXPECT_EQ(r.status, HOST_OK) << r.error;
  return r.rows.size() == 1 ? std::stoi(r.rows[0]) : -1;
}

// How often the session's statement prepared from a text holding `word` ran
// (the count's own text spells the word apart); -1 when there is none.
// Every run plans generically (the store's setting), so the generic plans
// count the runs since the text was last prepared.
int runsOf(Store& store, const std::string& word) {
  Answer r = run(store, "SELECT generic_plans FROM pg_prepared_statements WHERE statement LIKE '%' || '" +
                            word.substr(0, 1) + "' || '" + word.substr(1) + "%'");
  EXPECT_EQ(r.status, HOST_OK) << r.error;
  EXPECT_LE(r.rows.size(), 1u);
  return r.rows.size() == 1 ? std::stoi(r.rows[0]) : -1;
}

// A text of its own for `i`, answering "i|node".
std::string text(int i) { return "SELECT " + std::to_string(i) + " AS n, $1::text AS node"; }

class PgPrepared : public ::testing::Test {
 protected:
  void SetUp() override {
    if (hub::pgtest::cluster().empty()) GTEST_SKIP() << "no PostgreSQL cluster (HUB_PG_A)";
    ASSERT_TRUE(db_.ok());
    hub::server::PgTimeouts t;
    t.preparedLimit = kLimit;
    t.poolSize = 1;  // every view query on the same session
    std::string err;
    store_ = hub::server::postgresStore(db_.conninfo(), t, &err);
    ASSERT_TRUE(store_) << err;
  }

  // Runs text(i) at `node` and checks its answer.
  void expectAnswer(int i, const std::string& node = "PLEXA:SYSA") {
    Answer r = run(*store_, text(i), &node);
    EXPECT_EQ(r.status, HOST_OK) << r.error;
    EXPECT_EQ(r.rows, std::vector<std::string>{std::to_string(i) + "|" + node}) << text(i);
  }

  hub::pgtest::Database db_;
  std::unique_ptr<Store> store_;
};

TEST_F(PgPrepared, MoreTextsThanTheBoundKeepTheServersSetAtTheBoundAndAnswerRight) {
  // Within view queries, and across them on the pooled session (the first
  // statement of a query begins its transaction in the same message).
  for (int query = 0; query < 3; ++query) {
    for (int i = 0; i < 3 * kLimit; ++i) expectAnswer(100 * query + i);
    EXPECT_EQ(preparedCount(*store_), kLimit) << "query " << query;
    store_->endQuery();
  }
  // A text given up long ago is prepared again, first in its query or not.
  expectAnswer(0);
  expectAnswer(1, "PLEXB:SYSB");
  store_->endQuery();
  expectAnswer(2);
  EXPECT_EQ(preparedCount(*store_), kLimit);
  store_->endQuery();
}

TEST_F(PgPrepared, TheLeastRecentlyUsedTextGoesFirst) {
  // A text used between every newcomer outlives them all, prepared once;
  // the newcomers before the last few are given up.
  const std::string hot = "SELECT 'hot' || 'text' AS hotmark";
  for (int i = 0; i < 3 * kLimit; ++i) {
    Answer r = run(*store_, hot);
    EXPECT_EQ(r.rows, std::vector<std::string>{"hottext"}) << r.error;
    expectAnswer(7000 + i);
    if (i % 2) store_->endQuery();
  }
  EXPECT_EQ(runsOf(*store_, "hotmark"), 3 * kLimit);
  EXPECT_EQ(runsOf(*store_, "7000 AS"), -1);
  EXPECT_EQ(preparedCount(*store_), kLimit);
  store_->endQuery();
}

TEST_F(PgPrepared, FailedStatementsLeaveNoStatementBehindAndTheNextOnesAnswer) {
  struct Case {
    const char* what;
    std::string sql;
  };
  const std::string node = "PLEXA:SYSA";
  for (int i = 0; i < 2 * kLimit; ++i) {
    const std::string n = std::to_string(i);
    const Case cases[] = {
        {"fails in its PREPARE", "SELECT " + n + " FROM no_such_table"},
        {"fails in its EXECUTE", "SELECT $1::int + " + n},  // the node is not a number
    };
    for (const Case& c : cases) {
      Answer r = run(*store_, c.sql, &node);
      EXPECT_EQ(r.status, HOST_SQL_EXEC) << c.what;
      EXPECT_NE(r.error.find(c.sql), std::string::npos) << c.what << ": " << r.error;
      // Still one transaction per query after the failure, and room made
      // for newcomers without a stale name in the way.
      expectAnswer(500 + i, node);
    }
    if (i % 2) store_->endQuery();
  }
  EXPECT_EQ(preparedCount(*store_), kLimit);
  store_->endQuery();
}

}  // namespace
