#pragma once
// Internal: the name pattern under which the manager looks for its satellite text library.

#include "Platform/Types.h"

// Turns path, the framework library's full file name as GetModuleFileNameW returned it in a
// MAX_PATH buffer (length characters), into the satellite pattern in place: the extension, dot
// included (with the version after the library suffix, if any: ".so.1"), becomes "%s" followed by
// the system's library suffix (Platform::kLibrarySuffix), so
// the abbreviation filled in names a library beside the framework's own. Returns false, leaving
// path as it was, when the call failed or cut the name (length 0 or MAX_PATH) or when the
// filled-in name (a three-letter abbreviation, the suffix and the terminator from the extension
// on) would not fit in MAX_PATH characters.
bool MakeSatellitePattern(wchar_t* path, DWORD length);
