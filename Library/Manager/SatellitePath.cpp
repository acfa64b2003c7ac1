#include "SatellitePath.h"

#include "Platform/Module.h"

namespace {
const wchar_t kSatelliteSuffix[] = L"%s.so";
// Room the filled-in suffix needs from the extension on: "ENU.so" and the terminator.
const std::ptrdiff_t kSatelliteRoom = 7;
}  // namespace

bool MakeSatellitePattern(wchar_t* path, DWORD length) {
  if (length == 0 || length >= MAX_PATH)
    return false;
  wchar_t* extension = PathFindExtensionW(path);
  if ((extension - path) + kSatelliteRoom > MAX_PATH)
    return false;
  lstrcpyW(extension, kSatelliteSuffix);
  return true;
}
