// pluginhost list: the plug-ins in their configured order, with their texts, flags, permissions
// and prerequisites, and what was not registered.

#include "HostTest.h"

#include <gtest/gtest.h>

using namespace HostTest;

// Rows are matched to the JSON by position, so a plug-in in the wrong place fails just as a wrong
// field does; a change to the samples' order, flags or prerequisites needs the same change in the
// table.
TEST(HostCommand, ListJsonDescribesTheSamplesInTheirConfiguredOrder) {
  const Result result = Host({"list", "--json"});
  ASSERT_TRUE(Ended(result, 0));
  const Json list = ParseJson(result.output);
  const Json& plugins = list["plugins"];
  ASSERT_EQ(plugins.kind, Json::Array);

  struct Expected {
    const char* id;
    const char* name;
    // The rows fill these five by position, so reordering them still compiles but changes what is
    // checked. For resident, true, true, false, false, true means force-loaded, stays loaded and
    // already loaded, though the command line asks for no load.
    bool forceLoad, stayLoaded, onlyFirstPage, exitApp, loaded;
    std::vector<std::string> required, recommended;
  };
  const Expected expected[] = {
      {"resident", "Resident", true, true, false, false, true, {}, {}},
      {"clock", "Clock", false, false, false, false, false, {}, {}},
      {"counter", "Counter", false, false, true, false, false, {}, {"clock"}},
      {"restart", "Restart request", false, false, false, false, false, {"farewell"}, {}},
      {"selfunload", "Self-unload", false, false, false, false, false, {"counter"}, {"resident"}},
      {"farewell", "Farewell", false, false, false, true, false, {}, {}},
  };
  // This must end the test on a mismatch, because the loop indexes the parsed items up to the
  // table's length and a shorter list would be read past its end.
  ASSERT_EQ(plugins.items.size(), std::size(expected));
  for (std::size_t i = 0; i < std::size(expected); ++i) {
    const Expected& e = expected[i];
    const Json& p = plugins.items[i];
    SCOPED_TRACE(e.id);
    EXPECT_EQ(p["id"].text, e.id);
    EXPECT_EQ(p["name"].text, e.name);
    EXPECT_FALSE(p["description"].text.empty());
    EXPECT_FALSE(p["caption"].text.empty());
    EXPECT_EQ(p["icon"]["width"].number, 48);
    EXPECT_EQ(p["icon"]["height"].number, 48);
    EXPECT_EQ(p["flags"]["forceLoad"].flag, e.forceLoad);
    EXPECT_EQ(p["flags"]["stayLoaded"].flag, e.stayLoaded);
    EXPECT_EQ(p["flags"]["captionOnlyOnFirstPage"].flag, e.onlyFirstPage);
    EXPECT_EQ(p["permissions"]["exitApplication"].flag, e.exitApp);
    // No row may have this permission, not even the plug-in whose id is restart; exitApplication,
    // by contrast, is expected for farewell.
    EXPECT_FALSE(p["permissions"]["restart"].flag);
    EXPECT_FALSE(p["permissions"]["shutdown"].flag);
    // Whole vectors are compared, so an empty list in a row means that no prerequisite may be
    // reported.
    EXPECT_EQ(p["required"].Texts(), e.required);
    EXPECT_EQ(p["recommended"].Texts(), e.recommended);
    EXPECT_EQ(p["loaded"].flag, e.loaded);
    EXPECT_EQ(p["libraries"].items.size(), 1u);
  }
}

// Of three descriptors only good.xml can register: missing.xml names a library that is never
// copied, and broken.xml ends inside its opening tag. That gives the 2 expected in both the text
// and the JSON, while the command still exits with 0.
TEST(HostCommand, ListSaysHowManyDescriptorsWereNotRegistered) {
  AppFolder app;
  app.CopyLibrary(SAMPLE_CLOCK_LIBRARY, "libClock.so");
  LayOut(app, {{"good.xml", "good", "libClock.so"}, {"missing.xml", "missing", "libNothere.so"}});
  app.Write("plugins/broken.xml", "<plugin");
  const Result result = RunProcess(app.Host(), {"list"});
  ASSERT_TRUE(Ended(result, 0));
  EXPECT_TRUE(Contains(result.output, "2 candidate descriptors were not registered; \"pluginhost check\" says why."));
  const Json json = ParseJson(RunProcess(app.Host(), {"list", "--json"}).output);
  EXPECT_EQ(json["notRegistered"].number, 2);
}
