#pragma once
// Internal: the framework's calls into plug-in code that may throw. No exception leaves the
// library, so each call ends any exception at this boundary and reports it as the call's
// failure. Not exported.

#include "AbstractPlugin.h"
#include "PluginSDK.h"

#include "Platform/Module.h"

// The object of library's "CreatePlugin"; null when there is no export, it makes no object or
// it throws. The thread that loads the library.
inline AbstractPlugin* CreatePluginObject(HMODULE library) {
  auto factory = reinterpret_cast<PluginFactory>(GetProcAddress(library, "CreatePlugin"));
  if (factory == nullptr)
    return nullptr;
  try {
    return factory();
  } catch (...) {
    return nullptr;
  }
}
