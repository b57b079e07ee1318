// The test view loaded from its library through cnt1entd and run through
// create, process and terminate; then its tables through SQL.
#include <cstring>

#include "support.h"

namespace platform_test {
namespace {

// The two PLEXA:GATEWAY rows are inserted in the opposite order to the one expected back, so the
// view's sorting shows. The ELSEWHERE row must not appear, as it belongs to no listed node.
const char* kMcfHub = R"(
INSERT INTO INODESTS VALUES ('PLEXA:SYSA:PLEXVIEW', 'PLEXA:GATEWAY', '1000000000000000000000000000000000000000000', 'Y');
INSERT INTO MCFSTRCT VALUES ('PLEXA:GATEWAY', 'PLEXA:SYSA:MVS', 'IXCSTR01', 'CF01', 0, 2);
INSERT INTO MCFSTRCT VALUES ('PLEXA:GATEWAY', 'PLEXA:SYSB:MVS', 'LOCK1', 'CF02', 3, 7);
INSERT INTO MCFSTRCT VALUES ('ELSEWHERE', 'PLEXC:SYSX:MVS', 'OTHER', 'CF09', 9, 9);
)";

// Setting viewsDir here keeps openServer from substituting the empty temporary folder.
std::unique_ptr<Server> openTestViewServer(const TempDir& dir, Options o = {}) {
  o.viewsDir = TESTVIEW_DIR;
  return openServer(dir, o, kMcfHub);
}

// Copies the bytes because offset may not be aligned for an int32_t; the caller must make sure
// that offset + 4 lies within the row.
int32_t intAt(const std::vector<unsigned char>& row, size_t offset) {
  int32_t v;
  std::memcpy(&v, row.data() + offset, 4);
  return v;
}

TEST(TestView, LoadsThroughCnt1entdAndEmitsTheAtRowsInOrder) {
  TempDir dir;
  auto server = openTestViewServer(dir);
  std::string err;
  const auto* d = server->deliverable("PLEXCFSV", &err);
  ASSERT_NE(d, nullptr) << err;
  EXPECT_EQ(d->version, "V130");
  QueryReport r = server->runQuery(*hub::server::findTable("MPLXCF"), {});
  ASSERT_FALSE(r.failed()) << r.error;
  EXPECT_EQ(r.createRc, 0);
  EXPECT_EQ(r.processRc, 62);
  // Two calls give the two rows, and the third ends with 62.
  EXPECT_EQ(r.processCalls, 3);
  EXPECT_TRUE(r.endOfDataRow);
  ASSERT_EQ(r.rows.size(), 2u);
  ASSERT_EQ(r.rows[0].size(), 104u);
  // Ordered by PRBLMUSERS descending, blank-padded fields, integers at 64 and 68.
  EXPECT_EQ(std::string(r.rows[0].begin(), r.rows[0].begin() + 40), "PLEXA   PLEXA:SYSB:MVS                  ");
  EXPECT_EQ(std::string(r.rows[0].begin() + 40, r.rows[0].begin() + 64), "LOCK1           CF02    ");
  EXPECT_EQ(intAt(r.rows[0], 64), 3);
  EXPECT_EQ(intAt(r.rows[0], 68), 7);
  EXPECT_EQ(std::string(r.rows[1].begin() + 40, r.rows[1].begin() + 48), "IXCSTR01");
  EXPECT_EQ(r.leakedPlans + r.leakedRequests + r.leakedCursors, 0);
}

// One server serves every mode, so a failed or cut-off query must leave it fit for the next. The
// low storage and call limits let BIG and LOOP hit them quickly.
TEST(TestView, MisbehavingViewsAreReported) {
  TempDir dir;
  Options o;
  o.storageLimit = 100000;
  o.callLimit = 20;
  std::ostringstream log;
  o.log = &log;
  auto server = openTestViewServer(dir, o);
  const auto& table = *hub::server::findTable("MPLXCF");
  // The test view takes its behaviour from the PLXNAME value, so the predicate serves as a switch,
  // not as a filter on hub rows.
  auto mode = [&](const char* m) { return server->runQuery(table, {{HOST_OP_EQ, "PLXNAME", m}}); };
  QueryReport leak = mode("LEAK");
  EXPECT_FALSE(leak.failed());
  EXPECT_EQ(leak.leakedPlans, 1);
  EXPECT_EQ(leak.leakedRequests, 1);
  EXPECT_EQ(leak.leakedCursors, 1);

  EXPECT_EQ(mode("FAIL").error, "MPLXCF: view PLEXCFSV returned 64");
  EXPECT_TRUE(mode("LOOP").callLimitHit);
  EXPECT_EQ(mode("BIG").error, "MPLXCF: view PLEXCFSV returned 64");
  // FAIL and BIG end with the same error text; only the logged storage status shows that the limit
  // was what stopped BIG.
  EXPECT_NE(log.str().find("GetViewStorage status 610"), std::string::npos);

  // After its drops the view drops the plan again through the stale handle.
  QueryReport stale = mode("STALE");
  // Stops here if the third row is absent, since the next check indexes it. That row carries the
  // status of the repeated drop in its integer at 64.
  ASSERT_EQ(stale.rows.size(), 3u);
  EXPECT_EQ(intAt(stale.rows[2], 64), HOST_ID_MISMATCH);
}

// The server opens without the library; its absence surfaces only when a query needs that view,
// which then never runs. libraryFileName supplies the expected name, so the check doesn't depend
// on a platform's library naming.
TEST(TestView, MissingLibraryIsNamed) {
  TempDir dir;
  auto server = openTestViewServer(dir);
  QueryReport r = server->runQuery(*hub::server::findTable("MPLXGRS"), {});
  EXPECT_FALSE(r.ran);
  EXPECT_NE(r.error.find("MPLXGRS: view library " + hub::server::libraryFileName("PLEXGRSV") + " is missing"),
            std::string::npos)
      << r.error;
}

}  // namespace
}  // namespace platform_test
