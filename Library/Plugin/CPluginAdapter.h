#pragma once
// Internal: the framework's side of the C plug-in interface (PluginC.h). A library that exports
// PLUGINC_ENTRY_NAME gives its objects through an adapter that is an AbstractPlugin, so the
// manager loads, binds, runs, checks and unloads it exactly as a plug-in of the C++ interface;
// the adapter turns the manager's calls into the table's callbacks and the table's functions
// into AbstractPlugin's and CThreadJob's. Not exported.

#include "AbstractPlugin.h"

#include "Platform/String.h"
#include "Platform/Types.h"

// Whether library exports the C plug-in entry. Any thread.
bool HasCPluginEntry(HMODULE library);

// The object of library's C entry, named as the descriptor names it (for the texts). Null when the
// entry fails or its table is refused: then refused is set and the reason, naming the library, is
// the last error; nothing of the plug-in's stays behind. The thread that loads the library.
AbstractPlugin* CreateCPluginObject(HMODULE library, const CString& name, bool& refused);
