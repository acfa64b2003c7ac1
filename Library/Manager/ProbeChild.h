#pragma once
// Internal: the probe program's side of the library probe in a child process (IsolatedProbe.h
// is the manager's). The probe program (Library/Probe) is only a main that calls this, so the
// steps it runs are the framework library's own, with the library's state, against the same
// framework that the plug-ins link.
//
// On its channel from the manager the child reads, in this order:
//  1. "S", the satellite library's path (empty: none) and the language of resource lookups; it
//     answers "H" when it is ready
//  2. for each plug-in, "P", the folder its names are relative to, its id and its libraries'
//     names; it answers "L" and the name before each library after the first is loaded, then
//     "R" and the result (ProbeWire's FormatProbed)
// and it ends when the channel closes. Exported for the probe program only; no host calls it.

#include "FrameworkExport.h"

// The child's main: 0 when the channel closed, 2 when it was not started by a manager or was
// sent a line it does not know.
extern "C" PLUGINFRAMEWORK_API int PluginFrameworkProbeMain(void);
