#pragma once
// The known languages: locale settings to language ids and the platform's three-letter
// abbreviations (ENU, DEU, ...), and the order in which language libraries are tried.

#include "Platform/Types.h"

#include <string>
#include <vector>

namespace Platform::Detail {

struct LanguageInfo {
  const char* locale;          // "de_DE"
  WORD id;                     // 0x0407
  const wchar_t* abbreviation; // "DEU"
};

// The known language of a locale setting such as "de_DE.UTF-8@euro", "de-CH" or "de" (a bare
// language or an unknown region gives the language's primary entry); null when unknown.
const LanguageInfo* FindLanguage(const std::string& setting);
const LanguageInfo* FindLanguage(WORD id);

// The language of a user without a usable setting: English (US).
constexpr WORD kDefaultLanguage = 0x0409;

// Abbreviations to try, in order: threadLanguage (if not 0), then each setting, each followed by
// its language's primary abbreviation; each once; the default language when none of these gave
// one; then "LOC".
std::vector<std::wstring> LanguageAbbreviations(WORD threadLanguage, const std::vector<std::string>& settings);

}  // namespace Platform::Detail
