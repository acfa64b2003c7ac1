// pluginhost list: the plug-ins in their configured order, with their texts, flags, permissions
// and prerequisites, and what was not registered.

#include "HostTest.h"

#include "TestSupport/DamagedLibraries.h"

#include "Platform/Error.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>

using namespace HostTest;

// Compares the parsed output with a table row by row, so a changed order fails as well as a
// changed value. Row i of the table is held against item i of the array.
TEST(HostCommand, ListJsonDescribesTheSamplesInTheirConfiguredOrder) {
  const Result result = Host({"list", "--json"});
  ASSERT_TRUE(Ended(result, 0));
  const Json list = ParseJson(result.output);
  const Json& plugins = list["plugins"];
  // Without an array the comparisons below would say nothing, so the test stops here.
  ASSERT_EQ(plugins.kind, Json::Array);

  struct Expected {
    const char* id;
    const char* name;
    bool forceLoad, stayLoaded, onlyFirstPage, exitApp, loaded;
    std::vector<std::string> required, recommended;
  };
  // The flags stand in the order of the members: forceLoad, stayLoaded, onlyFirstPage, exitApp,
  // loaded. Only resident is loaded by a plain list, and it is also the only one with forceLoad;
  // only farewell may close the application.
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
  // Must stop the test on a mismatch: the loop takes its bound from the table and indexes items
  // with it.
  ASSERT_EQ(plugins.items.size(), std::size(expected));
  for (std::size_t i = 0; i < std::size(expected); ++i) {
    const Expected& e = expected[i];
    const Json& p = plugins.items[i];
    SCOPED_TRACE(e.id);
    EXPECT_EQ(p["id"].text, e.id);
    EXPECT_EQ(p["name"].text, e.name);
    // The table holds no descriptions or captions, so these need only be there.
    EXPECT_FALSE(p["description"].text.empty());
    EXPECT_FALSE(p["caption"].text.empty());
    EXPECT_EQ(p["icon"]["width"].number, 48);
    EXPECT_EQ(p["icon"]["height"].number, 48);
    EXPECT_EQ(p["flags"]["forceLoad"].flag, e.forceLoad);
    EXPECT_EQ(p["flags"]["stayLoaded"].flag, e.stayLoaded);
    EXPECT_EQ(p["flags"]["captionOnlyOnFirstPage"].flag, e.onlyFirstPage);
    EXPECT_EQ(p["permissions"]["exitApplication"].flag, e.exitApp);
    // The same for all samples, even for the one called restart: none is granted a restart or a
    // shutdown.
    EXPECT_FALSE(p["permissions"]["restart"].flag);
    EXPECT_FALSE(p["permissions"]["shutdown"].flag);
    EXPECT_EQ(p["required"].Texts(), e.required);
    EXPECT_EQ(p["recommended"].Texts(), e.recommended);
    EXPECT_EQ(p["loaded"].flag, e.loaded);
    EXPECT_EQ(p["libraries"].items.size(), 1u);
  }
}

// Three descriptors are laid out and one can register. missing.xml names a library that is never
// copied into the folder, and broken.xml stops in the middle of its first tag, which leaves the 2
// that both the plain text and the JSON must report.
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

// Damaged copies of a sample library (cut short, wrong header fields, random bytes, and the
// harmful ones, damaged where only the load or the library's code meets it) end no command: list
// registers the copies that load and counts the others, run runs a good plug-in beside them,
// check says why each one was refused.
TEST(HostCommand, ListAndCheckSurviveDamagedCopiesOfALibrary) {
  AppFolder app;
  const std::vector<TestSupport::DamagedLibrary> table = TestSupport::DamagedCopiesOf(SAMPLE_CLOCK_LIBRARY);
  // Entry i of each vector belongs to row i of the table. All three are complete before c_str() is
  // called on their strings below, because a vector that grows may move its strings and leave such
  // pointers dangling.
  std::vector<std::string> files, ids, libraries;
  for (const TestSupport::DamagedLibrary& copy : table) {
    libraries.push_back(TestSupport::DamagedFileName(copy));
    TestSupport::WriteDamagedCopy(copy, app.Plugins() / libraries.back());
    files.push_back(copy.name + ".xml");
    ids.push_back(copy.name);
  }
  app.CopyLibrary(SAMPLE_CLOCK_LIBRARY, "libClock.so");
  std::vector<Descriptor> descriptors = {{"zz-good.xml", "good", "libClock.so"}};
  for (std::size_t i = 0; i < table.size(); ++i)
    descriptors.push_back({files[i].c_str(), ids[i].c_str(), libraries[i].c_str()});
  LayOut(app, descriptors);

  // A copy that hangs its probe costs the limit once per command.
  const Result list = RunProcess(app.Host(), {"list", "--json", "--timeout", "3"});
  ASSERT_TRUE(Ended(list, 0));
  const Json json = ParseJson(list.output);
  std::vector<std::string> loaded, expected = {"good"};
  // Whether a harmful copy registers is left open. Such copies are counted apart and taken out of
  // loaded, so that the rest can be compared exactly.
  std::size_t harmful = 0, harmfulLoaded = 0;
  for (const Json& plugin : json["plugins"].items)
    loaded.push_back(plugin["id"].text);
  for (const TestSupport::DamagedLibrary& copy : table) {
    if (copy.harmful) {
      ++harmful;
      // Has to come before the erase, which removes the very entries counted here.
      harmfulLoaded += std::count(loaded.begin(), loaded.end(), copy.name);
      loaded.erase(std::remove(loaded.begin(), loaded.end(), copy.name), loaded.end());
    } else if (copy.code == ERROR_SUCCESS) {
      expected.push_back(copy.name);
    }
  }
  // Both sides are sorted because the expected names follow the table, with good in front, and not
  // the order of the output.
  std::sort(loaded.begin(), loaded.end());
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(loaded, expected);
  // All descriptors less those registered. With 10 copies, of which 3 load, 5 are refused and 2
  // are harmful, one of these registered, expected holds 4 names with good, and 11 - 4 - 1 = 6:
  // the 5 refused and the other harmful one.
  EXPECT_EQ(json["notRegistered"].number, static_cast<double>(table.size() + 1 - expected.size() - harmfulLoaded));

  // The good plug-in runs; so does every harmful copy that was registered, or its load fails.
  const Result run = RunProcess(app.Host(), {"run", "good", "--seconds", "1", "--timeout", "3"});
  EXPECT_TRUE(Ended(run, 0)) << run.output << run.errors;

  const Result check = RunProcess(app.Host(), {"check", "--json", "--timeout", "3"});
  // Status 0 would need each copy to be one that loads. Harmful copies never enter expected, so a
  // single one in the table already makes the expected status 1.
  ASSERT_TRUE(Ended(check, expected.size() == table.size() + 1 ? 0 : 1));
  const Json checked = ParseJson(check.output);
  std::map<std::string, const Json*> byFile;
  // The pointers lead into checked, which must therefore outlive the map and stay unchanged.
  for (const Json& candidate : checked["candidates"].items)
    byFile[candidate["file"].text] = &candidate;
  for (const TestSupport::DamagedLibrary& copy : table) {
    SCOPED_TRACE(copy.name);
    // For a file that check did not report, operator[] adds a null pointer, which the next line
    // catches before it is followed.
    const Json* candidate = byFile[copy.name + ".xml"];
    ASSERT_NE(candidate, nullptr);
    const std::string outcome = (*candidate)["outcome"].text;
    if (copy.harmful) {
      // Any of these outcomes will do for a harmful copy, but it must be one of them: check has to
      // reach a verdict even when the library crashes, hangs or ends its process.
      EXPECT_TRUE(outcome == "registered" || outcome == "rejected" || outcome == "crashed" ||
                  outcome == "ended-process" || outcome == "timed-out")
          << outcome;
      continue;
    }
    EXPECT_EQ(outcome, copy.code == ERROR_SUCCESS ? "registered" : "rejected");
    if (copy.code != ERROR_SUCCESS) {
      // The reason comes from the table row, so a copy refused for a different damage than its own
      // fails here.
      EXPECT_TRUE(Contains((*candidate)["text"].text, copy.reason));
    }
  }
  // Without a harmful copy in the table the branches above would pass without having tested one.
  EXPECT_GT(harmful, 0u);
}

// A plug-in folder whose path is longer than the system takes is not handed to it: list and
// check end and say that the folder was not entered.
TEST(HostCommand, ListAndCheckEndWithAFolderPathTooLongForTheSystem) {
  AppFolder app;
  std::string folder = "plugins";
  // Each turn adds a slash and 200 letters, so the 7 characters of "plugins" grow to 4228 after 21
  // turns. The length is spread over many folder names, so that the whole path is too long and not
  // a single name.
  while (folder.size() < 4200)
    folder += "/" + std::string(200, 'd');
  app.Write("plugins.xml", "<?xml version=\"1.0\"?>\n<plugins forceloading=\"no\">\n  <folder path=\"" + folder +
                               "\"/>\n</plugins>\n");
  for (const char* command : {"list", "check"}) {
    SCOPED_TRACE(command);
    const Result result = RunProcess(app.Host(), {command}, 60);
    // The exact status is left open; what counts is that the command started and ended by itself
    // within its 60 seconds.
    EXPECT_TRUE(result.started && !result.timedOut && result.exitCode >= 0) << result.output << result.errors;
    // Only the beginning of the path is looked for, and in both streams together, as the two
    // commands need not report it in the same one.
    EXPECT_TRUE(Contains(result.output + result.errors, "plug-in folder plugins/dddd")) << result.output << result.errors;
    EXPECT_TRUE(Contains(result.output + result.errors, "cannot be entered")) << result.output << result.errors;
  }
}
