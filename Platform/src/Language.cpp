// The known languages and the order in which language libraries are tried.

#include "Language.h"

#include <algorithm>
#include <cctype>

namespace Platform::Detail {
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

// Compares the whole of language with the first two characters of each locale, so only a
// two-letter lower-case code can match. The scan stops at its first hit, which makes the table
// order matter: "de" gives de_DE, not de_AT.
const LanguageInfo* PrimaryOf(const std::string& language) {
  for (const LanguageInfo& info : kLanguages) {
    if (language.compare(0, std::string::npos, info.locale, 2) == 0) return &info;
  }
  return nullptr;
}

}  // namespace

const LanguageInfo* FindLanguage(const std::string& setting) {
  // language[_territory][.codeset][@modifier]
  std::string name = setting.substr(0, setting.find_first_of(".@"));
  // Turns "de-CH" into the table's "de_CH" before the split, so one search for '_' serves both
  // spellings.
  std::replace(name.begin(), name.end(), '-', '_');
  const std::size_t separator = name.find('_');
  std::string language = name.substr(0, separator);
  std::string territory = separator == std::string::npos ? std::string() : name.substr(separator + 1);
  // tolower and toupper are undefined for negative values other than EOF, hence the cast to
  // unsigned char first.
  for (char& c : language) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  for (char& c : territory) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  // Turns away "C" and "POSIX", whose language part has one or five letters, and the empty
  // setting.
  if (language.size() != 2) return nullptr;
  const std::string locale = language + "_" + territory;
  for (const LanguageInfo& info : kLanguages) {
    if (locale == info.locale) return &info;
  }
  // "de" alone builds "de_", which equals no table entry, so a bare language ends here just as an
  // unlisted region does. A two-letter code that is not in the table still gives null.
  return PrimaryOf(language);
}

// Matches the full id only; unlike the overload for settings, it does not fall back to the
// language's primary entry.
const LanguageInfo* FindLanguage(WORD id) {
  for (const LanguageInfo& info : kLanguages) {
    if (info.id == id) return &info;
  }
  return nullptr;
}

std::vector<std::wstring> LanguageAbbreviations(WORD threadLanguage, const std::vector<std::string>& settings) {
  std::vector<std::wstring> result;
  auto add = [&result](const LanguageInfo* info) {
    // The elements are wstrings, so find compares the text of the abbreviation and not its
    // pointer.
    if (info != nullptr && std::find(result.begin(), result.end(), info->abbreviation) == result.end()) {
      result.emplace_back(info->abbreviation);
    }
  };
  auto addWithPrimary = [&add](const LanguageInfo* info) {
    if (info == nullptr) return;
    add(info);
    // de_AT adds DEA and then DEU; for de_DE the second add finds DEU present and does nothing.
    add(PrimaryOf(std::string(info->locale, 2)));
  };
  if (threadLanguage != 0) addWithPrimary(FindLanguage(threadLanguage));
  for (const std::string& setting : settings) addWithPrimary(FindLanguage(setting));
  // No usable setting (unset, C, POSIX): the user's language is the default one, as it is for
  // resource look-ups, rather than the neutral library alone.
  if (result.empty()) add(FindLanguage(kDefaultLanguage));
  // Must come after the test for an empty result, which it would otherwise defeat.
  result.emplace_back(L"LOC");
  return result;
}

}  // namespace Platform::Detail
