#pragma once
// What the start-up guard needs from the system: catching a crash for the time of the start-up
// (posix/: fatal signals; win32/: an unhandled-exception filter and the run-time's abort signal),
// and writing to standard error in a way that is safe inside the crash handler.

#include <cstddef>

namespace StartupGuardOs {

// The system's handler calls ReportStartupCrash, then ends the process with the crash's own
// status (the signal; on Windows the exception code).
void InstallCrashHandlers();
void RestoreCrashHandlers();
// Safe in a signal handler or an exception filter.
void WriteError(const char* text, std::size_t length);

}  // namespace StartupGuardOs

// Portable, safe in a crash handler: the one line that says so, when the guard is on and speaks.
// description names the crash ("signal 11, segmentation fault").
void ReportStartupCrash(const char* description);
