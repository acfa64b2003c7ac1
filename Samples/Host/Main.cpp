// pluginhost: a host application for the plug-in framework. It reads "plugins.xml" beside this
// program, discovers the plug-ins of the folder it names, and runs them in its view.

#include "Commands.h"
#include "Console.h"

#include "Platform/String.h"

#include <cstdlib>
#include <cstring>
#include <string>

namespace {

struct Command {
  const char* name;
  const char* synopsis;
  const char* text;
  int (*run)(const CommandLine&);
  int minimum;  // positional arguments
  int maximum;
  bool json;
  bool seconds;
};

const Command kCommands[] = {
  {"list", "list [--json]",
   "The discovered plug-ins in the configured order, with name, description, caption, icon size,\n"
   "flags, permissions, required and recommended plug-ins, and which one is loaded.",
   ListCommand, 0, 0, true, false},
  {"show", "show ID [--json]", "Everything the framework knows of one plug-in, its libraries included.",
   ShowCommand, 1, 1, true, false},
  {"run", "run ID [--seconds N]",
   "Loads the plug-in into the view, starts it and shows its output, its caption, its progress and\n"
   "what reaches the main window, until the plug-in unloads, the application is asked to close,\n"
   "N seconds have passed, or you press q or Ctrl-C.",
   RunCommand, 1, 1, false, true},
  {"shell", "shell",
   "An interactive prompt that shows events as they arrive. Commands: load ID, unload, start [N],\n"
   "stop, status, messages, error, list, show ID, help, quit.",
   ShellCommand, 0, 0, false, false},
  {"tour", "tour",
   "A demonstration of the framework with the sample plug-ins: start-up, the list, then each\n"
   "sample's feature in turn, with short explanations. It ends by itself; q or Ctrl-C ends it early.",
   TourCommand, 0, 0, false, false},
  {"check", "check [FOLDER] [--json]",
   "For every candidate descriptor (*.xml) in the plug-in folder, or in FOLDER instead, whether the\n"
   "framework registers it and, if not, exactly why. Exit status 1 when any is not registered.",
   CheckCommand, 0, 1, true, false},
};

void Usage() {
  std::string text =
      "Usage: pluginhost COMMAND [OPTIONS]\n"
      "\n"
      "A host application for the plug-in framework. It reads plugins.xml beside this program,\n"
      "discovers the plug-ins in the folder that plugins.xml names, and runs them in its view.\n"
      "\n"
      "Commands:\n";
  for (const Command& command : kCommands) {
    std::string synopsis = command.synopsis;
    synopsis.resize(26, ' ');
    const char* end = std::strchr(command.text, '.');
    text += "  " + synopsis + std::string(command.text, end != nullptr ? end : command.text + std::strlen(command.text)) +
            "\n";
  }
  text +=
      "  help [COMMAND]            this text, or a command's\n"
      "\n"
      "Every command takes --help. Exit status: 0 success, 1 a failure (explained on standard\n"
      "error), 2 wrong usage.\n";
  Console::Prompt(CString::FromUtf8(text));
}

void CommandHelp(const Command& command) {
  Console::Prompt(CString::FromUtf8(std::string("Usage: pluginhost ") + command.synopsis + "\n\n" + command.text + "\n"));
}

// Returns the exit status for wrong usage, so that callers can print and return in one statement.
// command may be null when no command is known yet; the hint then points to the general help.
int UsageError(const std::string& text, const Command* command) {
  Console::PrintError(CString::FromUtf8("pluginhost: " + text));
  Console::PrintError(CString::FromUtf8(command != nullptr ? std::string("Usage: pluginhost ") + command->synopsis
                                                           : std::string("Run \"pluginhost --help\" for the commands.")));
  return 2;
}

// The name must match exactly, including case. The result points into the static table and stays
// valid.
const Command* Find(const std::string& name) {
  for (const Command& command : kCommands)
    if (name == command.name)
      return &command;
  return nullptr;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    Usage();
    return 2;
  }
  const std::string name = argv[1];
  if (name == "--help" || name == "-h") {
    Usage();
    return 0;
  }
  if (name == "help") {
    if (argc == 2) {
      Usage();
      return 0;
    }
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
  for (int i = 2; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--help" || arg == "-h") {
      CommandHelp(*command);
      return 0;
    } else if (arg == "--json" && command->json) {
      line.json = true;
    } else if (arg == "--seconds" && command->seconds) {
      if (i + 1 >= argc)
        return UsageError("--seconds needs a number of seconds.", command);
      char* end = nullptr;
      line.seconds = std::strtol(argv[++i], &end, 10);
      if (*argv[i] == '\0' || *end != '\0' || line.seconds <= 0 || line.seconds > 86400)
        return UsageError(std::string("--seconds needs a whole number from 1 to 86400, not \"") + argv[i] + "\".",
                          command);
    } else if (arg.size() > 1 && arg[0] == '-') {
      return UsageError("the command " + name + " has no option " + arg + ".", command);
    } else {
      line.positional.push_back(arg);
    }
  }
  const int count = static_cast<int>(line.positional.size());
  if (count < command->minimum)
    return UsageError("the command " + name + " needs " + (command->minimum == 1 ? "a plug-in id." : "more arguments."),
                      command);
  if (count > command->maximum)
    return UsageError("too many arguments for the command " + name + ".", command);
  return command->run(line);
}
