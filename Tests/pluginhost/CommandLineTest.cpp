// pluginhost's command line: usage and help, and the failures that it explains with a status.

#include "HostTest.h"

#include "PluginBuildKey.h"
#include "PluginFrameworkVersion.h"

#include <gtest/gtest.h>

#include <map>
#include <sstream>

using namespace HostTest;

// Runs the built pluginhost as a process of its own and judges its exit status and what it prints.
// Two tables drive parameterized suites: failing command lines, each with its status and a
// fragment of standard error, and commands whose --help must begin with their usage. The plain
// tests after them parse the general help into a summary per command and compare the reported
// versions with the constants compiled into the test. Where Ended is asserted first, the text is
// judged only after a run that finished with the expected status.
struct Failure {
  const char* name;
  std::vector<std::string> args;
  int status;
  const char* message;  // on standard error
};

// GoogleTest finds this overload through the argument's type; without it a failing case would be
// printed as the raw bytes of the struct.
void PrintTo(const Failure& failure, std::ostream* out) { *out << failure.name; }

class HostFailure : public ::testing::TestWithParam<Failure> {};

TEST_P(HostFailure, IsExplainedWithAStatus) {
  const Failure& f = GetParam();
  const Result result = Host(f.args);
  ASSERT_TRUE(Ended(result, f.status));
  EXPECT_TRUE(Contains(result.errors, f.message));
}

// Status 1 goes with well-formed commands that name a plug-in or folder that is not there, status
// 2 with command lines that are wrong in themselves. In GuiLoadWithoutId the word after --load is
// another option, which must not be taken for the id. The names become part of the test names, so
// they must be unique and free of spaces and punctuation.
INSTANTIATE_TEST_SUITE_P(
    HostCommand, HostFailure,
    ::testing::Values(
        Failure{"UnknownId", {"run", "nosuch"}, 1, "there is no registered plug-in with the id \"nosuch\""},
        Failure{"UnknownIdShown", {"show", "Clock"}, 1, "there is no registered plug-in with the id \"Clock\""},
        Failure{"MissingFolder", {"check", "/nonexistent/plugins"}, 1, "does not exist or is not a folder"},
        Failure{"UnknownCommand", {"frobnicate"}, 2, "there is no command \"frobnicate\""},
        Failure{"MissingId", {"run"}, 2, "needs a plug-in id"},
        Failure{"UnknownOption", {"list", "--fast"}, 2, "has no option --fast"},
        Failure{"BadSeconds", {"run", "clock", "--seconds", "-3"}, 2, "--seconds needs a whole number"},
        Failure{"GuiStartWithoutLoad", {"gui", "--start"}, 2, "--start needs --load ID"},
        Failure{"GuiAfterWithoutScreenshot", {"gui", "--after", "2"}, 2, "--after needs --screenshot"},
        Failure{"GuiBadAfter", {"gui", "--screenshot", "x.png", "--after", "soon"}, 2, "--after needs a whole number"},
        Failure{"GuiLoadWithoutId", {"gui", "--load", "--start"}, 2, "--load needs a plug-in id"},
        Failure{"GuiUnknownOption", {"gui", "--fast"}, 2, "has no option --fast"}),
    [](const ::testing::TestParamInfo<Failure>& info) { return std::string(info.param.name); });

class HostHelp : public ::testing::TestWithParam<const char*> {};

TEST_P(HostHelp, PrintsTheCommandsUsage) {
  const Result result = Host({GetParam(), "--help"});
  ASSERT_TRUE(Ended(result, 0));
  // Searching backwards from position 0 can match only at the very start, so 0 means that the
  // output begins with the usage line.
  EXPECT_EQ(result.output.rfind(std::string("Usage: pluginhost ") + GetParam(), 0), 0u) << result.output;
}

INSTANTIATE_TEST_SUITE_P(HostCommand, HostHelp, ::testing::Values("list", "show", "run", "shell", "tour", "check", "gui"));

TEST(HostCommand, HelpHasOneLinePerCommandWithinEightyColumns) {
  const Result result = Host({"--help"});
  ASSERT_TRUE(Ended(result, 0));
  std::istringstream lines(result.output);
  std::string line;
  std::map<std::string, std::string> summaries;
  bool inCommands = false;
  std::string pending;
  while (std::getline(lines, line)) {
    EXPECT_LE(line.size(), 80u) << line;
    if (line == "Commands:") {
      inCommands = true;
      continue;
    }
    // Lines before the heading are skipped, and the first empty line after it ends the section, so
    // later text is not taken for commands.
    if (!inCommands || line.empty()) {
      inCommands = inCommands && !line.empty();
      continue;
    }
    // "  NAME ...  summary", or a long synopsis with its summary on the next, indented line.
    if (line.compare(0, 3, "   ") == 0 && !pending.empty()) {
      // Stored with its indentation, which therefore counts in the length check below.
      summaries[pending] = line;
      pending.clear();
      continue;
    }
    // For "  run ID  Text" the next space is at 5, so 5 - 2 = 3 characters give "run".
    const std::string name = line.substr(2, line.find(' ', 2) - 2);
    // Single spaces separate the words of a synopsis; two in a row mark where the summary starts.
    // Without such a gap the name waits in pending for the next line.
    const std::size_t gap = line.find("  ", 2);
    if (gap != std::string::npos)
      summaries[name] = line.substr(line.find_first_not_of(' ', gap));
    else
      pending = name;
  }
  for (const char* command : {"list", "show", "run", "shell", "tour", "check", "gui", "help"}) {
    SCOPED_TRACE(command);
    // Asserted before the lookup, because operator[] would insert an empty summary for a missing
    // name.
    ASSERT_EQ(summaries.count(command), 1u) << result.output;
    EXPECT_GT(summaries[command].size(), 10u);
  }
  EXPECT_TRUE(Contains(summaries["check"], "why each descriptor is registered or not"));

  for (const char* command : {"list", "show", "run", "shell", "tour", "check", "gui"}) {
    const Result help = Host({"help", command});
    ASSERT_TRUE(Ended(help, 0));
    std::istringstream text(help.output);
    while (std::getline(text, line))
      EXPECT_LE(line.size(), 80u) << line;
  }
  const Result helpHelp = Host({"help", "--help"});
  ASSERT_TRUE(Ended(helpHelp, 0));
  EXPECT_EQ(helpHelp.output.rfind("Usage: pluginhost help [COMMAND]", 0), 0u) << helpHelp.output;
}

// The versions of pluginhost and of the framework it runs with, in words and in the JSON of
// list and check.
TEST(HostCommand, VersionNamesPluginhostAndTheFrameworkItRunsWith) {
  const Result version = Host({"--version"});
  ASSERT_TRUE(Ended(version, 0));
  const std::string release = PLUGINFRAMEWORK_VERSION_STRING;
  EXPECT_TRUE(Contains(version.output, "pluginhost " + release)) << version.output;
  EXPECT_TRUE(Contains(version.output, "framework " + release + ", interface " +
                                           std::to_string(PLUGINFRAMEWORK_INTERFACE_VERSION)))
      << version.output;
  EXPECT_TRUE(Contains(version.output, std::string("build key: ") + PLUGINFRAMEWORK_BUILD_KEY)) << version.output;

  for (const char* command : {"list", "check"}) {
    SCOPED_TRACE(command);
    const Json json = ParseJson(Host({command, "--json"}).output);
    const Json& framework = json["framework"];
    EXPECT_EQ(framework["version"].text, release);
    EXPECT_EQ(framework["interface"].number, PLUGINFRAMEWORK_INTERFACE_VERSION);
    EXPECT_EQ(framework["buildKey"].text, PLUGINFRAMEWORK_BUILD_KEY);
  }
}
