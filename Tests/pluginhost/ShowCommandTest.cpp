// pluginhost show: one plug-in loaded into the view, not started.

#include "HostTest.h"

#include <gtest/gtest.h>

using namespace HostTest;

// The expected outputs are what the samples show before a start: the clock has dashes in place of
// a time and the counter is only ready to count. A plug-in that show had started could give itself
// away here.
TEST(HostCommand, ShowLoadsThePluginIntoTheViewWithoutStartingIt) {
  const struct {
    const char* id;
    const char* caption;
    const char* output;
  } samples[] = {{"resident", "Always there", "Loaded by the host."},
                 {"clock", "Clock", "--:--:--"},
                 {"counter", "Counting", "Ready to count."}};
  for (const auto& sample : samples) {
    // Names the sample in a failure message, since all three share the same lines.
    SCOPED_TRACE(sample.id);
    const Result result = Host({"show", sample.id, "--json"});
    ASSERT_TRUE(Ended(result, 0));
    const Json show = ParseJson(result.output);
    EXPECT_EQ(show["id"].text, sample.id);
    EXPECT_EQ(show["view"]["loadResult"].number, 0);
    EXPECT_TRUE(show["view"]["window"].flag);
    EXPECT_EQ(show["view"]["caption"].text, sample.caption);
    EXPECT_EQ(show["view"]["output"].text, sample.output);
  }
}
