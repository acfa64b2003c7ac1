#pragma once
// What a plug-in library writes once, in one of its sources:
//
//   #include "PluginSDK.h"
//   class ClockPlugin : public AbstractPlugin { ... };
//   PLUGIN_IMPLEMENT_FACTORY(ClockPlugin)
//
// This exports the undecorated factory PLUGIN_FACTORY_NAME that the manager looks up, and the
// record of what the library was built with (PluginBuildKey.h), without which the manager creates
// no object of it. The object is constructed while the library's own module state is current, so its
// resource module is this library (where its texts and icon are, PluginResourceIds.h). The
// library must be built with hidden visibility, so that the module state is its own.

#include "AbstractPlugin.h"
#include "ErrorLibrary.h"
#include "FrameworkExport.h"
#include "PluginBuildKey.h"

#include "Platform/ModuleState.h"

#include <new>

#define PLUGIN_FACTORY_EXPORT extern "C" PLUGINFRAMEWORK_PLUGIN_EXPORT
// The factory's exported name: the function PLUGIN_IMPLEMENT_FACTORY defines, for GetProcAddress.
#define PLUGIN_FACTORY_NAME "CreatePlugin"

#define PLUGIN_IMPLEMENT_FACTORY(PluginClass)                                        \
  PLUGIN_IMPLEMENT_BUILD_INFO                                                        \
  PLUGIN_FACTORY_EXPORT AbstractPlugin* CreatePlugin() {                             \
    AFX_MANAGE_STATE(AfxGetStaticModuleState());                                     \
    try {                                                                            \
      return new PluginClass;                                                        \
    } catch (...) {                                                                  \
      return nullptr;                                                                \
    }                                                                                \
  }

// The factory's type, for GetProcAddress.
typedef AbstractPlugin* (*PluginFactory)();
