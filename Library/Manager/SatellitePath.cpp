#include "SatellitePath.h"

#include "Platform/Module.h"

#include <cwchar>
#include <cwctype>
#include <string>

namespace {
constexpr std::ptrdiff_t kAbbreviationLength = 3;
constexpr std::ptrdiff_t kSuffixLength = std::char_traits<wchar_t>::length(Platform::kLibrarySuffix);
// Room the filled-in name needs from the extension on: abbreviation, suffix and terminator.
constexpr std::ptrdiff_t kSatelliteRoom = kAbbreviationLength + kSuffixLength + 1;

// Where the extension to replace starts: at the library suffix when only a version follows it
// (".so.1", ".so.0.1.0"), else at the last extension.
wchar_t* ExtensionToReplace(wchar_t* path) {
  wchar_t* last = PathFindExtensionW(path);
  for (wchar_t* suffix = std::wcsstr(path, Platform::kLibrarySuffix); suffix != nullptr && suffix < last;
       suffix = std::wcsstr(suffix + 1, Platform::kLibrarySuffix)) {
    const wchar_t* p = suffix + kSuffixLength;
    bool version = *p == L'.';
    while (version && *p == L'.') {
      ++p;
      version = std::iswdigit(*p) != 0;
      while (std::iswdigit(*p))
        ++p;
    }
    if (version && *p == L'\0')
      return suffix;
  }
  return last;
}

}  // namespace

bool MakeSatellitePattern(wchar_t* path, DWORD length) {
  if (length == 0 || length >= MAX_PATH)
    return false;
  wchar_t* extension = ExtensionToReplace(path);
  if ((extension - path) + kSatelliteRoom > MAX_PATH)
    return false;
  const std::wstring pattern = std::wstring(L"%s") + Platform::kLibrarySuffix;
  lstrcpyW(extension, pattern.c_str());
  return true;
}
