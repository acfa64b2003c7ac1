#pragma once
// Result codes of the framework's operations: 0 is success, negative values are failures.

#include "FrameworkExport.h"

class PLUGINFRAMEWORK_API ErrorLibrary {
public:
  static constexpr int SUCCESSFUL = 0;
  static constexpr int NOTSUCCESSFUL = -1;
  static constexpr int DLLMISSING = -2;         // a library listed for the plug-in failed to load
  static constexpr int PLUGINNOTCREATED = -3;   // reserved for plug-ins and hosts
  static constexpr int DONOTLOADPLUGINUI = -4;  // OnForceLoad: keep the plug-in without thread and window

  ErrorLibrary& operator=(const ErrorLibrary&) { return *this; }

protected:
  // Holder of constants only; never instantiated.
  ErrorLibrary() {}
  ~ErrorLibrary() {}
};
