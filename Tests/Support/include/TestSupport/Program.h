#pragma once
// Child processes, for tests that run a program of their own (pluginhost, a scenario host, a
// probe, a benchmark's copy of itself). Every test starts its programs here, so what a system
// needs for it (quoting a Windows command line, a search path for a copied program's DLLs, the
// Ctrl-C of a console) is said once.

#include <memory>
#include <string>
#include <vector>

namespace TestSupport {

struct Program {
  std::string path;
  std::vector<std::string> arguments;
  // The folder it starts in; empty: the caller's.
  std::string folder;
  // The caller's environment less the variables named in unset, plus the NAME=value entries of
  // set.
  std::vector<std::string> unset;
  std::vector<std::string> set;
  // Folders where a copy of a program, away from the build's folders, finds the libraries it
  // links. Windows looks for them on PATH, so they go first on it there; a POSIX program carries
  // their paths in itself, so there they change nothing.
  std::vector<std::string> libraryFolders;
  // Standard input: the file inputFile, else the text input, else nothing (the null device).
  std::string inputFile;
  std::string input;
  // Seconds after which the program is killed; 0: no limit.
  int limitSeconds = 0;
  // Once its standard output holds this text (when not empty), the program is interrupted as
  // by Ctrl-C: SIGINT on POSIX, a console's Ctrl-C on Windows (see InterruptReachesPrograms).
  std::string interruptAfter;
};

struct ProgramResult {
  bool started = false;
  bool timedOut = false;     // killed at its limit
  bool interrupted = false;  // the interrupt was sent
  // The code the program exited with; -1 when a signal or a crash ended it.
  int exitCode = -1;
  // The signal that ended it; on Windows the exception code of a crash.
  int signal = 0;
  std::string output;  // standard output
  std::string errors;  // standard error
};

// Runs the program with its output captured and waits for it to end.
ProgramResult RunProgram(const Program& program);

// A program left to run while the test drives it some other way (its windows, its exit). Its
// output is not captured: on POSIX it has the caller's standard streams; on Windows it
// inherits no handle. Program's inputs, limit and interruptAfter do not apply. Not
// thread-safe: one thread drives it.
class RunningProgram {
public:
  explicit RunningProgram(const Program& program);
  // Kills the program when it is still running, and waits for it.
  ~RunningProgram();
  RunningProgram(const RunningProgram&) = delete;
  RunningProgram& operator=(const RunningProgram&) = delete;

  bool Started() const;
  // The system's id of the process, to find its windows by.
  unsigned long Id() const;
  bool Running() const;
  // Waits up to seconds (0: as long as it takes) for the end, killing the program when they
  // pass: the result without output.
  ProgramResult Wait(int seconds);

private:
  struct Child;
  std::unique_ptr<Child> mChild;
};

}  // namespace TestSupport
