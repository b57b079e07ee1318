// HUB_TRACE, read by the trace facility at its first use.  Each suite runs in
// its own process with its own environment (see CMakeLists.txt).
#include <gtest/gtest.h>

#include "hub/trc.h"
#include "trc_support.h"

namespace {

// HUB_TRACE=ENVUNIT=flow,detail,ENVUNIT.quiet=none
TEST(EnvValid, SettingComesFromTheEnvironmentUntilConfiguredExplicitly) {
  TestUnit unit("ENVUNIT");
  TrcEntryPoint loud = unit.entry("loud"), quiet = unit.entry("quiet");
  EXPECT_EQ(trc_sync(&loud), TRC_FLAG_FLOW | TRC_FLAG_DETAIL);
  EXPECT_EQ(trc_sync(&quiet), 0);

  ASSERT_EQ(trc_configure("ENVUNIT.quiet=error"), 0);
  EXPECT_NE(loud.stamp, unit.counter);
  EXPECT_EQ(trc_sync(&loud), 0) << "an explicit setting replaces the environment's";
  EXPECT_EQ(trc_sync(&quiet), TRC_FLAG_ERROR);
}

// HUB_TRACE=ENVUNIT=loud
TEST(EnvInvalid, UnparsableSettingIsReportedAndIgnored) {
  TestUnit unit("ENVUNIT");
  TrcEntryPoint ep = unit.entry("any");
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(trc_sync(&ep), 0);
  std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("HUB_TRACE"), std::string::npos) << err;
  EXPECT_NE(err.find("ENVUNIT=loud"), std::string::npos) << err;
}

}  // namespace
