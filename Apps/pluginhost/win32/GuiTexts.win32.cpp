// The desktop host's own words: English in the executable, other languages in satellites beside it.

#include "GuiApp.win32.h"

#include "Platform/Module.h"

#include <shlwapi.h>

void CGuiApp::LoadTexts() {
  // The framework's rule for its satellites, applied to the executable: pluginhost%s.dll beside
  // it, tried in the order of the user's languages, so both speak the same language. Without
  // one (English, or a language with no satellite) the executable's own English texts serve.
  wchar_t path[MAX_PATH];
  const DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH);
  if (length == 0 || length >= MAX_PATH)
    return;
  PathRemoveExtensionW(path);
  CString pattern = CString(path) + L"%s" + Platform::kLibrarySuffix;
  mhTexts = AfxLoadLangResourceDLL(pattern);
}

CString CGuiApp::Text(UINT id) const {
  CString text;
  if (mhTexts == nullptr || !text.LoadString(mhTexts, id) || text.IsEmpty())
    text.LoadString(GetModuleHandleW(nullptr), id);
  return text;
}
