#pragma once
// The user's languages: locale settings to language ids and the platform's three-letter
// abbreviations (ENU, DEU, ...). Internal to the POSIX implementation.

#include "Platform/Types.h"

#include <string>
#include <vector>

namespace Platform {

struct LanguageInfo {
  const char* locale;          // "de_DE"
  WORD id;                     // 0x0407
  const wchar_t* abbreviation; // "DEU"
};

// The known language of a locale setting such as "de_DE.UTF-8@euro", "de-CH" or "de" (a bare
// language or an unknown region gives the language's primary entry); null when unknown.
const LanguageInfo* FindLanguage(const std::string& setting);
const LanguageInfo* FindLanguage(WORD id);

// LANGUAGE (split at ':'), LC_ALL, LC_MESSAGES, LANG, in this order, empty ones left out.
std::vector<std::string> UserLanguageSettings();

// The language of a user without a usable setting: English (US).
constexpr WORD kDefaultLanguage = 0x0409;

// Abbreviations to try, in order: threadLanguage (if not 0), then each setting, each followed by
// its language's primary abbreviation; each once; the default language when none of these gave
// one; then "LOC".
std::vector<std::wstring> LanguageAbbreviations(WORD threadLanguage, const std::vector<std::string>& settings);

// The first known language of the user's settings, else English (US).
WORD DefaultUILanguage();

}  // namespace Platform
