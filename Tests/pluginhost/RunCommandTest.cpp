// pluginhost run: one plug-in started, until it ends, the time is up or the user quits.

#include "HostTest.h"

#include "TestSupport/SystemFacts.h"

#include <gtest/gtest.h>

#include <fstream>

using namespace HostTest;

// farewell is the sample that list shows with the exitApplication permission. No time limit is
// given: the plug-in's request is what ends the run, and that counts as success.
TEST(HostCommand, RunOfThePluginAllowedToExitEndsTheHost) {
  const Result result = Host({"run", "farewell"});
  ASSERT_TRUE(Ended(result, 0));
  EXPECT_TRUE(Contains(result.output, "[application] The main window is asked to close"));
  EXPECT_TRUE(Contains(result.output, "The application has closed at the plug-in's request."));
}

TEST(HostCommand, RunSaysWhatItWouldDoOnAGrantedRestartAndShutdown) {
  AppFolder app;
  // The permissions stand in the application's configuration, beside the folder, while the
  // descriptor written below only names the library.
  app.Write("plugins.xml",
            "<plugins><folder path=\"plugins\"/>"
            "<plugin id=\"granted\" active=\"yes\" canreboot=\"yes\" canshutdown=\"yes\"/></plugins>");
  app.CopyLibrary(GRANTED_LIBRARY, "libGranted.so");
  app.Write("plugins/granted.xml", "<plugin id=\"granted\" active=\"yes\"><dll name=\"libGranted.so\"/></plugin>");
  const Result result = RunProcess(app.Host(), {"run", "granted"});
  ASSERT_TRUE(Ended(result, 0));
  EXPECT_TRUE(Contains(result.output, "granted restart request: an application would now restart the computer. "
                                      "pluginhost never does."));
  EXPECT_TRUE(Contains(result.output, "granted shutdown request: an application would now shut the computer down. "
                                      "pluginhost never does."));
  // The run has no --seconds, so it is over because the plug-in unloads itself after its requests.
  EXPECT_TRUE(Contains(result.output, "The plug-in has unloaded itself."));
}

// A refusal is shown as a message and is no failure of the command, hence status 0. The plug-in
// appears under its name, Restart request, and not under its id.
TEST(HostCommand, RunShowsTheRefusalOfAForbiddenRestart) {
  const Result result = Host({"run", "restart", "--seconds", "2"});
  ASSERT_TRUE(Ended(result, 0));
  EXPECT_TRUE(Contains(result.output, "Refused: The plug-in Restart request is not allowed to restart the computer now."));
}

TEST(HostCommand, RunEndsWhenTheUserQuits) {
  // The reader of keys is running before "Started." is printed, so both ways reach it.
  AppFolder scratch;
  // The scratch folder only gives the key file a place; the program that runs is PLUGINHOST
  // itself.
  const std::string keys = (scratch.Plugins() / "q.txt").string();
  // The temporary stream is destroyed at the end of this statement, which writes and closes the
  // file before the host opens it as input.
  std::ofstream(keys) << "q";
  const Result byKey = RunProcess(PLUGINHOST, {"run", "clock"}, 60, keys);
  ASSERT_TRUE(Ended(byKey, 0));
  EXPECT_TRUE(Contains(byKey.output, "Ended by the user."));
  // From a pipe, which the reader must not take for a file.
  TestSupport::Program piped = HostProgram(PLUGINHOST, {"run", "clock"});
  piped.input = "q";
  piped.limitSeconds = 60;
  const Result byPipe = TestSupport::RunProgram(piped);
  ASSERT_TRUE(Ended(byPipe, 0));
  EXPECT_TRUE(Contains(byPipe.output, "Ended by the user."));

  // Skipping leaves the test at once, so the interrupt comes last, after the two ways that need no
  // console.
  if (!TestSupport::InterruptReachesPrograms())
    GTEST_SKIP() << "no console to send Ctrl-C through (the tests run with pipes, as under Wine from ctest)";
  const Result byInterrupt = RunProcess(PLUGINHOST, {"run", "clock"}, 60, std::string(), "Started.");
  // Makes sure that the interrupt was sent, as the end of the run would otherwise prove nothing
  // about it.
  ASSERT_TRUE(byInterrupt.interrupted);
  ASSERT_TRUE(Ended(byInterrupt, 0));
  EXPECT_TRUE(Contains(byInterrupt.output, "Ended by the user."));
}

TEST(HostCommand, RunSaysOneSecondInTheSingular) {
  const Result result = Host({"run", "clock", "--seconds", "1"});
  ASSERT_TRUE(Ended(result, 0));
  // The semicolon belongs to the check: "1 seconds;" would not contain this text.
  EXPECT_TRUE(Contains(result.output, "for at most 1 second;"));
}
