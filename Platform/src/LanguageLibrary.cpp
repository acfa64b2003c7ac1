// AfxLoadLangResourceDLL: the first language library of the user's languages that loads.

#include "Language.h"
#include "Os.h"

#include "Platform/Error.h"
#include "Platform/Module.h"
#include "Platform/String.h"

HINSTANCE AfxLoadLangResourceDLL(LPCWSTR pattern) {
  if (pattern == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  const std::wstring text(pattern);
  // Only the first "%s" is replaced, by plain text substitution and not by a printf call, so other
  // percent signs in the pattern stay as they are.
  const std::size_t slot = text.find(L"%s");
  if (slot == std::wstring::npos) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  const std::vector<std::wstring> abbreviations = Platform::Detail::LanguageAbbreviations(
      Platform::Detail::GetOsThreadLanguageChoice(), Platform::Detail::GetOsUserLanguages());
  for (const std::wstring& abbreviation : abbreviations) {
    const std::wstring name = text.substr(0, slot) + abbreviation + text.substr(slot + 2);
    Platform::Detail::OsFileStatus status;
    // Skips names that are missing or are not plain files without calling the loader for them.
    if (!Platform::Detail::GetOsFileStatus(CString(name), status) || !status.regular) continue;
    // A library that exists but fails to load does not end the search; the next abbreviation is
    // tried.
    if (HINSTANCE module = LoadLibraryW(name.c_str())) return module;
  }
  SetLastError(ERROR_MOD_NOT_FOUND);
  return nullptr;
}
