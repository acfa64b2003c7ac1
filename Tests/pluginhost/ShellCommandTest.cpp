// pluginhost shell: typed commands, from a pipe and at a terminal.

#include "HostTest.h"

#include "TestSupport/SystemFacts.h"
#include "TestSupport/Terminal.h"

#include <gtest/gtest.h>

#include <string>

using namespace HostTest;

namespace {

// pluginhost shell with typed as its standard input.
Result Shell(const std::string& typed) {
  TestSupport::Program shell = HostProgram(PLUGINHOST, {"shell"});
  shell.input = typed;
  shell.limitSeconds = 60;
  return TestSupport::RunProgram(shell);
}

}  // namespace

TEST(HostCommand, ShellFollowsTypedCommands) {
  // The commands whose answers do not wait for a plug-in; the shell ends with its input.
  const Result result = Shell("load counter\nstatus\nmessages\nload nosuch\nunload\nstatus\nfrobnicate\n");
  ASSERT_TRUE(Ended(result, 0));
  for (const char* seen : {"pluginhost shell. Plug-ins: resident, clock, counter", "Loaded Counter (counter).",
                           "Loaded: Counter (counter), not running.", "(progress reports to the view)",
                           "Unloaded Counter (counter).", "Nothing is loaded.", "Unknown command \"frobnicate\""})
    EXPECT_TRUE(Contains(result.output, seen));
  EXPECT_TRUE(Contains(result.errors, "there is no registered plug-in with the id \"nosuch\""));
}

// Piped lines do not wait for the plug-in by themselves; wait does.
TEST(HostCommand, ShellWaitsForThePluginsStateWhenAsked) {
  const Result result = Shell("load clock\nstart\nwait running\nstatus\nstop\nwait stopped\nstatus\n"
                              "wait sleeping\nunload\nwait unloaded 5\nwait output 1\n");
  ASSERT_TRUE(Ended(result, 0));
  EXPECT_TRUE(InOrder(result.output, {"The plug-in runs.", "Loaded: Clock (clock), running.",
                                      "The plug-in is not running.", "Loaded: Clock (clock), not running.",
                                      "wait for running, stopped, unloaded or output, not \"sleeping\".",
                                      "Unloaded Clock (clock).", "Nothing is loaded.",
                                      "Nothing is loaded; load a plug-in first."}))
      << result.output;
  const Result help = Shell("help\n");
  EXPECT_TRUE(Contains(help.output, "wait [running|stopped|unloaded|output] [N]"));
  EXPECT_TRUE(Contains(help.output, "What the plug-in does arrives as it happens"));
}

TEST(HostCommand, ShellRunsNothingAfterQuit) {
  for (const char* quit : {"quit", "q"}) {
    SCOPED_TRACE(quit);
    const Result result = Shell(std::string("help\n") + quit + "\nload clock\nstatus\n");
    ASSERT_TRUE(Ended(result, 0));
    EXPECT_TRUE(Contains(result.output, "show ID     one plug-in in detail"));
    EXPECT_EQ(result.output.find("Loaded Clock"), std::string::npos) << result.output;
  }
}

// ---- the shell at a terminal ----

namespace {

// pluginhost shell on a pseudo-terminal, as a person at a terminal runs it.
class HostShellAtATerminal : public ::testing::Test {
protected:
  void SetUp() override {
    if (!TestSupport::ProgramsRunAtAPseudoTerminal())
      GTEST_SKIP() << "no pseudo-terminal for a Windows program (under Wine standard input is a pipe)";
  }
};

}  // namespace

TEST_F(HostShellAtATerminal, PrintsEventsAboveTheLineBeingTypedAndRedrawsIt) {
  TestSupport::Terminal terminal(HostProgram(PLUGINHOST, {"shell"}));
  ASSERT_TRUE(terminal.Started());
  std::size_t at = terminal.WaitFor("Type help for the commands\\.\\r\\n");
  terminal.Type("load clock\n");
  at = terminal.WaitFor("Loaded Clock \\(clock\\)\\. Type start to start it\\.", at);
  terminal.Type("start\n");
  at = terminal.WaitFor("\\[clock\\] \\d\\d:\\d\\d:\\d\\d\\r\\n", at);
  // Half a command, then the clock's next tick.
  terminal.Type("sta");
  at = terminal.WaitFor("> sta", at);
  const std::size_t tick = terminal.WaitFor("\\[clock\\] \\d\\d:\\d\\d:\\d\\d\\r\\n", at);
  ASSERT_NE(tick, std::string::npos);
  // The input line was cleared for the event, and drawn again below it with what was typed.
  const std::string around = terminal.Out().substr(at, tick - at);
  EXPECT_TRUE(Contains(around, "\r\033[K  [clock] ")) << around;
  at = terminal.WaitFor("^\\r\\x1b\\[K> sta", tick);
  // Typing on completes the command.
  terminal.Type("tus\n");
  at = terminal.WaitFor("> status\\r\\n", at);
  at = terminal.WaitFor("Loaded: Clock \\(clock\\), running\\.", at);
  // The line comes back from the history, and Ctrl-U clears it.
  terminal.Type("\033[A");
  at = terminal.WaitFor("\\r\\x1b\\[K> status", at);
  terminal.Type("\x15q\n");
  terminal.WaitFor("> q\\r\\n", at);
  EXPECT_EQ(terminal.Wait(), 0);
  EXPECT_EQ(terminal.Out().find("Unknown command"), std::string::npos) << terminal.Out();
}

TEST_F(HostShellAtATerminal, AProgressBarThatStopsShortStaysOffTheTypedLine) {
  TestSupport::Terminal terminal(HostProgram(PLUGINHOST, {"shell"}));
  ASSERT_TRUE(terminal.Started());
  std::size_t at = terminal.WaitFor("Type help for the commands\\.\\r\\n");
  terminal.Type("load counter\n");
  at = terminal.WaitFor("Loaded Counter", at);
  // Started with 1 the count fails at 19 of 40: its bar never completes.
  terminal.Type("start 1\n");
  at = terminal.WaitFor("Failed at 19 of 40\\.", at);
  terminal.Type("status");
  at = terminal.WaitFor("> status", at);
  terminal.Type("\nquit\n");
  EXPECT_EQ(terminal.Wait(), 0);
  EXPECT_EQ(terminal.Out().find("19/40s"), std::string::npos) << terminal.Out();
  EXPECT_EQ(terminal.Out().find("19/40>"), std::string::npos) << terminal.Out();
  EXPECT_TRUE(Contains(terminal.Out(), "Loaded: Counter (counter), running."));
}
