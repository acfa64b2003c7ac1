// Windows backend: the user's languages. May contain: GetOsUserLanguages and
// GetOsThreadLanguageChoice (Os.h); the thread's UI language is the system's own.

#include "Os.h"

namespace Platform::Detail {

// The user's UI language as a locale name ("de-DE").
std::vector<std::string> GetOsUserLanguages() {
  std::vector<std::string> settings;
  wchar_t name[LOCALE_NAME_MAX_LENGTH];
  if (LCIDToLocaleName(MAKELCID(GetUserDefaultUILanguage(), SORT_DEFAULT), name, LOCALE_NAME_MAX_LENGTH, 0) > 0) {
    const std::string text = CString(name).ToUtf8();
    if (!text.empty()) settings.push_back(text);
  }
  return settings;
}

// The system keeps no record of a choice, only the language in effect: one that differs from
// the user's is taken as the thread's own.
WORD GetOsThreadLanguageChoice() {
  const LANGID current = GetThreadUILanguage();
  return current != GetUserDefaultUILanguage() ? current : 0;
}

}  // namespace Platform::Detail
