#pragma once
// pluginhost's commands. Each returns the process's exit status: 0 success, 1 a failure that it
// has explained on standard error, 2 wrong usage.

#include <string>
#include <vector>

struct CommandLine {
  std::string command;
  std::vector<std::string> positional;
  bool json = false;
  long seconds = 0;  // 0: no limit
  long timeout = 0;  // check: seconds per descriptor; others: per library probed; 0: the default
  bool inProcessProbe = false;
};

// The internal mode in which pluginhost check runs discovery in a child process.
inline constexpr char kProbeOption[] = "--probe-discovery";
int ProbeDiscovery(int argc, char** argv);
// The internal mode in which the desktop host's start-up guard shows a message box: the text.
inline constexpr char kNoticeOption[] = "--startup-notice";
int ShowStartupNotice(int argc, char** argv);

int ListCommand(const CommandLine& line);
int ShowCommand(const CommandLine& line);
int RunCommand(const CommandLine& line);
int ShellCommand(const CommandLine& line);
int TourCommand(const CommandLine& line);
int CheckCommand(const CommandLine& line);
// The desktop host; it reads its options from positional, where they are left for it.
inline constexpr char kGuiSynopsis[] = "gui [--load ID [--start]] [--screenshot FILE.png --after N]";
int GuiCommand(const CommandLine& line);
