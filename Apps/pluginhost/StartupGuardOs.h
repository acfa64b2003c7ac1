#pragma once
// What the start-up guard needs from the system: catching a crash for the time of the start-up
// (posix/: fatal signals; win32/: an unhandled-exception filter and the run-time's abort signal),
// writing to standard error in a way that is safe inside the crash handler, and the desktop's
// message box.

#include <cstddef>

namespace StartupGuardOs {

// The system's handler calls ReportStartupCrash, then ends the process with the crash's own
// status (the signal; on Windows the exception code).
void InstallCrashHandlers();
void RestoreCrashHandlers();
// Safe in a signal handler or an exception filter.
void WriteError(const char* text, std::size_t length);
// A message box with the UTF-8 text, for the desktop host; waits for the user. On a system
// without a desktop host nothing. Also called from a crash handler or at the process's end.
void ShowMessage(const char* text);

}  // namespace StartupGuardOs

// Portable, safe in a crash handler: the one line that says so, when the guard is on and speaks.
// description names the crash ("signal 11, segmentation fault").
void ReportStartupCrash(const char* description);
