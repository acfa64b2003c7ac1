#pragma once
// Internal: the name pattern under which the manager looks for its satellite text library.

#include "Platform/Types.h"

// Turns path, the framework library's full file name as GetModuleFileNameW returned it in a
// MAX_PATH buffer (length characters), into the satellite pattern in place: the extension, dot
// included, becomes "%s.so", so .../libPluginFramework.so gives .../libPluginFramework%s.so.
// Returns false, leaving path as it was, when the call failed or cut the name (length 0 or
// MAX_PATH) or when the extension starts at index MAX_PATH - 7 or later, where the filled-in
// name (a three-letter abbreviation, ".so" and the terminator: 7 characters) would not fit.
bool MakeSatellitePattern(wchar_t* path, DWORD length);
