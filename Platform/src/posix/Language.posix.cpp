// POSIX backend: the thread's UI language. May contain: GetThreadUILanguage, SetThreadUILanguage
// and GetOsThreadLanguageChoice (Os.h).

#include "Language.h"
#include "Os.h"

#include "Platform/Resources.h"

namespace Platform::Detail {
namespace {

thread_local WORD tThreadLanguage = 0;

// The first known language of the user's settings, else English (US).
WORD DefaultUILanguage() {
  for (const std::string& setting : GetOsUserLanguages()) {
    if (const LanguageInfo* info = FindLanguage(setting)) return info->id;
  }
  return kDefaultLanguage;
}

}  // namespace

WORD GetOsThreadLanguageChoice() { return tThreadLanguage; }

}  // namespace Platform::Detail

LANGID GetThreadUILanguage() {
  return Platform::Detail::tThreadLanguage != 0 ? Platform::Detail::tThreadLanguage : Platform::Detail::DefaultUILanguage();
}

LANGID SetThreadUILanguage(LANGID language) {
  Platform::Detail::tThreadLanguage = language;
  return GetThreadUILanguage();
}
