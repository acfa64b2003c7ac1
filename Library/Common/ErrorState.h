#pragma once
// Internal: the framework's error state, below every folder that reports a failure or loads a
// text: the satellite library with the framework's texts, and the text of the most recent
// failure. The manager's public statics PluginManager::mhSatResHandle and
// PluginManager::msLastError are these two objects under the names hosts know.

#include "FrameworkExport.h"
#include "LockedString.h"

#include "Platform/String.h"
#include "Platform/Types.h"

// Exported only because tests compile some of the library's sources into their own executables,
// which must write the library's state, as the library's own copies do.
struct PLUGINFRAMEWORK_API ErrorState {
  // Null when no satellite was found: texts are then read from the executable's resources.
  // Written by the manager's constructor and by tests; read on any thread.
  static HINSTANCE mhSatResHandle;
  // Safe to assign and copy on any thread.
  static LockedString msLastError;
  // A failure's text: it becomes the last error, and the reason of the calling thread's open
  // call of a C interface (CallReason.h). Any thread.
  static void Report(const CString& text);
};
