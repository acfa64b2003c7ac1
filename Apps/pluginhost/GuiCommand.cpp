// pluginhost gui: the desktop host. Its windows draw only on the Windows backend; on other
// systems the Platform's windows are message targets, so the command says so.

#include "Commands.h"
#include "GuiOptions.h"
#include "HostCore.h"

#include "Console.h"
#include "StartupGuard.h"

#include "Platform/String.h"

#include <cstdlib>

namespace {

// Prints the reason and then the synopsis, and returns 2 so that a caller can report and leave in
// one statement.
int GuiUsageError(const std::string& text) {
  Console::PrintError(CString::FromUtf8("pluginhost: " + text));
  Console::PrintError(CString::FromUtf8(std::string("Usage: pluginhost ") + kGuiSynopsis));
  return 2;
}

}  // namespace

// Reads the arguments left to right into options; a repeated option keeps its last value. Nothing
// opens until the whole line has passed.
int GuiCommand(const CommandLine& line) {
  GuiOptions options;
  bool afterGiven = false;
  const std::vector<std::string>& args = line.positional;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    const bool hasValue = i + 1 < args.size();
    if (arg == "--load") {
      // A leading '-' counts as a forgotten value: "--load --start" is refused here instead of
      // taking "--start" as the id.
      if (!hasValue || args[i + 1].empty() || args[i + 1][0] == '-')
        return GuiUsageError("--load needs a plug-in id.");
      // Stepping over the value keeps the loop from meeting it again as a stray argument.
      options.load = args[++i];
    } else if (arg == "--start") {
      options.start = true;
    } else if (arg == "--in-process-probe") {
      // Runs during parsing, so it has already taken effect if a later argument is refused.
      CHostCore::ChooseProbe(true, 0);
    } else if (arg == "--screenshot") {
      if (!hasValue || args[i + 1].empty() || args[i + 1][0] == '-')
        return GuiUsageError("--screenshot needs the name of a PNG file.");
      options.screenshot = args[++i];
    } else if (arg == "--after") {
      char* end = nullptr;
      options.after = hasValue ? std::strtol(args[i + 1].c_str(), &end, 10) : 0;
      // end is still null without a value, so hasValue must be tested before *end. "10s" stops at
      // the 's' and is refused; a number too big for long comes back as the largest long and fails
      // the upper bound.
      if (!hasValue || args[i + 1].empty() || *end != '\0' || options.after < 0 || options.after > 86400)
        return GuiUsageError("--after needs a whole number of seconds from 0 to 86400.");
      ++i;
      // 0 is both the default and a valid delay, so options.after alone cannot show that the
      // option was given.
      afterGiven = true;
    } else if (!arg.empty() && arg[0] == '-') {
      return GuiUsageError("the command gui has no option " + arg + ".");
    } else {
      return GuiUsageError("the command gui takes no plug-in id of its own; use --load " + arg + ".");
    }
  }
  // Checked after the loop so that the options may come in any order.
  if (options.start && options.load.empty())
    return GuiUsageError("--start needs --load ID.");
  if (afterGiven && options.screenshot.empty())
    return GuiUsageError("--after needs --screenshot FILE.png.");
#ifdef _WIN32
  // Nobody reads a desktop program's standard error: a start-up that fails says so in a box.
  ShowStartupProblemsInMessageBoxes();
  return RunDesktopHost(options);
#else
  Console::PrintError(
      L"pluginhost: gui needs the Windows build of pluginhost (it runs under Wine too): on this system "
      L"the framework's windows are message targets and draw nothing. Here, \"pluginhost run ID\", "
      L"\"shell\" and \"tour\" show the plug-ins in the terminal.");
  // 1, not 2: the command line was valid, but this system cannot carry it out.
  return 1;
#endif
}
