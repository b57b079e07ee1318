// setupIndices against a host that hands over predicates the data server
// never produces (operator codes outside the SQL comparisons): their names
// in the trace, and the operator check that ends the reading.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "enqmerge/enqmerge.h"
#include "frame/deliverable.h"
#include "support/files.h"

// Runs setupIndices with a request object whose attribute service hands out a scripted list of
// predicates, then checks the return code, the trace text and how many predicates were taken. Both
// tests go through runIndices, which loads g_preds, rewinds g_next, sends the trace to a file
// named after the process and returns the code with that file's text. getAttr advances g_next as
// it serves, so the cursor left behind shows where the reading stopped.
extern "C" const FrameProfile g_frameProfile = {
    "ENQMERGE", FRAME_LAYOUT_OF(EnqWorkArea), 1, true, &frameStandardTexts, enqDumpTables, ENQ_DUMP_TABLES};
FRAME_DELIVERABLE("ENQMERGE", enqmlcss, enqmlcpr, enqmlcts)

namespace {

struct Pred {
  int16_t op;
  const char* column;
  const char* value;
};
std::vector<Pred> g_preds;
size_t g_next = 0;

int32_t HUB_CALL getAttr(uint32_t, HostObject*, int32_t code, void* out) {
  // Any other attribute code gets the same answer as an exhausted list, and neither moves the
  // cursor.
  if (code != HOST_ATTR_PARM || g_next >= g_preds.size()) return HOST_NO_PREDICATE;
  // The predicate handed out points at op inside g_preds, so the list must stay unchanged until
  // setupIndices has returned.
  const Pred& p = g_preds[g_next++];
  *static_cast<HostPredicate*>(out) = {&p.op, p.column, p.value};
  return 0;
}

const HostClass kRequestClass = {
    "request", {nullptr, nullptr, nullptr, reinterpret_cast<HostServiceEntry>(getAttr)}, {}};

struct Outcome {
  int32_t rc;
  std::string trace;
};

Outcome runIndices(std::vector<Pred> preds) {
  g_preds = std::move(preds);
  g_next = 0;
  std::string path = ::testing::TempDir() + "indices_trace_" + std::to_string(static_cast<long>(getpid())) + ".txt";
  std::remove(path.c_str());
  trc_set_output(path.c_str());
  trc_configure("ENQMERGE.setupIndices=detail");
  static HostObject request = {7, 0, &kRequestClass};
  static EnqWorkArea workA;
  // workA is static, so without this the contents of the previous case would carry over.
  memset(&workA, 0, sizeof workA);
  workA.procHandle = 7;
  workA.procRequest = &request;
  Outcome o{setupIndices(&workA), ""};
  // Flushed and detached before the file is read, so that the text is complete.
  trc_flush();
  trc_set_output(nullptr);
  o.trace = test_support::readFile(path);
  return o;
}

struct OpCase {
  int16_t op;
  const char* name;  // as the trace shows it, "%-4.4s"
};
class OperatorNames : public ::testing::TestWithParam<OpCase> {};

TEST_P(OperatorNames, ShownInTheTraceAndRefusedOnARecognisedColumn) {
  const OpCase& c = GetParam();
  Outcome o = runIndices({{c.op, "MINORNAME", "A.B"}, {HOST_OP_EQ, "REPORT", "YES"}});
  EXPECT_EQ(o.rc, 1);
  EXPECT_NE(o.trace.find(std::string(" OP: ") + c.name + "  COL: MINORNAME                 VAL: A.B\n"),
            std::string::npos)
      << o.trace;
  EXPECT_NE(o.trace.find("index operator must be \"=\"(EQ)\n"), std::string::npos);
  EXPECT_EQ(g_next, 1u) << "the predicates after it are not read";
}
INSTANTIATE_TEST_SUITE_P(Enqmerge, OperatorNames,
                         ::testing::Values(OpCase{7, "OR  "}, OpCase{8, "AND "}, OpCase{9, "NOT "}, OpCase{0, "HUH?"},
                                           OpCase{11, "HUH?"}, OpCase{-1, "HUH?"}));

TEST(EnqmergeIndices, UnrecognisedColumnIsCountedButIgnored) {
  // Operator 11 ends the reading on MINORNAME above; on a column that is not recognised it leaves
  // the return code at 0.
  Outcome o = runIndices({{11, "OWNTASKCT", "1"}, {HOST_OP_EQ, "REPORT", "YES"}});
  EXPECT_EQ(o.rc, 0) << o.trace;
  EXPECT_NE(o.trace.find(" OP: HUH?  COL: OWNTASKCT"), std::string::npos) << o.trace;
  EXPECT_NE(o.trace.find("Unrecognized or unsupported index column \"OWNTASKCT\"\n"), std::string::npos);
}

}  // namespace
