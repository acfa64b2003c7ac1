#include "PluginManager.h"

#include "ErrorState.h"
#include "ErrorTexts.h"
#include "FrameworkModule.h"
#include "LoadLocks.h"
#include "PluginLoader.h"
#include "SatellitePath.h"
#include "ThreadWait.h"
#include "UIThread.h"
#include "XMLReader.h"

#include "Platform/Com.h"

#include "Platform/Error.h"
#include "Platform/Module.h"
#include "Platform/Resources.h"
#include "Platform/Sync.h"

#include <new>

PluginManager* PluginManager::pinstance = nullptr;
HINSTANCE& PluginManager::mhSatResHandle = ErrorState::mhSatResHandle;
LockedString& PluginManager::msLastError = ErrorState::msLastError;

PluginManager* PluginManager::Instance() {
  if (pinstance == nullptr)
    pinstance = new (std::nothrow) PluginManager();
  return pinstance;
}

PluginManager::PluginManager()
    : mpLoader(nullptr),
      mpLoadedPlugin(nullptr),
      mpUIThread(nullptr),
      mpXMLReader(nullptr),
      mbForceLoading(false),
      mpUnloadCompleteEvent(nullptr) {
  HINSTANCE framework = FrameworkModuleHandle();
  wchar_t path[MAX_PATH];
  // A null module would name the executable, whose folder is not where the satellites are.
  DWORD length = framework != nullptr ? GetModuleFileNameW(framework, path, MAX_PATH) : 0;
  if (MakeSatellitePattern(path, length))
    mhSatResHandle = AfxLoadLangResourceDLL(path);

  mpUnloadCompleteEvent = new CEvent(FALSE, TRUE);
  mpUnloadCompleteEvent->SetEvent();
}

// Teardown, in this order:
//  1. unload the loaded plug-in unless an unload is in progress   (with loading and unloading)
//  2. end the manager UI thread and wait for it                   (with the manager UI thread)
//  3. release the records' icons but the host's, delete the records
//  4. delete the loader
//  5. delete a reader that Initialize left                        (with the XML reader)
//  6. delete the unload event
//  7. release COM if Initialize holds it                          (with start-up)
PluginManager::~PluginManager() {
  if (IsAPluginLoaded())
    UnloadLoadedPlugin(false);

  // The thread object deletes itself; the wait keeps a handle of its own and serves sends.
  if (mpUIThread != nullptr) {
    QuitThreadAndWait(mpUIThread);
    mpUIThread = nullptr;
  }

  // The records share their icons with every copy of them but own none; the registry's end is
  // the icons' end, except for the one the host's main window may still show.
  for (auto& entry : mPluginRegistry) {
    const HICON icon = entry.second->GetIcon();
    if (icon != nullptr && icon != mhHostIcon)
      DestroyIcon(icon);
    delete entry.second;
  }
  mPluginRegistry.clear();

  delete mpLoader;
  mpLoader = nullptr;

  delete mpXMLReader;
  mpXMLReader = nullptr;

  delete mpUnloadCompleteEvent;
  mpUnloadCompleteEvent = nullptr;

  // Only the entry that Initialize took and kept; its failure paths gave theirs back already.
  if (mbComHeld) {
    CoUninitialize();
    mbComHeld = false;
  }

  if (pinstance == this)
    pinstance = nullptr;
}

bool PluginManager::IsAPluginLoaded() {
  // The test never blocks.
  if (mbUnloadInProgress.load())
    return false;
  // An unload on another thread may empty the slot right after the test.
  std::lock_guard<std::mutex> slot(LoadedSlotLock());
  return mpLoadedPlugin != nullptr;
}

const PluginMetadata* PluginManager::GetPluginMetadata(const CString& id) {
  if (mPluginRegistry.empty())
    return nullptr;
  auto found = mPluginRegistry.find(id);
  return found != mPluginRegistry.end() ? found->second : nullptr;
}

CString PluginManager::GetPluginName(const CString& id) {
  auto found = mPluginRegistry.find(id);
  return found != mPluginRegistry.end() ? found->second->GetName() : CString();
}

const std::list<CString>& PluginManager::GetPluginOrder() const { return mPluginOrder; }

const std::map<CString, PluginMetadata*>& PluginManager::GetPluginRegistry() const { return mPluginRegistry; }

CString PluginManager::GetLastPluginFramworkError() { return msLastError; }

CString PluginManager::ErrorString(DWORD code) {
  LPWSTR buffer = nullptr;
  DWORD length = FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_ALLOCATE_BUFFER |
                                    FORMAT_MESSAGE_IGNORE_INSERTS,
                                nullptr, code, 0, reinterpret_cast<LPWSTR>(&buffer), 0, nullptr);
  if (length != 0 && buffer != nullptr) {
    CString text(buffer, static_cast<int>(length));
    LocalFree(buffer);
    // System texts end with a line break; only the first line is kept.
    for (int i = 0; i < text.GetLength(); ++i) {
      if (text[i] == L'\r' || text[i] == L'\n')
        return text.Left(i);
    }
    return text;
  }
  CString number;
  number.Format(L"%08x (%d)", code, static_cast<int>(code & 0xFFFFu));
  return LoadErrorText(TEXT_UNKNOWNSYSTEMERROR, number);
}
