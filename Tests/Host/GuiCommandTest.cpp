// pluginhost gui from the command line; the frame itself is driven in Tests/Gui.

#include "HostTest.h"

#include <gtest/gtest.h>

using namespace HostTest;

// pluginhost's gui is built for Windows only, and the test says what the command does, so the
// build's system picks the test and its name.
#ifdef _WIN32
// The desktop host opens its frame first; an id it cannot load ends it with the reason.
TEST(HostCommand, GuiExplainsAnIdItCannotLoad) {
  const Result result = Host({"gui", "--load", "nosuch", "--start"});
  ASSERT_TRUE(Ended(result, 1));
  EXPECT_TRUE(Contains(result.errors, "there is no registered plug-in with the id \"nosuch\""));
}
#else
TEST(HostCommand, GuiSaysThatItNeedsTheWindowsBuild) {
  const Result result = Host({"gui", "--load", "clock", "--start"});
  ASSERT_TRUE(Ended(result, 1));
  EXPECT_TRUE(Contains(result.errors, "gui needs the Windows build"));
}
#endif
