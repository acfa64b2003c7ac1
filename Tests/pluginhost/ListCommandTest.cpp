// pluginhost list: the plug-ins in their configured order, with their texts, flags, permissions
// and prerequisites, and what was not registered.

#include "HostTest.h"

#include "TestSupport/DamagedLibraries.h"

#include "Platform/Error.h"

#include <gtest/gtest.h>

#include <map>

using namespace HostTest;

TEST(HostCommand, ListJsonDescribesTheSamplesInTheirConfiguredOrder) {
  const Result result = Host({"list", "--json"});
  ASSERT_TRUE(Ended(result, 0));
  const Json list = ParseJson(result.output);
  const Json& plugins = list["plugins"];
  ASSERT_EQ(plugins.kind, Json::Array);

  struct Expected {
    const char* id;
    const char* name;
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
      {"tally", "Tally", false, false, false, false, false, {}, {}},
      {"greeter", "Greeter", false, false, false, false, false, {}, {}},
  };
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
    EXPECT_FALSE(p["permissions"]["restart"].flag);
    EXPECT_FALSE(p["permissions"]["shutdown"].flag);
    EXPECT_EQ(p["required"].Texts(), e.required);
    EXPECT_EQ(p["recommended"].Texts(), e.recommended);
    EXPECT_EQ(p["loaded"].flag, e.loaded);
    EXPECT_EQ(p["libraries"].items.size(), 1u);
  }
}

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

// Damaged copies of a sample library (cut short, wrong header fields, random bytes) end no
// command: list registers the copies that load and counts the others, check says why each one
// was refused.
TEST(HostCommand, ListAndCheckSurviveDamagedCopiesOfALibrary) {
  AppFolder app;
  const std::vector<TestSupport::DamagedLibrary> table = TestSupport::DamagedCopiesOf(SAMPLE_CLOCK_LIBRARY);
  std::vector<std::string> files, ids, libraries;
  for (const TestSupport::DamagedLibrary& copy : table) {
    libraries.push_back(TestSupport::DamagedFileName(copy));
    TestSupport::WriteDamagedCopy(copy, app.Plugins() / libraries.back());
    files.push_back(copy.name + ".xml");
    ids.push_back(copy.name);
  }
  std::vector<Descriptor> descriptors;
  for (std::size_t i = 0; i < table.size(); ++i)
    descriptors.push_back({files[i].c_str(), ids[i].c_str(), libraries[i].c_str()});
  LayOut(app, descriptors);

  const Result list = RunProcess(app.Host(), {"list", "--json"});
  ASSERT_TRUE(Ended(list, 0));
  const Json json = ParseJson(list.output);
  std::vector<std::string> loaded, expected;
  for (const Json& plugin : json["plugins"].items)
    loaded.push_back(plugin["id"].text);
  for (const TestSupport::DamagedLibrary& copy : table) {
    if (copy.code == ERROR_SUCCESS)
      expected.push_back(copy.name);
  }
  EXPECT_EQ(loaded, expected);
  EXPECT_EQ(json["notRegistered"].number, static_cast<double>(table.size() - expected.size()));

  const Result check = RunProcess(app.Host(), {"check", "--json"});
  ASSERT_TRUE(Ended(check, expected.size() == table.size() ? 0 : 1));
  const Json checked = ParseJson(check.output);
  std::map<std::string, const Json*> byFile;
  for (const Json& candidate : checked["candidates"].items)
    byFile[candidate["file"].text] = &candidate;
  for (const TestSupport::DamagedLibrary& copy : table) {
    SCOPED_TRACE(copy.name);
    const Json* candidate = byFile[copy.name + ".xml"];
    ASSERT_NE(candidate, nullptr);
    EXPECT_EQ((*candidate)["outcome"].text, copy.code == ERROR_SUCCESS ? "registered" : "rejected");
    if (copy.code != ERROR_SUCCESS)
      EXPECT_TRUE(Contains((*candidate)["text"].text, copy.reason));
  }
}
