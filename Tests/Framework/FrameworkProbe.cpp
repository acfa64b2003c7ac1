// Child process of LanguageTest: builds the manager under the environment it was started with
// and prints which satellite library the constructor found and the text a failure reports.
// Output: line 1 the satellite's full path (empty: none), line 2 text 113 for "plugins.xml".

#include "ErrorTexts.h"
#include "PluginManager.h"

#include "Platform/Module.h"

#include <cstdio>

int main() {
  PluginManager* manager = PluginManager::Instance();
  if (manager == nullptr)
    return 2;
  CString satellite;
  if (PluginManager::mhSatResHandle != nullptr) {
    wchar_t path[MAX_PATH] = {};
    if (GetModuleFileNameW(PluginManager::mhSatResHandle, path, MAX_PATH) != 0)
      satellite = path;
  }
  ReportError(TEXT_NOCONFIGURATION, L"plugins.xml");
  const CString text = manager->GetLastPluginFramworkError();
  std::printf("%s\n%s\n", satellite.ToUtf8().c_str(), text.ToUtf8().c_str());
  delete manager;
  return 0;
}
