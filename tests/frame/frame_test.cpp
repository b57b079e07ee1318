// frame_test.cpp - the view frame against the scripted host: create and
// terminate, the statement slots and createReq, the fetch pattern and the
// node row, row dumps, sprintx, node quoting and the trace flags.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "fake_host.h"
#include "frame/deliverable.h"

using fake::Svc;

// ---- the test deliverable ----------------------------------------------------

struct TestWorkArea {
  // Create stores "strWorkA" here, which fills all eight bytes and leaves no room for a
  // terminator, so compare it with memcmp and not as a C string.
  char eyeCatcher[8];
  // Two 32-byte fields back to back, the node at 0 and the thrunode at 32. A 32-character name
  // fills its field completely, so neither half can be relied on to end in a zero.
  char inodeRow[64];
  char chars[10];
  int32_t i32;
  int16_t i16;
  uint16_t u16;
  int8_t i8;
  SqlSlot SQLtbl[SQL_SLOT_COUNT];
  HostHandle pathHdl;
  // Reads 1 once slots 0 and 1 are both placed, so it follows the slot index and is not the number
  // of statements.
  int32_t sqlCount;
  char *sqlPtr;
  // Statement texts lie here one behind the other, each with its terminator. "SELECT NODES;" has
  // 13 characters, so the text of the second slot starts at offset 14.
  char sqlText[SQL_TEXT_SIZE];
  int16_t callState;
  HostParmList *parmList;
  char parmText[21];
};

// Each line pairs a format with the kind, offset and width of its field in the work area. The
// offsets must follow TestWorkArea, and the second one adds 32 because both names share one array.
static const DumpLine inodeLines[] = {
    {"    node       = %s", DUMP_CHARS, offsetof(TestWorkArea, inodeRow), 32},
    {"    thrunode   = %s", DUMP_CHARS, offsetof(TestWorkArea, inodeRow) + 32, 32},
};
static const DumpLine rowLines[] = {
    {"    chars = %s", DUMP_CHARS, offsetof(TestWorkArea, chars), 10},
    {"    i32 = %d", DUMP_INT32, offsetof(TestWorkArea, i32), 4},
    {"    i16 = %d", DUMP_INT16, offsetof(TestWorkArea, i16), 2},
    {"    u16 = %d", DUMP_UINT16, offsetof(TestWorkArea, u16), 2},
    {"    i8 = 0x%X", DUMP_INT8, offsetof(TestWorkArea, i8), 1},
};
// The last number is the count of lines in the array beside it and is kept by hand: adding a line
// to rowLines means raising the 5 as well.
static const DumpTable dumpTables[] = {{"INODESTS", inodeLines, 2}, {"ROWX", rowLines, 5}};

// The extern is needed because a const at namespace scope otherwise has internal linkage and could
// not be reached from other object files. The closing 2 is the number of entries in dumpTables.
extern "C" const FrameProfile g_frameProfile = {
    "FRAMETST", FRAME_LAYOUT_OF(TestWorkArea), 0, false, &frameStandardTexts, dumpTables, 2};

// VIEW_PROTOCOL brings in the trc_ that is passed on, and leaving through TRC_RETURN is what
// writes the "EXIT rc=" line CreateFailures looks for. A plain return would skip that line.
static int32_t HUB_CALL tstcss(uint32_t id, HostObject *req) {
  VIEW_PROTOCOL("tstcss");
  TRC_RETURN(frameCreate(&trc_, id, req));
}
// Reports end of data at once; the tests call createReq and fetchInodeRow directly instead of
// going through this entry.
static int32_t HUB_CALL tstcpr(uint32_t, HostObject *) {
  VIEW_PROTOCOL("tstcpr");
  TRC_RETURN(VIEW_END_OF_DATA);
}
static int32_t HUB_CALL tstcts(uint32_t id, HostObject *req) {
  VIEW_PROTOCOL("tstcts");
  TRC_RETURN(frameTerminate(&trc_, id, req));
}
// The order of the functions matters: create, process, terminate. RegistrationMountsTheViewVector
// compares each with its place in the vector.
FRAME_DELIVERABLE("FRAMETST", tstcss, tstcpr, tstcts)

// ---- fixture -----------------------------------------------------------------

class FrameTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // One file per test: CTest runs the tests of this program side by side.
    tracePath_ = ::testing::TempDir() + "frame_test_" +
                 ::testing::UnitTest::GetInstance()->current_test_info()->name() + "_" +
                 std::to_string(static_cast<long>(getpid())) + ".txt";
    // Lines left under the same name by an earlier run must not be found by traced().
    std::remove(tracePath_.c_str());
    ASSERT_EQ(trc_set_output(tracePath_.c_str()), 0);
    trace("FRAMETST=flow,detail,error");
  }
  void TearDown() override {
    // The output is detached first, so that the trace no longer uses the file when it is removed.
    trc_set_output(nullptr);
    std::remove(tracePath_.c_str());
  }
  void trace(const char *setting) { ASSERT_EQ(trc_configure(setting), 0); }
  // Trace lines so far, without their line numbers.
  std::vector<std::string> lines() {
    // The file is opened afresh below, so lines still buffered in the trace would be missing
    // without the flush.
    trc_flush();
    std::ifstream in(tracePath_, std::ios::binary);
    std::vector<std::string> out;
    std::string line;
    // Cuts a colon and digits from the end of the second word only: "FRAMETST createReq:12 ENTRY"
    // becomes "FRAMETST createReq ENTRY". Expected texts then survive edits that move the traced
    // statements.
    static const std::regex lineNo(R"(^(\S+ \S+):\d+( |$))");
    while (std::getline(in, line)) out.push_back(std::regex_replace(line, lineNo, "$1$2"));
    return out;
  }
  // Rereads the whole file and compares complete lines, so a line written at any time since SetUp
  // counts. Tests that need the latest lines take the tail of lines() instead.
  bool traced(const std::string &line) {
    for (const auto &l : lines())
      if (l == line) return true;
    return false;
  }
  int32_t create() { return tstcss(host.requestId(), host.request()); }
  int32_t terminate() { return tstcts(host.requestId(), host.request()); }
  // The pointer comes from the parameter list at each call, so create() must have succeeded before
  // a test uses it.
  TestWorkArea *wa() { return static_cast<TestWorkArea *>(host.parmList.workArea); }
  // Both slots placed: the node statement, then a second statement behind it.
  static void placeTwo(void *workA) {
    framePlaceNodeStatement(workA, "SELECT NODES;");
    SqlSlot *s = framePlaceStatement(workA, "SECOND", 1);
    // The slot comes back with its text pointer already set, and the caller copies the statement
    // there, here 15 bytes with the terminator. This is why the node statement has to be placed
    // first: its length decides where this text begins.
    std::strcpy(s->text, "SELECT SECOND;");
  }

  fake::Host host;
  std::string tracePath_;
};

// ---- create and terminate ----------------------------------------------------

TEST_F(FrameTest, CreateZeroesTheWorkAreaAndKeepsOnlyTheFrameFields) {
  ASSERT_EQ(create(), VIEW_OK);
  ASSERT_EQ(host.workAreaStorage.size(), sizeof(TestWorkArea));
  EXPECT_EQ(host.calls(Svc::SetWorkArea), 1);
  TestWorkArea copy;
  // The checks work on a copy, so the fields that create fills can be blanked before the byte scan
  // without damaging the live work area.
  std::memcpy(&copy, wa(), sizeof copy);
  EXPECT_EQ(std::memcmp(copy.eyeCatcher, "strWorkA", 8), 0);
  EXPECT_EQ(copy.parmList, &host.parmList);
  EXPECT_STREQ(copy.parmText, "FRAMETST.PARMLIST");
  EXPECT_NE(copy.pathHdl.obj, nullptr);
  EXPECT_EQ(copy.callState, 0);
  // Everything else is zero bytes, padding included.
  std::memset(copy.eyeCatcher, 0, 8);
  copy.parmList = nullptr;
  std::memset(copy.parmText, 0, sizeof copy.parmText);
  std::memset(&copy.pathHdl, 0, sizeof copy.pathHdl);
  const unsigned char *b = reinterpret_cast<const unsigned char *>(&copy);
  for (size_t i = 0; i < sizeof copy; i++) ASSERT_EQ(b[i], 0) << "byte " << i;
}

TEST_F(FrameTest, CreateFailures) {
  struct Case {
    const char *name;
    void (*setup)(fake::Host &);
    int32_t rc;
    const char *message;
    // The two counts show how far create got. Without storage no work area is set (1, 0), while a
    // refused path comes after both steps (1, 1).
    int storageCalls, setWorkAreaCalls;
  } cases[] = {
      {"no parameter list", [](fake::Host &h) { h.giveParmList = false; }, VIEW_NO_PARMLIST,
       "FRAMETST tstcss Data server parameter list not found.", 0, 0},
      {"GetParmList fails", [](fake::Host &h) { h.failAt(Svc::GetParmList, 1, 699); }, VIEW_NO_PARMLIST,
       "FRAMETST tstcss Data server parameter list not found.", 0, 0},
      {"no storage", [](fake::Host &h) { h.failAt(Svc::SampleStorage, 1, 610); }, VIEW_FAILURE,
       "FRAMETST tstcss Sample storage not available.", 1, 0},
      {"no path", [](fake::Host &h) { h.failAt(Svc::CreatePath, 1, 620); }, VIEW_FAILURE,
       "FRAMETST tstcss Create Path call failed with status 620", 1, 1},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    // This host nests inside the fixture's host and serves until the end of the pass, so call
    // counts start at zero and an injected failure does not reach the next case.
    fake::Host h;
    c.setup(h);
    EXPECT_EQ(tstcss(h.requestId(), h.request()), c.rc);
    EXPECT_EQ(h.calls(Svc::SampleStorage), c.storageCalls);
    EXPECT_EQ(h.calls(Svc::SetWorkArea), c.setWorkAreaCalls);
    EXPECT_TRUE(traced(c.message));
    EXPECT_TRUE(traced("FRAMETST tstcss EXIT rc=" + std::to_string(c.rc)));
  }
}

TEST_F(FrameTest, CreateWithAStaleRequestIdentifierFindsNoParameterList) {
  EXPECT_EQ(tstcss(host.requestId() + 1, host.request()), VIEW_NO_PARMLIST);
  EXPECT_EQ(host.calls(Svc::GetParmList), 0);  // the identifier check stops the call
}

TEST_F(FrameTest, TerminateReleasesStatementsAndPathOnce) {
  ASSERT_EQ(create(), VIEW_OK);
  placeTwo(wa());
  ASSERT_EQ(createReq(wa()), 0);
  EXPECT_EQ(terminate(), VIEW_OK);
  EXPECT_EQ(host.liveObjects(), 0);
  EXPECT_EQ(host.calls(Svc::DropPath), 1);
  EXPECT_TRUE(traced("FRAMETST tstcts Drop Path Handle(0)"));
  EXPECT_TRUE(traced("FRAMETST tstcts Return status(0)"));
  // A second drop of the path (terminate after a failure path) is skipped.
  EXPECT_EQ(terminate(), VIEW_OK);
  EXPECT_EQ(host.calls(Svc::DropPath), 1);
}

TEST_F(FrameTest, TerminateFailures) {
  ASSERT_EQ(create(), VIEW_OK);
  placeTwo(wa());
  ASSERT_EQ(createReq(wa()), 0);

  // The two refusals come before the terminate that succeeds, because they have to leave the
  // requests and the path in place for it.
  host.giveParmList = false;
  EXPECT_EQ(terminate(), VIEW_NO_PARMLIST);
  host.giveParmList = true;
  // Kept aside because the parameter list holds the pointer the last terminate needs to find the
  // work area again.
  void *workA = host.parmList.workArea;
  host.parmList.workArea = nullptr;
  EXPECT_EQ(terminate(), VIEW_ABANDONED);
  EXPECT_TRUE(traced("FRAMETST tstcts Unable to locate workA work area."));
  EXPECT_EQ(host.calls(Svc::Close), 0);  // neither released anything
  EXPECT_EQ(host.calls(Svc::DropPath), 0);

  host.parmList.workArea = workA;
  host.failAt(Svc::DropPath, 1, 651);
  // A path that cannot be dropped is traced but does not change the return code. The statements
  // are released all the same, and liveObjects counts plans, requests and cursors, so the path
  // left over does not show there.
  EXPECT_EQ(terminate(), VIEW_OK);
  EXPECT_TRUE(traced("FRAMETST tstcts Drop Path Handle(651)"));
  EXPECT_EQ(host.liveObjects(), 0);
}

TEST_F(FrameTest, RegistrationMountsTheViewVector) {
  ASSERT_EQ(cnt1entd(), 0);
  const ComponentRecord *rec = svc_find_component("FRAMETST");
  ASSERT_NE(rec, nullptr);
  EXPECT_EQ(rec->entryCount, 1);
  EXPECT_STREQ(rec->entries[0].name, "FRAMETST");
  const ViewVector *v = rec->entries[0].vector;
  EXPECT_EQ(v->wordCount, 23u);
  EXPECT_EQ(v->version, 130u);
  EXPECT_EQ(v->create, &tstcss);
  EXPECT_EQ(v->process, &tstcpr);
  EXPECT_EQ(v->terminate, &tstcts);
  // Or-ing the words lets one check cover them: a single bit set in any of them makes the result
  // nonzero.
  EXPECT_EQ(v->empty3 | v->empty4 | v->empty6 | v->empty8 | v->empty9 | v->empty11 | v->empty12, 0u);
  for (ViewWord w : v->empty14_23) EXPECT_EQ(w, 0u);
  const char *version, *date, *time, *version2, *date2, *time2;
  v->viewVersion(&version, &date, &time);
  v->viewVersion(&version2, &date2, &time2);
  EXPECT_STREQ(version, "V130");
  // The day may start with a blank, as the compiler's date string pads days below 10 that way.
  EXPECT_TRUE(std::regex_match(date, std::regex(R"([A-Z][a-z]{2} [ 0-9][0-9] [0-9]{4})"))) << date;
  EXPECT_TRUE(std::regex_match(time, std::regex(R"([0-9]{2}:[0-9]{2}:[0-9]{2})"))) << time;
  // These compare pointers, not texts: a second call has to return the same strings and not fresh
  // copies.
  EXPECT_EQ(version, version2);
  EXPECT_EQ(date, date2);
  EXPECT_EQ(time, time2);
  EXPECT_STREQ(g_trcUnit.compileDate, date);
  const BuildRecord *build = nullptr;
  g_buildInfoWord(&build);
  ASSERT_NE(build, nullptr);
  EXPECT_EQ(build->factCount, 18);
  EXPECT_EQ(build->noteCount, 8);
  // The entry behind the last fact is null, as is the one behind the last note, so both lists can
  // also be walked without their counts.
  EXPECT_EQ(build->facts[18], nullptr);
  EXPECT_EQ(build->notes[8], nullptr);
  EXPECT_EQ(std::string(build->notes[0]).rfind("_CC=", 0), 0u);
}

// ---- statement slots and createReq -------------------------------------------

TEST_F(FrameTest, SlotsGoFromPrepareToOpenAndBack) {
  ASSERT_EQ(create(), VIEW_OK);
  placeTwo(wa());
  EXPECT_EQ(wa()->SQLtbl[0].state, 0x81u);
  EXPECT_EQ(wa()->SQLtbl[1].text, wa()->sqlText + std::strlen("SELECT NODES;") + 1);
  EXPECT_EQ(wa()->sqlCount, 1);

  ASSERT_EQ(createReq(wa()), 0);
  // A placed slot shows 0x81. After createReq the 0x01 of a waiting slot is gone and plan (0x02),
  // request (0x04) and open (0x08) have been added to 0x80, which gives 0x8E.
  EXPECT_EQ(wa()->SQLtbl[0].state, 0x8Eu);
  EXPECT_EQ(wa()->SQLtbl[1].state, 0x8Eu);
  EXPECT_EQ(host.planTexts, (std::vector<std::string>{"SELECT NODES;", "SELECT SECOND;"}));
  EXPECT_EQ(wa()->SQLtbl[1].planCnt, 1);
  EXPECT_EQ(wa()->SQLtbl[1].cursorLst, &wa()->SQLtbl[1].cursor);

  // Nothing waits: no service is called.
  int plans = host.calls(Svc::CreatePlan);
  ASSERT_EQ(createReq(wa()), 0);
  EXPECT_EQ(host.calls(Svc::CreatePlan), plans);

  EXPECT_EQ(Drop_SQLii(wa(), 1), 0);
  EXPECT_EQ(wa()->SQLtbl[1].state, 0x81u);
  EXPECT_EQ(wa()->SQLtbl[1].outputDa, nullptr);
  EXPECT_EQ(wa()->SQLtbl[0].state, 0x8Eu);
  EXPECT_EQ(Drop_SQL(wa()), 0);
  EXPECT_EQ(Drop_SQL(wa()), 0);
  // Slot 1 was closed by Drop_SQLii and slot 0 by the first Drop_SQL. The second Drop_SQL finds
  // both back at 0x81 and adds no call.
  EXPECT_EQ(host.calls(Svc::Close), 2);  // each open request closed once
  EXPECT_EQ(host.calls(Svc::DropPlan), 2);
  EXPECT_EQ(host.liveObjects(), 0);
  EXPECT_TRUE(traced("FRAMETST Drop_SQL Close/Drop Request(0) sqlStatus(0)"));

  // A released slot is made again by the next createReq.
  ASSERT_EQ(createReq(wa()), 0);
  // Both slots went back to waiting when they were released, so each gets a new plan: two before,
  // four now.
  EXPECT_EQ(host.calls(Svc::CreatePlan), plans + 2);
  Drop_SQL(wa());
}

TEST_F(FrameTest, DropSqlOnAFreshWorkAreaCallsNothing) {
  ASSERT_EQ(create(), VIEW_OK);
  EXPECT_EQ(Drop_SQL(wa()), 0);
  EXPECT_EQ(host.calls(Svc::Close) + host.calls(Svc::DropRequest) + host.calls(Svc::DropPlan), 0);
}

TEST_F(FrameTest, CreateReqStopsAtTheFirstFailingService) {
  struct Case {
    Svc service;
    int nth;
    // States expected after the failure. A step sets its flag only once it has succeeded: a
    // failing second CreateRequest leaves slot 1 at 0x82, with just its plan, and a failing
    // OutputDa leaves 0x8E because the open came before it. Slot 1 stays at 0x81 as long as slot 0
    // is unfinished, since the slots are worked through one after the other.
    uint32_t slot0, slot1;
  } cases[] = {
      {Svc::CreatePlan, 1, 0x81, 0x81},    {Svc::CreateRequest, 1, 0x82, 0x81}, {Svc::InputDa, 1, 0x86, 0x81},
      {Svc::Open, 1, 0x86, 0x81},          {Svc::OutputDa, 1, 0x8E, 0x81},      {Svc::CreatePlan, 2, 0x8E, 0x81},
      {Svc::CreateRequest, 2, 0x8E, 0x82}, {Svc::Open, 2, 0x8E, 0x86},          {Svc::OutputDa, 2, 0x8E, 0x8E},
  };
  int32_t status = 690;
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << "service " << static_cast<int>(c.service) << " call " << c.nth);
    fake::Host h;
    ASSERT_EQ(tstcss(h.requestId(), h.request()), VIEW_OK);
    TestWorkArea *w = static_cast<TestWorkArea *>(h.parmList.workArea);
    placeTwo(w);
    // Every case gets a status of its own, from 691 up, so the value createReq returns can only
    // come from the call that was made to fail.
    h.failAt(c.service, c.nth, ++status);
    EXPECT_EQ(createReq(w), status);
    EXPECT_EQ(w->SQLtbl[0].state, c.slot0);
    EXPECT_EQ(w->SQLtbl[1].state, c.slot1);
    // What was made can be released from the flags left behind.
    Drop_SQL(w);
    EXPECT_EQ(h.liveObjects(), 0);
  }
}

TEST_F(FrameTest, CreateReqTracesHandlesAtTheirRealSize) {
  ASSERT_EQ(create(), VIEW_OK);
  framePlaceNodeStatement(wa(), "SELECT NODES;");
  ASSERT_EQ(createReq(wa()), 0);
  std::string path, cursorLst, planCnt;
  for (const auto &l : lines()) {
    // The names are padded to one width, so each of the three prefixes is 37 characters long and
    // the rest of the line is the hex text.
    if (l.rfind("FRAMETST createReq     pathHdl    =  ", 0) == 0) path = l.substr(37);
    if (l.rfind("FRAMETST createReq     cursorLst  =  ", 0) == 0) cursorLst = l.substr(37);
    if (l.rfind("FRAMETST createReq     planCnt    =  ", 0) == 0) planCnt = l.substr(37);
  }
  EXPECT_EQ(path.size(), 2 * sizeof(HostHandle) + 1);  // the hex digits and the trailing blank
  // With 8-byte pointers this is 2 * (8 + 4) + 1 = 25 characters.
  EXPECT_EQ(cursorLst.size(), 2 * (sizeof(void *) + 4) + 1);
  // The count 1 is dumped byte by byte in memory order, so its low byte comes first on a
  // little-endian machine.
  EXPECT_EQ(planCnt, "01000000 ");
  EXPECT_TRUE(traced("FRAMETST createReq Create Access Plan 0 returned with 0"));
  EXPECT_TRUE(traced("FRAMETST createReq After PLAN workA->SQLtbl(0) = 82"));
  EXPECT_TRUE(traced("FRAMETST createReq Create Request 0 returned with status 0"));
  EXPECT_TRUE(traced("FRAMETST createReq GetOutputSQLDA 0 returned with status 0"));
  Drop_SQL(wa());
}

TEST_F(FrameTest, GetSqlMatchesWholeNamesAndKeepsFreedSlots) {
  ASSERT_EQ(create(), VIEW_OK);
  placeTwo(wa());
  EXPECT_EQ(Get_SQL(wa(), "INODESTS"), 0);
  EXPECT_EQ(Get_SQL(wa(), "SECOND"), 1);
  EXPECT_EQ(Get_SQL(wa(), "SECON"), -1);
  EXPECT_EQ(Get_SQL(wa(), "second"), -1);
  frameBeginStatements(wa());  // frees both slots; the names stay
  EXPECT_EQ(wa()->SQLtbl[1].state, 0u);
  // A match on the name says nothing about the state: the slot found here is free. Callers that
  // need a live statement must look at the state too.
  EXPECT_EQ(Get_SQL(wa(), "SECOND"), 1);
}

// ---- fetching ------------------------------------------------------------------

TEST_F(FrameTest, NodeRowsArrivePartlyOverThePreviousRow) {
  ASSERT_EQ(create(), VIEW_OK);
  const std::string longName(40, 'A');
  host.rowsFor = [&](const std::string &) {
    return std::vector<fake::Row>{
        {longName, std::string("T1")},                            // NODE longer than its field
        {std::string("B"), std::nullopt},                         // THRUNODE null
        {std::string("C"), std::string("T3"), std::string("X")},  // one column too many
        {std::string("D")},                                       // one too few
    };
  };
  framePlaceNodeStatement(wa(), "SELECT NODES;");
  ASSERT_EQ(createReq(wa()), 0);

  ASSERT_EQ(fetchInodeRow(wa()), 0);
  EXPECT_EQ(std::string(wa()->inodeRow, 32), std::string(32, 'A'));
  EXPECT_EQ(std::string(wa()->inodeRow + 32, 3), std::string("T1\0", 3));  // not blanked, not cleared

  ASSERT_EQ(fetchInodeRow(wa()), 0);
  // Only the one byte of "B" is copied, with no padding or terminator, so 31 letters of the
  // previous name remain. The null THRUNODE copies nothing and leaves "T1" standing.
  EXPECT_EQ(std::string(wa()->inodeRow, 32), "B" + std::string(31, 'A'));
  EXPECT_EQ(std::string(wa()->inodeRow + 32, 2), "T1");

  char before[64];
  std::memcpy(before, wa()->inodeRow, 64);
  // The third row has three columns and the fourth has one. Both are refused, and the comparison
  // with the snapshot shows that neither wrote a byte of the row.
  EXPECT_EQ(fetchInodeRow(wa()), HOST_COLUMN_COUNT);
  EXPECT_EQ(fetchInodeRow(wa()), HOST_COLUMN_COUNT);
  EXPECT_EQ(std::memcmp(before, wa()->inodeRow, 64), 0);
  EXPECT_TRUE(traced("FRAMETST fetchInodeRow fetchInodeRow unexpected column count INODESTS: expected(2), got(3)"));
  EXPECT_TRUE(traced("FRAMETST fetchInodeRow fetchInodeRow unexpected column count INODESTS: expected(2), got(1)"));

  EXPECT_EQ(fetchInodeRow(wa()), HOST_END_OF_DATA);
  EXPECT_TRUE(traced("FRAMETST fetchInodeRow fetchInodeRow EOD INODESTS"));
  EXPECT_EQ(wa()->SQLtbl[0].state, 0x8Eu);  // end of data leaves the request open
  // The node field holds no zero byte here, so the width of 32 in inodeLines is what ends the text
  // before the thrunode.
  EXPECT_TRUE(traced("FRAMETST logRow     node       = BAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA"));
  Drop_SQL(wa());
}

TEST_F(FrameTest, FetchWithoutItsSlotOrWithAFailingFetch) {
  ASSERT_EQ(create(), VIEW_OK);
  frameBeginStatements(wa());
  // A missing slot returns the same code as the normal end of the rows. The error message and a
  // Fetch count of 0 tell the two apart.
  EXPECT_EQ(fetchInodeRow(wa()), HOST_END_OF_DATA);
  EXPECT_EQ(host.calls(Svc::Fetch), 0);
  EXPECT_TRUE(traced("FRAMETST fetchInodeRow fetchInodeRow error INODESTS table missing"));

  framePlaceNodeStatement(wa(), "SELECT NODES;");
  ASSERT_EQ(createReq(wa()), 0);
  host.failAt(Svc::Fetch, 1, 632);
  EXPECT_EQ(fetchInodeRow(wa()), 632);
  EXPECT_TRUE(traced("FRAMETST fetchInodeRow fetchInodeRow error INODESTS sqlStatus(632)"));
  Drop_SQL(wa());
}

// ---- row dumps, sprintx, quoting -----------------------------------------------

TEST_F(FrameTest, LogRowShowsEachFieldAsItsKindAndWidth) {
  ASSERT_EQ(create(), VIEW_OK);
  struct Case {
    const char chars[10];
    // Widened with its sign before it is printed as hex, so -128 shows as 0xFFFFFF80 while 0x7F
    // stays 0x7F.
    int8_t i8;
    std::string charsLine, i8Line;
  } cases[] = {
      {{'A', 'B', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' '}, -128, "    chars = AB        ", "    i8 = 0xFFFFFF80"},
      {{'A', 'B', '\0', 'C'}, 0x7F, "    chars = AB", "    i8 = 0x7F"},
      {{}, -1, "    chars = ", "    i8 = 0xFFFFFFFF"},
  };
  for (const Case &c : cases) {
    std::memcpy(wa()->chars, c.chars, 10);
    wa()->i8 = c.i8;
    wa()->i32 = -5;
    wa()->i16 = -2;
    // Has to be widened without a sign: 0xFFFF must show as 65535, not as -1.
    wa()->u16 = 0xFFFF;
    logRow("ROWX", wa());
    std::vector<std::string> got = lines();
    // A dump of ROWX ends in five field lines and the exit event, so the range from six to one
    // before the end is exactly the fields.
    std::vector<std::string> tail(got.end() - 6, got.end() - 1);  // before the exit event
    EXPECT_EQ(tail, (std::vector<std::string>{"FRAMETST logRow " + c.charsLine, "FRAMETST logRow     i32 = -5",
                                              "FRAMETST logRow     i16 = -2", "FRAMETST logRow     u16 = 65535",
                                              "FRAMETST logRow " + c.i8Line}));
  }
  trace("FRAMETST=none");  // logRow writes whatever its flags
  // Table names are matched with their case, so "rowx" does not find ROWX and ends in the
  // unknown-table message.
  logRow("rowx", wa());
  std::vector<std::string> got = lines();
  EXPECT_EQ(std::vector<std::string>(got.end() - 2, got.end()),
            (std::vector<std::string>{"FRAMETST logRow Dump requested for rowx row",
                                      "FRAMETST logRow Dump requested for unknown table rowx"}));
}

TEST_F(FrameTest, SprintxWritesUppercaseHexAndLeavesZeroCountAlone) {
  const unsigned char bytes[] = {0x01, 0x02, 0x03, 0x04, 0xFF, 0x00, 0x00, 0x00};
  // Two digits for each of the eight bytes and a terminator make 17.
  char dest[17];
  sprintx(dest, bytes, 8);
  EXPECT_STREQ(dest, "01020304FF000000");
  // With a count of zero not even a terminator is written, so a caller has to set the buffer
  // itself if the count can be zero.
  std::strcpy(dest, "untouched");
  sprintx(dest, bytes, 0);
  EXPECT_STREQ(dest, "untouched");
  EXPECT_TRUE(traced("FRAMETST sprintx ENTRY"));
  EXPECT_TRUE(traced("FRAMETST sprintx EXIT"));
}

TEST_F(FrameTest, NodeNamesAreQuotedForTheAtClause) {
  struct Case {
    const char *name, *quoted;
    // Size of the destination with its terminator. A size of 4 leaves room for three characters:
    // "ABCDEF" is cut to "ABC", while the quote in AB" would need two places after "AB", has only
    // one and is dropped whole.
    int32_t size;
  } cases[] = {
      {"PLEX1:HUB", "PLEX1:HUB", 65},
      {"A\"B", "A\"\"B", 65},
      {"\")  ; DROP", "\"\")  ; DROP", 65},
      {"AB\"", "AB", 4},  // a doubled quote is never cut in half
      {"ABCDEF", "ABC", 4},
      {"\"\"X\"", "\"\"\"\"X\"\"", 65},
  };
  for (const Case &c : cases) {
    char dest[65];
    EXPECT_STREQ(frameQuoteNode(dest, c.size, c.name), c.quoted) << c.name;
  }
}

// The column count a stored statement is asserted against: every comma before
// the FROM keyword, and one; commas behind FROM, or a name that only contains
// FROM, do not end or add to it.
static_assert(frameSelectColumns("SELECT A FROM T") == 1);
// The commas behind A and B make 2 + 1 = 3; those in "T, U" and "F(1, 2)" come after FROM.
static_assert(frameSelectColumns("SELECT  A ,B,   C        FROM   T, U WHERE F(1, 2)") == 3);
// XFROM and FROMY must not end the count early, so the single comma between them gives 2.
static_assert(frameSelectColumns("SELECT T.XFROM, T.FROMY FROM T") == 2);

// ---- trace flags ----------------------------------------------------------------

TEST_F(FrameTest, MessagesAppearOnlyUnderTheirFlags) {
  ASSERT_EQ(create(), VIEW_OK);
  frameBeginStatements(wa());
  trace("FRAMETST=error");
  EXPECT_EQ(fetchInodeRow(wa()), HOST_END_OF_DATA);
  framePlaceNodeStatement(wa(), "SELECT NODES;");
  ASSERT_EQ(createReq(wa()), 0);
  std::vector<std::string> errorOnly = lines();
  EXPECT_TRUE(traced("FRAMETST fetchInodeRow fetchInodeRow error INODESTS table missing"));
  // The list still holds what create wrote under the full setting, so the search is for createReq
  // messages, which could first appear after the change.
  for (const auto &l : errorOnly) {
    EXPECT_EQ(l.find("Create Access Plan"), std::string::npos) << l;
    EXPECT_EQ(l.find("createReq ENTRY"), std::string::npos) << l;
  }

  trace("FRAMETST=detail");
  // The default rowsFor delivers no rows, so the first fetch already meets the end, traced as
  // status 514.
  EXPECT_EQ(fetchInodeRow(wa()), HOST_END_OF_DATA);  // no rows: end of data, a detail message
  EXPECT_TRUE(traced("FRAMETST fetchInodeRow fetchInodeRow fetch INODESTS row sqlStatus(514)"));
  EXPECT_TRUE(traced("FRAMETST fetchInodeRow fetchInodeRow EOD INODESTS"));
  EXPECT_FALSE(traced("FRAMETST fetchInodeRow ENTRY"));

  trace("FRAMETST.createReq=flow");
  // The slot is open after the earlier createReq, and placing the statement again makes it wait
  // once more.
  framePlaceNodeStatement(wa(), "SELECT NODES;");
  ASSERT_EQ(createReq(wa()), 0);
  std::vector<std::string> got = lines();
  // Flow is on for createReq alone, so its entry and exit follow each other with no detail lines
  // between them.
  EXPECT_EQ(std::vector<std::string>(got.end() - 2, got.end()),
            (std::vector<std::string>{"FRAMETST createReq ENTRY", "FRAMETST createReq EXIT rc=0"}));
  Drop_SQL(wa());
}
