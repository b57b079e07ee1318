// Trace facility: the flag cache and its invalidation, settings, output lines.
#include "hub/trc.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "frame/trace.h"
#include "support/files.h"
#include "trc_support.h"

// The unit of the traced routine below, laid out as a deliverable lays it out.
extern "C" {
// Starts at 1 because 0 is the stamp of a block that was never synced. It is volatile because the
// trace facility changes it behind the routine's back whenever a setting is accepted.
volatile int32_t g_trcSync = 1;
// Each number after a string is that string's length, such as 6 for the unit name and 11 for the
// date, so change the two together.
const TrcUnitRecord g_trcUnit = {400, 0x8000, "FRAMEU", 6, "Jan  1 2024", 11, "00:00:00", 8, "FRAMEU", 6, "*", 1, 0, 0};
}

namespace {

// Offers one message under the detail flag and one under the error flag, between an entry and an
// exit event, so the output shows which flags were in force. It hands rc back so that a test can
// see the return macro passes it through.
int32_t tracedRoutine(int32_t rc) {
  VIEW_ROUTINE("tracedRoutine");
  TRC_DETAIL("detail %d", rc);
  TRC_ERROR("error %d", rc);
  TRC_RETURN(rc);
}

// The line feeds are dropped and an empty text gives no lines at all, so the size of the result is
// the number of lines written.
std::vector<std::string> splitLines(const std::string &text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// Every test starts from an empty setting and writes into its own file.
class Trace : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto *info = ::testing::UnitTest::GetInstance()->current_test_info();
    // Process id, suite and test name together keep tests that run at the same time from sharing a
    // file.
    path_ =
        std::filesystem::temp_directory_path() / (std::string("trc_") + std::to_string(static_cast<long>(getpid())) +
                                                  "_" + info->test_suite_name() + "_" + info->name() + ".out");
    // Trace output appends to an existing file, so a leftover from an earlier run would show up in
    // the comparisons.
    std::filesystem::remove(path_);
    // The setting belongs to the whole process, so whatever the previous test configured has to be
    // cleared here.
    ASSERT_EQ(trc_configure(""), 0);
    ASSERT_EQ(trc_set_output(path_.string().c_str()), 0);
  }
  void TearDown() override {
    // Back to standard error first, so that the facility no longer writes to the file when it is
    // removed.
    trc_set_output(nullptr);
    std::filesystem::remove(path_);
  }
  std::string output() {
    // Lines may still be waiting in the facility's buffer; without the flush the file could be
    // read too early.
    trc_flush();
    return test_support::readFile(path_.string());
  }
  std::vector<std::string> lines() { return splitLines(output()); }

  std::filesystem::path path_;
};

// ---- the cache ----------------------------------------------------------------

TEST_F(Trace, SyncCachesFlagsAgainstTheUnitCounterUntilASettingChanges) {
  TestUnit unit("CACHEU");
  TrcEntryPoint ep = unit.entry("rtn");
  ASSERT_EQ(trc_configure("CACHEU=flow"), 0);

  EXPECT_EQ(trc_sync(&ep), TRC_FLAG_FLOW);
  EXPECT_EQ(ep.flags, TRC_FLAG_FLOW);
  // A stamp equal to the unit's counter is what marks the cached flags as valid.
  EXPECT_EQ(ep.stamp, unit.counter);
  // Syncing again does not move the counter: the cache stays valid.
  int32_t counter = unit.counter;
  EXPECT_EQ(trc_sync(&ep), TRC_FLAG_FLOW);
  EXPECT_EQ(unit.counter, counter);

  // Configuring only moves the counter. The block keeps its old flow flag until the next sync,
  // which sees the mismatch, looks the setting up again and stores a new stamp.
  ASSERT_EQ(trc_configure("CACHEU=error"), 0);
  EXPECT_NE(ep.stamp, unit.counter) << "a new setting must invalidate the cached flags";
  EXPECT_EQ(ep.flags, TRC_FLAG_FLOW) << "only trc_sync writes the block";
  EXPECT_EQ(trc_sync(&ep), TRC_FLAG_ERROR);
  EXPECT_EQ(ep.stamp, unit.counter);
}

TEST_F(Trace, NewSettingBumpsEveryUnitSeenNotOnlyTheOneItNames) {
  TestUnit a("BUMPA"), b("BUMPB");
  TrcEntryPoint epA = a.entry("x"), epB = b.entry("y");
  trc_sync(&epA);
  trc_sync(&epB);
  // BUMPB is not named, yet its block goes stale too, and syncing it again simply finds no flags
  // for it.
  ASSERT_EQ(trc_configure("BUMPA=detail"), 0);
  EXPECT_NE(epA.stamp, a.counter);
  EXPECT_NE(epB.stamp, b.counter);
  EXPECT_EQ(trc_sync(&epB), 0);
}

TEST_F(Trace, CounterWrapSkipsZeroTheStampOfANeverSyncedBlock) {
  TestUnit unit("WRAPU");
  TrcEntryPoint ep = unit.entry("rtn");
  // The first sync makes the unit's counter known to the facility; only counters it has seen are
  // bumped by a later setting.
  trc_sync(&ep);
  unit.counter = -1;  // the next bump wraps
  ASSERT_EQ(trc_configure("WRAPU=flow"), 0);
  EXPECT_EQ(unit.counter, 1) << "-1 wraps to 0, which is skipped";
}

TEST_F(Trace, ForgottenUnitIsNoLongerBumped) {
  TestUnit kept("FORGETKEPT"), gone("FORGETGONE");
  TrcEntryPoint epKept = kept.entry("x"), epGone = gone.entry("x"), epGone2 = gone.entry("y");
  trc_sync(&epKept);
  trc_sync(&epGone);
  trc_sync(&epGone2);  // the same counter is remembered once
  // The result counts the counters dropped, not the blocks: two routines were synced, but they
  // share one counter. The name matches in either case, and a second call finds nothing left and
  // returns 0.
  EXPECT_EQ(trc_forget_unit("forgetgone"), 1);
  EXPECT_EQ(trc_forget_unit("FORGETGONE"), 0);
  int32_t goneCounter = gone.counter;
  ASSERT_EQ(trc_configure("FORGETKEPT=flow"), 0);
  // A forgotten counter must not be written again, since its memory may be gone once the
  // deliverable that holds it is unloaded.
  EXPECT_EQ(gone.counter, goneCounter);
  EXPECT_NE(epKept.stamp, kept.counter);
}

TEST_F(Trace, RejectedSettingKeepsFlagsAndCache) {
  TestUnit unit("KEEPU");
  TrcEntryPoint ep = unit.entry("rtn");
  ASSERT_EQ(trc_configure("KEEPU=flow"), 0);
  trc_sync(&ep);
  // A setting that fails to parse returns -1 and leaves the counter alone, so the block stays
  // valid without another sync.
  EXPECT_EQ(trc_configure("KEEPU=bogus"), -1);
  EXPECT_EQ(ep.stamp, unit.counter);
  EXPECT_EQ(trc_sync(&ep), TRC_FLAG_FLOW);
}

// Through the views' own macros: flags taken once per call, events under the
// flow flag, messages under their flags, and a new setting seen at the next call.
TEST_F(Trace, ViewRoutineFollowsSettingChanges) {
  ASSERT_EQ(trc_configure("FRAMEU=flow,detail"), 0);
  EXPECT_EQ(tracedRoutine(7), 7);
  ASSERT_EQ(trc_configure("FRAMEU=none"), 0);
  EXPECT_EQ(tracedRoutine(8), 8);
  // The routine's own item replaces the unit's item and is not added to it. The call with 9
  // therefore writes its events and the error message, but no detail message. The call with 8
  // writes nothing.
  ASSERT_EQ(trc_configure("FRAMEU=detail,FRAMEU.tracedRoutine=flow+error"), 0);
  EXPECT_EQ(tracedRoutine(9), 9);

  std::vector<std::string> got;
  for (std::string line : lines()) {
    // The number is the source line of the macro, which moves with any edit above it. "FRAMEU
    // tracedRoutine:317 ENTRY" becomes "FRAMEU tracedRoutine ENTRY".
    line.erase(line.find(':'), line.find(' ', line.find(':')) - line.find(':'));  // drop ":<line>"
    got.push_back(line);
  }
  EXPECT_EQ(got, (std::vector<std::string>{"FRAMEU tracedRoutine ENTRY", "FRAMEU tracedRoutine detail 7",
                                           "FRAMEU tracedRoutine EXIT rc=7", "FRAMEU tracedRoutine ENTRY",
                                           "FRAMEU tracedRoutine error 9", "FRAMEU tracedRoutine EXIT rc=9"}));
}

// ---- settings -------------------------------------------------------------------

TEST_F(Trace, SettingsGiveFlagsPerUnitAndRoutine) {
  // The expected masks are sums of flow 0x40, detail 0x01 and error 0x80, so all three together
  // give 0xC1.
  struct Case {
    const char *setting, *unit, *routine;
    int32_t flags;
  } cases[] = {
      {"ENQMERGE=flow,detail,error", "ENQMERGE", "anyRoutine", 0xC1},
      {"ENQMERGE.ProcessInput=0x41,PLEXCFSV=error", "ENQMERGE", "ProcessInput", 0x41},
      {"ENQMERGE.ProcessInput=0x41,PLEXCFSV=error", "ENQMERGE", "otherRoutine", 0},
      {"ENQMERGE.ProcessInput=0x41,PLEXCFSV=error", "PLEXCFSV", "pcfmlcss", 0x80},
      {"ENQMERGE.ProcessInput=0x41,PLEXCFSV=error", "PLEXGRSV", "pgrmlcss", 0},
      // a routine item overrides its unit whichever comes first, also with none
      {"ENQMERGE=error,ENQMERGE.ProcessInput=none", "ENQMERGE", "ProcessInput", 0},
      {"ENQMERGE.ProcessInput=detail,ENQMERGE=flow", "ENQMERGE", "ProcessInput", 0x01},
      {"ENQMERGE.ProcessInput=detail,ENQMERGE=flow", "ENQMERGE", "Other", 0x40},
      {"ENQMERGE=flow,ENQMERGE=error", "ENQMERGE", "x", 0x80},  // the later item wins
      {"ENQ=all", "ENQMERGE", "x", 0},                          // no prefix matching
      {"ENQMERGE=65", "ENQMERGE", "x", 0x41},
      {"ENQMERGE=0XfF", "ENQMERGE", "x", 0xFF},
      {"ENQMERGE=all", "ENQMERGE", "x", 0xFF},
      {"ENQMERGE=flow+detail,0x80", "ENQMERGE", "x", 0xC1},
      {" ENQMERGE = Flow , DETAIL ", "ENQMERGE", "x", 0x41},
      {"enqmerge.processinput=error", "ENQMERGE", "ProcessInput", 0x80},
      {"", "ENQMERGE", "x", 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string(c.setting) + " -> " + c.unit + "." + c.routine);
    ASSERT_EQ(trc_configure(c.setting), 0);
    // A new unit for each case starts with a block that was never synced, so no flags cached by
    // the case before can answer for this one.
    TestUnit unit(c.unit);
    TrcEntryPoint ep = unit.entry(c.routine);
    EXPECT_EQ(trc_sync(&ep), c.flags);
  }
}

TEST_F(Trace, BadSettingsAreRejectedWhole) {
  // Some of these hold good items beside a bad one, as in "A=flow,B=error,C", and are still
  // refused. 256 is one more than 0xFF, the mask that "all" gives.
  const char *bad[] = {"ENQMERGE",       "=flow",         "ENQMERGE=",          "ENQMERGE=bogus",  "ENQMERGE=0x",
                       "ENQMERGE=0x1G",  "ENQMERGE=12ab", "ENQMERGE=256",       "ENQMERGE=-1",     ".rtn=flow",
                       "ENQMERGE.=flow", "A.b.c=flow",    "flow,ENQMERGE=flow", "A=flow,,B=error", "A=flow+",
                       "A B=flow",       "A==flow",       "A=flow,B=error,C"};
  for (const char *setting : bad) {
    SCOPED_TRACE(setting);
    // Set again in each round, so that every bad setting is tried against a known good one.
    ASSERT_EQ(trc_configure("BASEU=detail"), 0);
    EXPECT_EQ(trc_configure(setting), -1);
    TestUnit unit("BASEU");
    TrcEntryPoint ep = unit.entry("x");
    EXPECT_EQ(trc_sync(&ep), TRC_FLAG_DETAIL) << "a rejected setting must leave the previous one";
  }
  // A null pointer is an error, unlike the empty string, which is a valid setting that clears all
  // flags.
  EXPECT_EQ(trc_configure(nullptr), -1);
}

// ---- output ---------------------------------------------------------------------

TEST_F(Trace, EventLines) {
  TestUnit unit("OUTU");
  TrcEntryPoint ep = unit.entry("outRoutine");
  // The setting is empty and the block was never synced, yet the events are written: trc_event
  // does not test the flow flag itself, so its caller has to.
  trc_event(&ep, 10, TRC_EVENT_ENTRY);
  trc_event(&ep, 11, TRC_EVENT_EXIT_RC, 62);
  trc_event(&ep, 12, TRC_EVENT_EXIT_RC, -3);
  trc_event(&ep, 13, TRC_EVENT_EXIT);
  EXPECT_EQ(output(),
            "OUTU outRoutine:10 ENTRY\n"
            "OUTU outRoutine:11 EXIT rc=62\n"
            "OUTU outRoutine:12 EXIT rc=-3\n"
            "OUTU outRoutine:13 EXIT\n");
}

TEST_F(Trace, MessagesFollowPrintfConventions) {
  TestUnit unit("MSGU");
  TrcEntryPoint ep = unit.entry("msg");
  int local = 0;
  char pointer[64];
  // How %p looks depends on the platform, so the expected text is made by the C library rather
  // than spelled out.
  std::snprintf(pointer, sizeof pointer, "at %p.", static_cast<void *>(&local));

  trc_printf(&ep, 1, "%s|%-6s|%6s|%.3s|%.*s", "abc", "ab", "ab", "abcdef", 2, "xyz");
  trc_printf(&ep, 2, "%d %5d %-5d| %05d", 42, -7, 3, 12);
  trc_printf(&ep, 3, "%X %08X %x", 0xBEEFu, 0x1Au, 255u);
  trc_printf(&ep, 4, "%c%c %%", 'o', 'k');
  trc_printf(&ep, 5, "at %p.", static_cast<void *>(&local));
  // The facility ends each message with its own line feed and does not look for one already there,
  // so this message leaves an empty line behind it.
  trc_printf(&ep, 6, "ends with a line feed\n");
  EXPECT_EQ(output(), std::string("MSGU msg:1 abc|ab    |    ab|abc|xy\n"
                                  "MSGU msg:2 42    -7 3    | 00012\n"
                                  "MSGU msg:3 BEEF 0000001A ff\n"
                                  "MSGU msg:4 ok %\n"
                                  "MSGU msg:5 ") +
                          pointer +
                          "\n"
                          "MSGU msg:6 ends with a line feed\n\n");
}

TEST_F(Trace, LongMessagesAreWrittenWhole) {
  TestUnit unit("LONGU");
  TrcEntryPoint ep = unit.entry("long");
  std::string statement(4096, 'S');
  // A different last character makes a statement that lost its end show up in the comparison.
  statement.back() = 'E';
  trc_printf(&ep, 1, "SQL: %s;", statement.c_str());
  std::string format = std::string(5000, 'f') + "%d";  // the format itself beyond any small buffer
  trc_printf(&ep, 2, format.c_str(), 5);
  EXPECT_EQ(lines(), (std::vector<std::string>{"LONGU long:1 SQL: " + statement + ";",
                                               "LONGU long:2 " + std::string(5000, 'f') + "5"}));
}

TEST_F(Trace, FileOutputAppendsAndCanGoBackToStandardError) {
  TestUnit unit("FILEU");
  TrcEntryPoint ep = unit.entry("f");
  // SetUp has already directed output to this file; let go of it before the earlier content is put
  // in place.
  trc_set_output(nullptr);
  { std::ofstream(path_, std::ios::binary) << "earlier run\n"; }
  ASSERT_EQ(trc_set_output(path_.string().c_str()), 0);
  trc_printf(&ep, 1, "to the file");

  // Opening fails because the directory does not exist. The call returns -1 and the current file
  // stays in use, as message 2 shows.
  std::filesystem::path missing = path_.parent_path() / "no_such_dir_trc" / "x.out";
  EXPECT_EQ(trc_set_output(missing.string().c_str()), -1);
  trc_printf(&ep, 2, "still to the file");

  ASSERT_EQ(trc_set_output(nullptr), 0);
  ::testing::internal::CaptureStderr();
  trc_printf(&ep, 3, "to stderr");
  trc_flush();
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "FILEU f:3 to stderr\n");
  EXPECT_EQ(output(), "earlier run\nFILEU f:1 to the file\nFILEU f:2 still to the file\n");
}

TEST_F(Trace, ConcurrentWritersNeverInterleaveLines) {
  constexpr int kThreads = 4, kLines = 250;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([t] {
      TestUnit unit("THRU");
      TrcEntryPoint ep = unit.entry("worker");
      for (int i = 0; i < kLines; ++i) {
        // The thread's number is passed as the line number and also picks the repeated letter, so
        // each output line tells which thread wrote it and whether its text is whole.
        trc_printf(&ep, t, "%s %d", std::string(100, static_cast<char>('a' + t)).c_str(), i);
        // Runs at i = 0, 50, 100, 150 and 200, so settings change and counters move while the
        // other threads are writing and syncing.
        if (i % 50 == 0) trc_configure("THRU=flow");
        trc_sync(&ep);
      }
    });
  }
  for (auto &th : threads) th.join();
  std::vector<std::string> got = lines();
  ASSERT_EQ(got.size(), static_cast<size_t>(kThreads * kLines));
  for (const std::string &line : got) {
    // "THRU worker:" is 12 characters long, so index 12 is the thread's digit. This holds only
    // while kThreads is at most 10.
    int t = line.at(12) - '0';  // "THRU worker:<t> "
    ASSERT_TRUE(t >= 0 && t < kThreads) << line;
    // The prefix with its digit and blank takes 14 characters, followed by the 100 letters; the
    // message number after them is not compared.
    EXPECT_EQ(line.substr(0, 14 + 100),
              "THRU worker:" + std::to_string(t) + " " + std::string(100, static_cast<char>('a' + t)))
        << line;
  }
}

// ---- the lines of one query ---------------------------------------------------

// What a sink received, for the scope tests.
void HUB_CALL collect(void *context, const char *text, int32_t length) {
  // Appends by the length given, so that several lines add up in one string, each with its line
  // feed.
  static_cast<std::string *>(context)->append(text, static_cast<size_t>(length));
}

// The tests pass -1 where no line should be held back. The keepAll text is quoted in the closing
// line as the way to see every message.
TrcScope scopeOf(int32_t limit, const char *unit = "SCOPEU") {
  TrcScope s{};
  s.limit = limit;
  s.unit = unit;
  s.keepAll = "--keep FILE";
  return s;
}

// Own messages past the limit are held from standard error, counted, and
// named in one closing line; to a trace file they all go.
TEST_F(Trace, ScopeHoldsOwnMessagesPastItsLimitOnStandardErrorOnly) {
  TestUnit unit("SCOPEU");
  TrcEntryPoint ep = unit.entry("r");
  ASSERT_EQ(trc_set_output(nullptr), 0);
  ::testing::internal::CaptureStderr();
  // With a limit of 2, messages 1 and 2 are written and 3 to 5 only counted, which gives own 5 and
  // held 3. The closing line comes out when the scope ends, before message 9.
  TrcScope scope = scopeOf(2);
  trc_scope_begin(&scope);
  for (int i = 1; i <= 5; ++i) trc_printf(&ep, i, "message %d", i);
  trc_scope_end(&scope);
  trc_printf(&ep, 9, "after the query");
  trc_flush();
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "SCOPEU r:1 message 1\nSCOPEU r:2 message 2\n"
            "SCOPEU: 3 more messages not shown; --keep FILE keeps them all\n"
            "SCOPEU r:9 after the query\n");
  EXPECT_EQ(scope.own, 5);
  EXPECT_EQ(scope.held, 3);

  ASSERT_EQ(trc_set_output(path_.string().c_str()), 0);
  TrcScope toFile = scopeOf(2);
  trc_scope_begin(&toFile);
  for (int i = 1; i <= 5; ++i) trc_printf(&ep, i, "message %d", i);
  trc_scope_end(&toFile);
  EXPECT_EQ(lines().size(), 5u);
  EXPECT_EQ(toFile.own, 5);
  EXPECT_EQ(toFile.held, 0);
}

// A routine the setting traces writes trace output, never held back; limit
// 0 holds every own message and writes no closing line.
TEST_F(Trace, ScopeLeavesTracedRoutinesAloneAndZeroSilences) {
  TestUnit unit("QUIETU");
  TrcEntryPoint traced = unit.entry("traced"), plain = unit.entry("plain");
  // The flags on this one routine turn its messages into trace output, so they count neither as
  // own nor as held; both counts of 2 come from the plain routine.
  ASSERT_EQ(trc_configure("QUIETU.traced=detail"), 0);
  ASSERT_EQ(trc_set_output(nullptr), 0);
  ::testing::internal::CaptureStderr();
  TrcScope scope = scopeOf(0, "QUIETU");
  trc_scope_begin(&scope);
  trc_printf(&plain, 1, "own");
  trc_printf(&traced, 2, "traced");
  trc_printf(&plain, 3, "own again");
  trc_scope_end(&scope);
  trc_flush();
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "QUIETU traced:2 traced\n");
  EXPECT_EQ(scope.own, 2);
  EXPECT_EQ(scope.held, 2);
  EXPECT_EQ(trc_unit_flags("quietu"), 0) << "a routine's item is not the unit's";
  ASSERT_EQ(trc_configure("QUIETU=error+flow"), 0);
  EXPECT_EQ(trc_unit_flags("QUIETU"), TRC_FLAG_ERROR | TRC_FLAG_FLOW);
}

// Scopes nest, each counting its own lines; a sink takes every line of its
// thread; the scope of one thread never sees another thread's lines.
TEST_F(Trace, ScopesNestAndBelongToTheirThread) {
  TestUnit unit("NESTU");
  TrcEntryPoint ep = unit.entry("n");
  std::string outerLines, innerLines;
  TrcScope outer = scopeOf(-1, "NESTU"), inner = scopeOf(-1, "NESTU");
  outer.sink = inner.sink = &collect;
  outer.context = &outerLines;
  inner.context = &innerLines;
  trc_scope_begin(&outer);
  trc_printf(&ep, 1, "outer");
  // From here until it ends, the inner scope alone receives this thread's lines; the outer one
  // does not count them as well.
  trc_scope_begin(&inner);
  trc_printf(&ep, 2, "inner");
  std::thread other([&] {
    std::string otherLines;
    TrcScope mine = scopeOf(-1, "NESTU");
    mine.sink = &collect;
    mine.context = &otherLines;
    trc_scope_begin(&mine);
    for (int i = 0; i < 3; ++i) trc_printf(&ep, 7, "other thread");
    trc_scope_end(&mine);
    EXPECT_EQ(mine.own, 3);
    EXPECT_EQ(otherLines, "NESTU n:7 other thread\nNESTU n:7 other thread\nNESTU n:7 other thread\n");
  });
  // Joined while the inner scope is still open, so the other thread's three lines had every chance
  // to land in it, yet its count stays at 1.
  other.join();
  trc_scope_end(&inner);
  trc_printf(&ep, 3, "outer again");
  trc_scope_end(&outer);
  trc_printf(&ep, 4, "no scope");
  EXPECT_EQ(innerLines, "NESTU n:2 inner\n");
  EXPECT_EQ(outerLines, "NESTU n:1 outer\nNESTU n:3 outer again\n");
  EXPECT_EQ(inner.own, 1);
  EXPECT_EQ(outer.own, 2);
  // Lines taken by a sink do not go on to the trace file, so only the one written outside every
  // scope is there.
  EXPECT_EQ(lines(), (std::vector<std::string>{"NESTU n:4 no scope"}));
}

// A trace file is written in whole lines at once: a query's lines are in it
// when the query's scope ends, and lines still waiting when the process exits
// are written then.
TEST_F(Trace, FileLinesAreInTheFileWhenTheQueryEndsAndAfterExit) {
  TestUnit unit("BUFU");
  TrcEntryPoint ep = unit.entry("b");
  // Reads the file without flushing, unlike output(), because the test is about what the scope's
  // end and the process exit write by themselves.
  auto fileText = [&] { return test_support::readFile(path_.string()); };
  TrcScope scope = scopeOf(-1, "BUFU");
  trc_scope_begin(&scope);
  trc_printf(&ep, 1, "in the query");
  trc_scope_end(&scope);
  EXPECT_EQ(fileText(), "BUFU b:1 in the query\n");

  // The check above has shown that the first line is already in the file. Were it still buffered
  // here, the child would inherit a copy and could write it a second time.
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    trc_printf(&ep, 2, "waiting at exit");
    // It has to be exit and not _exit, which skips the exit handlers and would lose the waiting
    // line.
    std::exit(0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_EQ(fileText(), "BUFU b:1 in the query\nBUFU b:2 waiting at exit\n");
}

TEST_F(Trace, SettingUnitsAreListedOnceInNameOrder) {
  char unit[16];
  std::vector<std::string> units;
  // The index runs over the distinct names in upper case, so "zeta" and "ZETA.x" give one entry.
  // The call returns 1 for a name, 0 past the last one and -1 for a setting that does not parse.
  for (int32_t i = 0; trc_setting_unit("zeta=flow,alpha.r=detail,ZETA.x=1,beta=none", i, unit, sizeof unit) == 1; ++i)
    units.push_back(unit);
  EXPECT_EQ(units, (std::vector<std::string>{"ALPHA", "BETA", "ZETA"}));
  EXPECT_EQ(trc_setting_unit("", 0, unit, sizeof unit), 0);
  EXPECT_EQ(trc_setting_unit("A=bogus", 0, unit, sizeof unit), -1);
}

}  // namespace
