/*
 * Turns a module path into a file name pattern in place, checking the length before it writes.
 */
#include "SatellitePath.h"

#include "Platform/Module.h"

#include <string>

namespace {
constexpr std::ptrdiff_t kAbbreviationLength = 3;
constexpr std::ptrdiff_t kSuffixLength = std::char_traits<wchar_t>::length(Platform::kLibrarySuffix);
// Room the filled-in name needs from the extension on: abbreviation, suffix and terminator.
constexpr std::ptrdiff_t kSatelliteRoom = kAbbreviationLength + kSuffixLength + 1;
}  // namespace

bool MakeSatellitePattern(wchar_t* path, DWORD length) {
  if (length == 0 || length >= MAX_PATH)
    return false;
  wchar_t* extension = PathFindExtensionW(path);
  // With a four-character suffix the room is 3 + 4 + 1 = 8, so where MAX_PATH is 260 the extension
  // may start at index 252 at most.
  if ((extension - path) + kSatelliteRoom > MAX_PATH)
    return false;
  const std::wstring pattern = std::wstring(L"%s") + Platform::kLibrarySuffix;
  lstrcpyW(extension, pattern.c_str());
  return true;
}
