#pragma once
// Child processes and the process's own environment and memory, for tests that run a program
// of their own (a scenario host, a probe) or watch what the process keeps.

#include <string>
#include <vector>

namespace TestSupport {

struct ProgramResult {
  bool started = false;
  // The code the program exited with; -1 when it ended by a signal.
  int exitCode = -1;
  // What it wrote to its standard output.
  std::string output;
};

// Runs program with arguments in folder (empty: the caller's own), with the caller's environment
// less the variables named in unset and plus the NAME=value entries of set, and waits for it.
ProgramResult RunProgram(const std::string& program, const std::vector<std::string>& arguments,
                         const std::string& folder, const std::vector<std::string>& unset = {},
                         const std::vector<std::string>& set = {});

#ifdef _WIN32
// The command line that starts program with arguments, each quoted as the C run-time's
// command-line parser reads it back.
std::wstring CommandLine(const std::wstring& program, const std::vector<std::wstring>& arguments);
#endif

// Sets a variable of the process's own environment, as getenv reads it.
void SetEnvironment(const char* name, const char* value);

// Threads of this process, the calling one included.
int ThreadCount();

// Bytes of the process's memory that are resident (the working set on Windows).
long long ResidentBytes();

}  // namespace TestSupport
