#pragma once
// A child process for work that may take its process down (a plug-in library that crashes while
// it is loaded): the framework's library probe and pluginhost's own children. The child writes
// lines to a channel that the parent reads as they come, and may be given a second channel on
// which the parent sends it lines; what the child prints itself goes to the parent's standard
// error. Each object is one child, used by one thread at a time; the static calls are the
// child's side.

#include "Platform/Export.h"
#include "Platform/String.h"
#include "Platform/Types.h"

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

class PLATFORM_API CChildProcess {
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

  // Runs program (empty: this executable) with args. requests: the child's standard input is a
  // channel from WriteLine (else it reads an empty input), it has no console of its own, and on
  // Windows this program's folder comes first on its PATH, so a library it loads finds the
  // dependencies this process has loaded from there. False when it cannot be started.
  bool Start(const std::vector<std::string>& args, const CString& program = CString(), bool requests = false);
  // The next line from the child's channel, without its line break. CLOSED once the child has
  // closed the channel (normally: it has ended).
  Read ReadLine(std::string& line, DWORD milliseconds);
  // Sends one line (a line break is added) to a child started with requests. False when the
  // child is gone or has closed its input; never a signal to this process.
  bool WriteLine(const std::string& line);
  // Ends the child at once.
  void Kill();
  // Waits for the child's end.
  End Wait();

  // In the child: writes one line to the parent's channel (a line break is added). False
  // when there is no parent reading.
  static bool WriteToParent(const std::string& line);
  // In the child: the next line the parent sent, without its line break. False once the parent
  // has closed the channel (or there is none).
  static bool ReadFromParent(std::string& line);
  // In the child, first thing: whether it was started by Start (so a channel exists).
  static bool HasParent();
  // In the child: it ends when the parent does (a probe must not outlive its parent).
  static void EndWithParent();

private:
  struct State;
  std::unique_ptr<State> mpState;
};

// A line of fields for a child's channels: the fields separated by tabs, each field's
// backslashes, tabs and line ends escaped (\\ \t \n \r), so any bytes make one line; and back,
// false for an escape that JoinFields does not write. Thread-safe.
PLATFORM_API std::string JoinFields(const std::vector<std::string>& fields);
PLATFORM_API bool SplitFields(const std::string& line, std::vector<std::string>& fields);

// How a crash with End::code is named: "signal 11, segmentation fault" on POSIX, "exception
// 0xC0000005, access violation" on Windows. Async-signal-safe: writes at most size - 1
// characters and a terminating null.
PLATFORM_API void DescribeCrash(int code, char* text, std::size_t size);
// The JSON member for a crash's code ("signal", "exception") and the number it holds.
PLATFORM_API const char* CrashCodeMember();
PLATFORM_API long long CrashCodeValue(int code);
