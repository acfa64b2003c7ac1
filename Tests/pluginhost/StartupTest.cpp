// Start-ups that fail: a configuration that is wrong or unreadable, and a library that takes the
// process down during discovery.

#include "HostTest.h"

#include "TestSupport/SystemFacts.h"

#include <gtest/gtest.h>

#include <csignal>
#include <vector>

using namespace HostTest;

// Application folders whose configuration is wrong: every command that starts the framework
// explains why it cannot.
struct BrokenApp {
  const char* name;
  const char* configuration;  // null: no plugins.xml at all
  const char* message;
};

void PrintTo(const BrokenApp& app, std::ostream* out) { *out << app.name; }

class HostBrokenApp : public ::testing::TestWithParam<BrokenApp> {};

TEST_P(HostBrokenApp, ExplainsWhyTheFrameworkDoesNotStart) {
  const BrokenApp& b = GetParam();
  AppFolder app;
  if (b.configuration != nullptr)
    app.Write("plugins.xml", b.configuration);
  for (const char* command : {"list", "tour"}) {
    SCOPED_TRACE(command);
    // The framework's probe program leaves such a library out (IsolatedProbeLeavesOut...); in
    // pluginhost's own process it takes pluginhost down.
    const Result result = RunProcess(app.Host(), {command, "--in-process-probe"});
    ASSERT_TRUE(Ended(result, 1));
    EXPECT_TRUE(Contains(result.errors, "pluginhost: the framework did not start: "));
    EXPECT_TRUE(Contains(result.errors, b.message));
  }
}

INSTANTIATE_TEST_SUITE_P(
    HostCommand, HostBrokenApp,
    ::testing::Values(
        BrokenApp{"NoConfiguration", nullptr, "The configuration file plugins.xml is not in the application's folder."},
        BrokenApp{"UnparsableConfiguration", "<plugins><folder path=", "not well-formed"},
        BrokenApp{"MissingPluginFolder", "<plugins><folder path=\"gone\"/><plugin id=\"a\" active=\"yes\"/></plugins>",
                  "the plug-in folder \"gone\" cannot be entered"},
        BrokenApp{"EmptyPluginFolder", "<plugins><folder path=\"plugins\"/></plugins>",
                  "holds no descriptor (*.xml)"}),
    [](const ::testing::TestParamInfo<BrokenApp>& info) { return std::string(info.param.name); });

struct InProcessCrash {
  const char* name;
  const char* library;
  int signal;  // 0: ends with status (on Windows: the exception code)
  int status;
  const char* message;
};

void PrintTo(const InProcessCrash& crash, std::ostream* out) { *out << crash.name; }

class HostInProcessCrash : public ::testing::TestWithParam<InProcessCrash> {};

TEST_P(HostInProcessCrash, SaysSoAndEndsWithTheStatus) {
  const InProcessCrash& c = GetParam();
  AppFolder app;
  app.CopyLibrary(SAMPLE_CLOCK_LIBRARY, "libClock.so");
  app.CopyLibrary(c.library, "libBad.so");
  LayOut(app, {{"a_good.xml", "good", "libClock.so"}, {"b_bad.xml", "bad", "libBad.so"}});
  for (const char* command : {"list", "tour"}) {
    SCOPED_TRACE(command);
    // The framework's probe program leaves such a library out (IsolatedProbeLeavesOut...); in
    // pluginhost's own process it takes pluginhost down.
    const Result result = RunProcess(app.Host(), {command, "--in-process-probe"});
    ASSERT_FALSE(result.timedOut);
    EXPECT_EQ(result.signal, c.signal);
    if (c.signal == 0) {
      EXPECT_EQ(result.exitCode, c.status);
    }
    EXPECT_TRUE(Contains(result.errors, c.message));
    EXPECT_TRUE(Contains(result.errors, "the descriptor being examined was b_bad.xml). \"pluginhost check\" finds which"));
  }
}

std::vector<InProcessCrash> InProcessCrashes() {
  if (TestSupport::CrashesEndProgramsBySignal())
    return {InProcessCrash{"Segfault", SEGFAULT_LIBRARY, SIGSEGV, 0,
                           "pluginhost: a plug-in library crashed during discovery (signal 11, segmentation fault;"},
            InProcessCrash{"Abort", ABORT_LIBRARY, SIGABRT, 0,
                           "pluginhost: a plug-in library crashed during discovery (signal 6, aborted;"},
            InProcessCrash{"Exit", EXIT_LIBRARY, 0, 3,
                           "pluginhost: a plug-in library ended pluginhost during discovery (it called exit;"}};
  std::vector<InProcessCrash> crashes = {
      InProcessCrash{"Segfault", SEGFAULT_LIBRARY, static_cast<int>(0xC0000005), 0,
                     "pluginhost: a plug-in library crashed during discovery (exception 0xC0000005, access violation;"},
      InProcessCrash{"Abort", ABORT_LIBRARY, 0, 3,
                     "pluginhost: a plug-in library crashed during discovery (abort() was called;"},
      InProcessCrash{"Exit", EXIT_LIBRARY, 0, 3,
                     "pluginhost: a plug-in library ended pluginhost during discovery (it called exit;"}};
#ifdef EXITPROCESS_LIBRARY
  // ExitProcess runs no atexit handler.
  for (const auto& exitProcess : {std::make_pair("ExitProcess", EXITPROCESS_LIBRARY),
                                  std::make_pair("ExitProcessInDllMain", EXITPROCESSATLOAD_LIBRARY)})
    crashes.push_back(InProcessCrash{exitProcess.first, exitProcess.second, 0, 4,
                                     "pluginhost: a plug-in library ended pluginhost during discovery (it called "
                                     "ExitProcess;"});
#endif
  return crashes;
}

INSTANTIATE_TEST_SUITE_P(
    HostCommand, HostInProcessCrash, ::testing::ValuesIn(InProcessCrashes()),
    [](const ::testing::TestParamInfo<InProcessCrash>& info) { return std::string(info.param.name); });

TEST(HostCommand, AnUnreadableConfigurationIsNamedWithTheParsersReason) {
  // The reasons are the XML parser's own words; these are libxml2's.
  if (!TestSupport::XmlReasonsAreLibxml2s())
    GTEST_SKIP() << "parser reasons are MSXML's on Windows (under Wine a placeholder without line)";
  AppFolder app;
  app.Write("plugins.xml", "<plugins>\n<folder path=\"plugins\">\n</plugins>\n");
  const std::string file = (fs::path(app.Host()).parent_path() / "plugins.xml").string();
  for (const char* command : {"list", "check"}) {
    SCOPED_TRACE(command);
    const Result result = RunProcess(app.Host(), {command});
    ASSERT_TRUE(Ended(result, 1));
    EXPECT_TRUE(Contains(result.errors, "the configuration " + file + " cannot be read: Opening and ending tag mismatch"));
    EXPECT_TRUE(Contains(result.errors, "(line 3, column"));
  }
  const Json json = ParseJson(RunProcess(app.Host(), {"check", "--json"}).output);
  EXPECT_EQ(json["configuration"]["file"].text, file);
  EXPECT_EQ(json["configuration"]["line"].number, 3);
}

// A library that hangs while it is loaded in pluginhost's own process: after a few seconds the
// command says which descriptor it waits for and how check gets past it, and goes on waiting (a
// slow plug-in is allowed).
TEST(HostCommand, ALibraryThatHangsIsNamedAndWaitedFor) {
  AppFolder app;
  app.CopyLibrary(SAMPLE_CLOCK_LIBRARY, "libClock.so");
  app.CopyLibrary(HANG_LIBRARY, "libBad.so");
  LayOut(app, {{"a_good.xml", "good", "libClock.so"}, {"b_bad.xml", "bad", "libBad.so"}});
  for (const std::vector<std::string>& command :
       {std::vector<std::string>{"list", "--in-process-probe"}, {"run", "good", "--in-process-probe"}}) {
    SCOPED_TRACE(command[0]);
    // Killed well after the few seconds, which the line names.
    const Result result = RunProcess(app.Host(), command, 15);
    EXPECT_TRUE(result.timedOut) << "ended by itself:\n" << result.output << result.errors;
    EXPECT_TRUE(Contains(result.errors, "pluginhost: the libraries of the descriptor b_bad.xml (bad) have been "
                                        "loading for 5 seconds; pluginhost waits for them"));
    EXPECT_TRUE(Contains(result.errors, "\"pluginhost check --timeout N\" stops it after N seconds"));
    // Said once.
    const std::size_t first = result.errors.find("have been loading");
    EXPECT_EQ(result.errors.find("have been loading", first + 1), std::string::npos) << result.errors;
  }
}
