#pragma once
// Internal: the framework's one exception boundary. No exception leaves the library, so every
// call into plug-in code that may throw (its factory, OnForceLoad, CreatePluginWindow, a worker
// job's Execute) goes through CallPlugin, which ends any exception there and reports it as the
// call's failure. Not exported.

#include "AbstractPlugin.h"
#include "CPluginAdapter.h"
#include "PluginSDK.h"

#include "Platform/Module.h"

// Runs call, plug-in code; false when it threw. The exception is gone once this returns, so a
// caller may free the library that threw it afterwards (its destructor may be that library's
// code). A call that reaches protected members keeps the access of the caller that writes it.
template <typename Call>
bool CallPlugin(Call&& call) noexcept {
  try {
    call();
    return true;
  } catch (...) {
    return false;
  }
}

// The object of library's factory (PLUGIN_FACTORY_NAME) or C entry (PluginC.h, through an
// adapter); null when there is neither, it makes no object or it throws. A C entry that fails or
// whose table is refused sets refused, with the reason naming the library as name gives it as the
// last error. The thread that loads the library.
inline AbstractPlugin* CreatePluginObject(HMODULE library, const CString& name, bool& refused) {
  refused = false;
  if (HasCPluginEntry(library))
    return CreateCPluginObject(library, name, refused);
  auto factory = reinterpret_cast<PluginFactory>(GetProcAddress(library, PLUGIN_FACTORY_NAME));
  if (factory == nullptr)
    return nullptr;
  AbstractPlugin* plugin = nullptr;
  if (!CallPlugin([&] { plugin = factory(); }))
    return nullptr;
  return plugin;
}
