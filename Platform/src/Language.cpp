// The user's languages, the thread's UI language and language resource libraries.

#include "Language.h"

#include "Platform/Error.h"
#include "Platform/Module.h"
#include "Platform/Resources.h"
#include "Platform/String.h"

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>

namespace Platform {
namespace {

// The first entry of each language is its primary one.
const LanguageInfo kLanguages[] = {
    {"en_US", 0x0409, L"ENU"}, {"en_GB", 0x0809, L"ENG"}, {"en_AU", 0x0C09, L"ENA"}, {"en_CA", 0x1009, L"ENC"},
    {"en_NZ", 0x1409, L"ENZ"}, {"en_IE", 0x1809, L"ENI"}, {"en_ZA", 0x1C09, L"ENS"},
    {"de_DE", 0x0407, L"DEU"}, {"de_CH", 0x0807, L"DES"}, {"de_AT", 0x0C07, L"DEA"}, {"de_LU", 0x1007, L"DEL"},
    {"de_LI", 0x1407, L"DEC"},
    {"fr_FR", 0x040C, L"FRA"}, {"fr_BE", 0x080C, L"FRB"}, {"fr_CA", 0x0C0C, L"FRC"}, {"fr_CH", 0x100C, L"FRS"},
    {"fr_LU", 0x140C, L"FRL"},
    {"es_ES", 0x0C0A, L"ESN"}, {"es_MX", 0x080A, L"ESM"},
    {"it_IT", 0x0410, L"ITA"}, {"it_CH", 0x0810, L"ITS"},
    {"nl_NL", 0x0413, L"NLD"}, {"nl_BE", 0x0813, L"NLB"},
    {"pt_BR", 0x0416, L"PTB"}, {"pt_PT", 0x0816, L"PTG"},
    {"sv_SE", 0x041D, L"SVE"}, {"da_DK", 0x0406, L"DAN"}, {"nb_NO", 0x0414, L"NOR"}, {"nn_NO", 0x0814, L"NON"},
    {"fi_FI", 0x040B, L"FIN"}, {"pl_PL", 0x0415, L"PLK"}, {"cs_CZ", 0x0405, L"CSY"}, {"sk_SK", 0x041B, L"SKY"},
    {"hu_HU", 0x040E, L"HUN"}, {"ru_RU", 0x0419, L"RUS"}, {"uk_UA", 0x0422, L"UKR"}, {"tr_TR", 0x041F, L"TRK"},
    {"el_GR", 0x0408, L"ELL"}, {"ja_JP", 0x0411, L"JPN"}, {"ko_KR", 0x0412, L"KOR"}, {"zh_CN", 0x0804, L"CHS"},
    {"zh_TW", 0x0404, L"CHT"}, {"ar_SA", 0x0401, L"ARA"}, {"he_IL", 0x040D, L"HEB"},
};

const LanguageInfo* PrimaryOf(const std::string& language) {
  for (const LanguageInfo& info : kLanguages) {
    if (language.compare(0, std::string::npos, info.locale, 2) == 0) return &info;
  }
  return nullptr;
}

thread_local WORD tThreadLanguage = 0;

}  // namespace

const LanguageInfo* FindLanguage(const std::string& setting) {
  // language[_territory][.codeset][@modifier]
  std::string name = setting.substr(0, setting.find_first_of(".@"));
  std::replace(name.begin(), name.end(), '-', '_');
  const std::size_t separator = name.find('_');
  std::string language = name.substr(0, separator);
  std::string territory = separator == std::string::npos ? std::string() : name.substr(separator + 1);
  for (char& c : language) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  for (char& c : territory) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  if (language.size() != 2) return nullptr;
  const std::string locale = language + "_" + territory;
  for (const LanguageInfo& info : kLanguages) {
    if (locale == info.locale) return &info;
  }
  return PrimaryOf(language);
}

const LanguageInfo* FindLanguage(WORD id) {
  for (const LanguageInfo& info : kLanguages) {
    if (info.id == id) return &info;
  }
  return nullptr;
}

std::vector<std::string> UserLanguageSettings() {
  std::vector<std::string> settings;
  if (const char* list = std::getenv("LANGUAGE")) {
    std::string all(list);
    std::size_t start = 0;
    while (start <= all.size()) {
      const std::size_t end = std::min(all.find(':', start), all.size());
      if (end > start) settings.push_back(all.substr(start, end - start));
      start = end + 1;
    }
  }
  for (const char* variable : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char* value = std::getenv(variable);
    if (value != nullptr && value[0] != '\0') settings.emplace_back(value);
  }
  return settings;
}

std::vector<std::wstring> LanguageAbbreviations(WORD threadLanguage, const std::vector<std::string>& settings) {
  std::vector<std::wstring> result;
  auto add = [&result](const LanguageInfo* info) {
    if (info != nullptr && std::find(result.begin(), result.end(), info->abbreviation) == result.end()) {
      result.emplace_back(info->abbreviation);
    }
  };
  auto addWithPrimary = [&add](const LanguageInfo* info) {
    if (info == nullptr) return;
    add(info);
    add(PrimaryOf(std::string(info->locale, 2)));
  };
  if (threadLanguage != 0) addWithPrimary(FindLanguage(threadLanguage));
  for (const std::string& setting : settings) addWithPrimary(FindLanguage(setting));
  // No usable setting (unset, C, POSIX): the user's language is the default one, as it is for
  // resource look-ups, rather than the neutral library alone.
  if (result.empty()) add(FindLanguage(kDefaultLanguage));
  result.emplace_back(L"LOC");
  return result;
}

WORD DefaultUILanguage() {
  for (const std::string& setting : UserLanguageSettings()) {
    if (const LanguageInfo* info = FindLanguage(setting)) return info->id;
  }
  return kDefaultLanguage;
}

}  // namespace Platform

LANGID GetThreadUILanguage() {
  return Platform::tThreadLanguage != 0 ? Platform::tThreadLanguage : Platform::DefaultUILanguage();
}

LANGID SetThreadUILanguage(LANGID language) {
  Platform::tThreadLanguage = language;
  return GetThreadUILanguage();
}

HINSTANCE AfxLoadLangResourceDLL(LPCWSTR pattern) {
  if (pattern == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  const std::wstring text(pattern);
  const std::size_t slot = text.find(L"%s");
  if (slot == std::wstring::npos) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  const std::vector<std::wstring> abbreviations =
      Platform::LanguageAbbreviations(Platform::tThreadLanguage, Platform::UserLanguageSettings());
  for (const std::wstring& abbreviation : abbreviations) {
    const std::wstring name = text.substr(0, slot) + abbreviation + text.substr(slot + 2);
    struct stat status{};
    if (stat(CString(name.c_str()).ToUtf8().c_str(), &status) != 0 || !S_ISREG(status.st_mode)) continue;
    if (HINSTANCE module = LoadLibraryW(name.c_str())) return module;
  }
  SetLastError(ERROR_MOD_NOT_FOUND);
  return nullptr;
}
