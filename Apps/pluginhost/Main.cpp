// pluginhost: a host application for the plug-in framework. It reads "plugins.xml" beside this
// program, discovers the plug-ins of the folder it names, and runs them in its view.

#include "CommandCommon.h"
#include "Commands.h"
#include "Console.h"
#include "HostCore.h"

#include "Platform/String.h"

#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// One row of the command table. The same row drives the argument checks in main, the list in Usage
// and the text in CommandHelp, so a new command needs only its row and its function. The four
// flags say which options main accepts for the command; an option whose flag is false is refused
// as unknown, except for gui.
struct Command {
  const char* name;
  const char* synopsis;
  const char* summary;  // one line in the list of commands
  const char* text;     // the command's help, wrapped when printed
  int (*run)(const CommandLine&);
  int minimum;  // positional arguments
  int maximum;
  bool json;
  bool seconds;
  bool timeout;
  bool probe;  // starts the framework: --in-process-probe, and --timeout for the probe's limit
};

// Usage prints the rows in this order. The gui row has all flags false and allows up to 7
// positional arguments, because main hands its options through as plain words and each word
// counts.
const Command kCommands[] = {
  {"list", "list [--json] [PROBE]", "the registered plug-ins in the configured order",
   "The discovered plug-ins in the configured order, with name, description, caption, icon size, "
   "flags, permissions, required and recommended plug-ins, and which one is loaded. Says how many "
   "candidate descriptors were not registered.",
   ListCommand, 0, 0, true, false, false, true},
  {"show", "show ID [--json] [PROBE]", "one plug-in in detail, and what it shows when loaded",
   "Everything the framework knows of one plug-in, its libraries included, and what it shows in the "
   "view once loaded.",
   ShowCommand, 1, 1, true, false, false, true},
  {"run", "run ID [--seconds N] [PROBE]", "runs one plug-in and shows its output",
   "Loads the plug-in into the view, starts it and shows its output, its caption, its progress and "
   "what reaches the main window, until the plug-in unloads, the application is asked to close, "
   "N seconds have passed, or you press q or Ctrl-C.",
   RunCommand, 1, 1, false, true, false, true},
  {"shell", "shell [PROBE]", "an interactive prompt that drives the plug-ins",
   "An interactive prompt that shows events as they arrive, above the line being typed. Commands: "
   "load ID, unload, start [N], stop, status, messages, error, list, show ID, help, quit (or q).",
   ShellCommand, 0, 0, false, false, false, true},
  {"tour", "tour [PROBE]", "a demonstration of the sample plug-ins",
   "A demonstration of the framework with the sample plug-ins: start-up, the list, then each "
   "sample's feature in turn, with short explanations. It ends by itself; q or Ctrl-C ends it early.",
   TourCommand, 0, 0, false, false, false, true},
  {"check", "check [FOLDER] [--json] [--timeout N]", "why each descriptor is registered or not",
   "For every candidate descriptor (*.xml) in the plug-in folder, or in FOLDER instead, whether the "
   "framework registers it and, if not, exactly why. Discovery runs in a separate process, so a "
   "library that crashes or hangs while it is loaded is named and the check goes on with the next "
   "descriptor; N is the seconds one descriptor may take (default 10). Note that discovery loads "
   "each library a descriptor names and so runs its code. Exit status 1 when any is not registered "
   "or cannot be loaded.",
   CheckCommand, 0, 1, true, false, true, false},
  {"gui", kGuiSynopsis, "the desktop host: the plug-ins and the view",
   "A frame window with the registered plug-ins, their icons and descriptions on the left, the view "
   "with the loaded plug-in's window on the right, buttons to load, start, stop and unload, and a "
   "status line with the caption and the framework's last error. --load ID loads a plug-in at start "
   "and --start starts it; --screenshot saves the frame as a PNG file N seconds after the start; "
   "--in-process-probe examines the plug-in libraries in pluginhost's own process (as for list). Needs "
   "the Windows build (under Wine as well): elsewhere windows draw nothing.",
   GuiCommand, 0, 7, false, false, false, false},
};

// text in lines of at most width columns, each after indent spaces.
std::string Wrap(const std::string& text, std::size_t width, std::size_t indent) {
  // Greedy filling: a word joins the line while indent, line, one space and word fit in width.
  // With width 10 and indent 2, "one two three" gives 2+3+1+3 = 9 for "one two", then 2+7+1+5 = 15
  // for "three", which starts a second line.
  std::string out;
  std::string line;
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t end = text.find(' ', at);
    if (end == std::string::npos)
      end = text.size();
    const std::string word = text.substr(at, end - at);
    // Steps over the space. After the last word this is one past the size, which ends the loop.
    at = end + 1;
    // Two spaces in a row give an empty word; skipping it collapses them into one.
    if (word.empty())
      continue;
    // The test for an empty line keeps a word that is wider than the limit from producing a blank
    // line first: it gets a line of its own and overflows.
    if (!line.empty() && indent + line.size() + 1 + word.size() > width) {
      out += std::string(indent, ' ') + line + "\n";
      line.clear();
    }
    line += (line.empty() ? "" : " ") + word;
  }
  if (!line.empty())
    out += std::string(indent, ' ') + line + "\n";
  return out;
}

void Usage() {
  std::string text =
      "Usage: pluginhost COMMAND [OPTIONS]\n"
      "\n" +
      Wrap("A host application for the plug-in framework. It reads plugins.xml beside this program, "
           "discovers the plug-ins in the folder that plugins.xml names, and runs them in its view.",
           80, 0) +
      "\n"
      "Commands:\n";
  // Summaries start after two leading spaces and this many columns. "list [--json] [PROBE]" has 21
  // characters and is padded to 24; "show ID [--json] [PROBE]" has 24, leaving no room for a
  // separating space, so its summary moves to the next line.
  const std::size_t column = 24;
  for (const Command& command : kCommands) {
    std::string synopsis = command.synopsis;
    // A long synopsis has its summary on the next line.
    if (synopsis.size() + 1 > column)
      synopsis += "\n" + std::string(column + 2, ' ');
    else
      synopsis.resize(column, ' ');
    text += "  " + synopsis + command.summary + "\n";
  }
  // "help [COMMAND]" is 14 characters long, so column - 14 spaces align its text with the
  // summaries above. It has no table row because main handles help itself.
  text += "  " + std::string("help [COMMAND]").append(column - 14, ' ') + "this text, or a command's\n";
  text += "\n" + Wrap("Every command takes --help; pluginhost --version gives the versions of pluginhost and "
                      "of the framework it runs with. Exit status: 0 success, 1 a failure (explained on "
                      "standard error), 2 wrong usage.", 80, 0);
  Console::Prompt(CString::FromUtf8(text));
}

const char kProbeHelp[] =
    "PROBE: discovery examines each plug-in library in the framework's probe program, a separate process, "
    "so a library that crashes, ends the process or hangs there is named and left out. --timeout N stops "
    "the examination of one library after N seconds (default 10). --in-process-probe examines the "
    "libraries in pluginhost's own process instead: faster to start, but such a library then ends or "
    "hangs pluginhost.";

// The shared PROBE paragraph is added only for commands whose probe flag is set, since their
// synopsis mentions PROBE without explaining it.
void CommandHelp(const Command& command) {
  Console::Prompt(CString::FromUtf8(std::string("Usage: pluginhost ") + command.synopsis + "\n\n" +
                                    Wrap(command.text, 80, 0) +
                                    (command.probe ? "\n" + Wrap(kProbeHelp, 80, 0) : std::string())));
}

void HelpHelp() {
  Console::Prompt(L"Usage: pluginhost help [COMMAND]\n\nThe list of commands, or the help of one command.\n");
}

// Returns the exit status for wrong usage, so callers can print and return in one statement. With
// a command the second line is its synopsis; with null it points to the general help.
int UsageError(const std::string& text, const Command* command) {
  Console::PrintError(CString::FromUtf8("pluginhost: " + text));
  Console::PrintError(CString::FromUtf8(command != nullptr ? std::string("Usage: pluginhost ") + command->synopsis
                                                           : std::string("Run \"pluginhost --help\" for the commands.")));
  return 2;
}

// The match is exact and case-sensitive. The pointer refers to the constant table and stays valid
// for the whole run; null means no such command.
const Command* Find(const std::string& name) {
  for (const Command& command : kCommands)
    if (name == command.name)
      return &command;
  return nullptr;
}

// A whole number from 1 to 86400 for option, or false (after the usage error).
bool ReadSeconds(int argc, char** argv, int& i, const Command* command, long& seconds, int& status) {
  // Copied before i moves on, because the message about a bad value still names the option.
  const std::string option = argv[i];
  if (i + 1 >= argc) {
    status = UsageError(option + " needs a number of seconds.", command);
    return false;
  }
  char* end = nullptr;
  // Advancing i consumes the value, so the loop in main does not take it for a positional
  // argument.
  seconds = std::strtol(argv[++i], &end, 10);
  // The whole argument must be a number: "10s" stops at the "s" and is refused. A number too large
  // for long comes back as LONG_MAX and fails the upper limit.
  if (*argv[i] == '\0' || *end != '\0' || seconds <= 0 || seconds > 86400) {
    status = UsageError(option + " needs a whole number from 1 to 86400, not \"" + argv[i] + "\".", command);
    return false;
  }
  return true;
}

}  // namespace

// Words that are not table commands are dealt with first, then the arguments are checked against
// the command's row, and only then does the command run. Wrong usage therefore ends with status 2
// before any command has started.
int main(int argc, char** argv) {
  if (argc < 2) {
    Usage();
    return 2;
  }
  const std::string name = argv[1];
  // These two options start special modes of the program and are tested before the command lookup;
  // the arguments after them are passed on unparsed.
  if (name == kProbeOption)
    return ProbeDiscovery(argc - 2, argv + 2);
  if (name == kNoticeOption)
    return ShowStartupNotice(argc - 2, argv + 2);
  if (name == "--help" || name == "-h") {
    Usage();
    return 0;
  }
  if (name == "--version") {
    Console::Prompt(VersionText());
    return 0;
  }
  if (name == "help") {
    if (argc == 2) {
      Usage();
      return 0;
    }
    // Tested before the argument count, so "help --help" shows this text even when more words
    // follow.
    if (std::strcmp(argv[2], "--help") == 0 || std::strcmp(argv[2], "-h") == 0 || std::strcmp(argv[2], "help") == 0) {
      HelpHelp();
      return 0;
    }
    if (argc > 3)
      return UsageError("help takes one command name.", nullptr);
    const Command* command = Find(argv[2]);
    if (command == nullptr)
      return UsageError(std::string("there is no command \"") + argv[2] + "\".", nullptr);
    CommandHelp(*command);
    return 0;
  }
  const Command* command = Find(name);
  if (command == nullptr)
    return UsageError("there is no command \"" + name + "\".", nullptr);

  CommandLine line;
  line.command = name;
  // ReadSeconds takes i by reference and may move it past an option's value.
  for (int i = 2; i < argc; ++i) {
    const std::string arg = argv[i];
    // Help ends the parsing at once, so later arguments are not checked; a wrong argument before
    // it is reported first.
    if (arg == "--help" || arg == "-h") {
      CommandHelp(*command);
      return 0;
    } else if (arg == "--json" && command->json) {
      line.json = true;
    } else if ((arg == "--seconds" && command->seconds) || (arg == "--timeout" && (command->timeout || command->probe))) {
      // The chosen field is passed by reference: --seconds fills line.seconds, and --timeout fills
      // line.timeout for both check and the commands that probe.
      int status = 2;
      if (!ReadSeconds(argc, argv, i, command, arg == "--seconds" ? line.seconds : line.timeout, status))
        return status;
    } else if (arg == "--in-process-probe" && command->probe) {
      line.inProcessProbe = true;
    } else if (command->run == GuiCommand) {
      // Must come before the test for a leading dash, or gui's own options would be refused here.
      line.positional.push_back(arg);
    } else if (arg.size() > 1 && arg[0] == '-') {
      return UsageError("the command " + name + " has no option " + arg + ".", command);
    } else {
      // A lone "-" also arrives here, because the option test wants more than one character.
      line.positional.push_back(arg);
    }
  }
  const int count = static_cast<int>(line.positional.size());
  if (count < command->minimum)
    return UsageError("the command " + name + " needs " + (command->minimum == 1 ? "a plug-in id." : "more arguments."),
                      command);
  if (count > command->maximum)
    return UsageError("too many arguments for the command " + name + ".", command);
  // Has to happen before run, since StartFramework reads these settings. For check, the flag is
  // false and the timeout travels only in line.
  if (command->probe)
    CHostCore::ChooseProbe(line.inProcessProbe, line.timeout);
  return command->run(line);
}
