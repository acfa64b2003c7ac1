#pragma once
// pluginhost running itself as a child process in an internal mode, for work that may take the
// process down (a plug-in library that crashes while it is loaded). The child writes lines to a
// channel that the parent reads as they come; what the child prints itself goes to the parent's
// standard error. The POSIX form (posix/) spawns with posix_spawn and a pipe, the Windows form
// (win32/) uses CreateProcessW with an inherited pipe handle; the crash line is portable
// (Process.cpp), with each system's names behind ProcessOs.h.

#include "Platform/Types.h"

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

class CChildProcess {
public:
  struct End {
    // Crashed: ended by a signal (code is its number) or, on Windows, an exception (code is the
    // exception code, 0xC0000005 for an access violation). Else code is the exit status.
    bool signaled = false;
    int code = 0;
  };
  enum Read { LINE, TIMEOUT, CLOSED };

  CChildProcess();
  ~CChildProcess();  // kills a child still running
  CChildProcess(const CChildProcess&) = delete;
  CChildProcess& operator=(const CChildProcess&) = delete;

  // Runs this executable with args. False when it cannot be started.
  bool Start(const std::vector<std::string>& args);
  // The next line from the child's channel, without its line break. CLOSED once the child has
  // closed the channel (normally: it has ended).
  Read ReadLine(std::string& line, DWORD milliseconds);
  // Ends the child at once.
  void Kill();
  // Waits for the child's end.
  End Wait();

  // In the child: writes one line to the parent's channel (a line break is added). False
  // when there is no parent reading.
  static bool WriteToParent(const std::string& line);
  // In the child, first thing: whether it was started by Start (so a channel exists).
  static bool HasParent();
  // In the child: it ends when the parent does (a probe must not outlive an interrupted check).
  static void EndWithParent();

private:
  struct State;
  std::unique_ptr<State> mpState;
};

// How a crash with End::code is named: "signal 11, segmentation fault" on POSIX, "exception
// 0xC0000005, access violation" on Windows. Async-signal-safe: writes at most size - 1
// characters and a terminating null.
void DescribeCrash(int code, char* text, std::size_t size);
// The JSON member for a crash's code ("signal", "exception") and the number it holds.
const char* CrashCodeMember();
long long CrashCodeValue(int code);
