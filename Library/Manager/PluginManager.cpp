#include "PluginManager.h"
#include "PluginManagerPrivate.h"

#include "ErrorLibrary.h"
#include "ErrorState.h"
#include "ErrorTexts.h"
#include "FileTrust.h"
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
#include "Platform/Window.h"

#include <map>
#include <new>
#include <stdexcept>

PluginManagerPrivate* PluginManagerPrivate::pinstance = nullptr;
HINSTANCE& PluginManager::mhSatResHandle = ErrorState::mhSatResHandle;
LockedString& PluginManager::msLastError = ErrorState::msLastError;

PluginManager* PluginManager::Instance() {
  PluginManagerPrivate*& instance = PluginManagerPrivate::pinstance;
  if (instance == nullptr) {
    PluginManager* manager = new (std::nothrow) PluginManager();
    instance = manager != nullptr ? manager->mpPrivate : nullptr;
  }
  return instance != nullptr ? instance->mpOwner : nullptr;
}

PluginManager::PluginManager() : mpPrivate(new PluginManagerPrivate(*this)) {}

PluginManager::~PluginManager() {
  delete mpPrivate;
  if (PluginManagerPrivate::pinstance == mpPrivate)
    PluginManagerPrivate::pinstance = nullptr;
}

PluginManagerPrivate& PluginManagerPrivate::Of(PluginManager& manager) {
  if (pinstance == nullptr || pinstance->mpOwner != &manager)
    throw std::logic_error("not the manager that Instance() made");
  return *pinstance;
}

int PluginManager::Initialize(CWnd* parent) { return mpPrivate->Initialize(parent); }

int PluginManager::LoadPlugin(const CString& id, CView* view) {
  if (mpPrivate->mpLoader == nullptr)
    return ErrorLibrary::NOTSUCCESSFUL;
  return mpPrivate->mpLoader->Load(id, false, view, false);
}

void PluginManager::UnloadLoadedPlugin(bool exitApp) { mpPrivate->UnloadLoadedPlugin(exitApp); }

bool PluginManager::IsAPluginLoaded() { return mpPrivate->IsAPluginLoaded(); }

bool PluginManager::IsAPluginRunning() { return mpPrivate->IsAPluginRunning(); }

const PluginMetadata* PluginManager::GetLoadedPluginMetadata() { return mpPrivate->GetLoadedPluginMetadata(); }

HWND PluginManager::GetLoadedPluginWindow() { return mpPrivate->GetLoadedPluginWindow(); }

std::set<UINT> PluginManager::GetLoadedPluginMessages() { return mpPrivate->GetLoadedPluginMessages(); }

int PluginManager::PostPluginMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  return mpPrivate->PostPluginMessage(message, wParam, lParam);
}

const DiscoveryReport& PluginManager::GetDiscoveryReport() const { return mpPrivate->mDiscoveryReport; }

DiscoveryReport& PluginManager::GetDiscoveryReport() { return mpPrivate->mDiscoveryReport; }

void PluginManager::SetPluginFolder(const CString& folder) { mpPrivate->msPluginFolder = folder; }

namespace {

// A setting of the start-up: once Initialize was called it would change nothing, or half of what
// runs, so it is refused and the setting stays.
template <typename Set>
int BeforeInitialize(const PluginManagerPrivate& manager, Set set) {
  if (manager.mbInitializeCalled)
    return ErrorLibrary::NOTSUCCESSFUL;
  set();
  return ErrorLibrary::SUCCESSFUL;
}

}  // namespace

int PluginManager::SetFileOwnershipCheck(bool enabled) {
  return BeforeInitialize(*mpPrivate, [&] { FileTrust::SetEnforced(enabled); });
}

int PluginManager::SetInProcessProbe(bool inProcess) {
  return BeforeInitialize(*mpPrivate, [&] { mpPrivate->mProbeSettings.inProcess = inProcess; });
}

int PluginManager::SetVerdictCache(bool enabled, const CString& folder) {
  return BeforeInitialize(*mpPrivate, [&] {
    mpPrivate->mProbeSettings.cache = enabled;
    mpPrivate->mProbeSettings.cacheFolder = folder;
  });
}

int PluginManager::SetProbeTimeLimit(DWORD milliseconds) {
  return BeforeInitialize(*mpPrivate, [&] {
    mpPrivate->mProbeSettings.timeLimit = milliseconds != 0 ? milliseconds : ProbeSettings::kDefaultTimeLimit;
  });
}

void PluginManager::SetHostMainWindow(HWND window) { mpPrivate->mhNamedMainWindow.store(window); }

int PluginManager::SetOwnComThread(bool own) {
  return BeforeInitialize(*mpPrivate, [&] { mpPrivate->mbOwnComThread = own; });
}

int PluginManager::SetConfigurationFile(const CString& path) {
  return BeforeInitialize(*mpPrivate, [&] { mpPrivate->msConfigurationFile = path; });
}

int PluginManager::SetRestoreCurrentDirectory(bool restore) {
  return BeforeInitialize(*mpPrivate, [&] { mpPrivate->mbRestoreCurrentDirectory = restore; });
}

PluginManagerPrivate::PluginManagerPrivate(PluginManager& owner)
    : mpOwner(&owner),
      mpLoader(nullptr),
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
    ErrorState::mhSatResHandle = AfxLoadLangResourceDLL(path);

  // A previous manager's switch does not carry over.
  FileTrust::SetEnforced(true);
  mpUnloadCompleteEvent = new CEvent(FALSE, TRUE);
  mpUnloadCompleteEvent->SetEvent();
  RegisterManagerLink(this);
}

// Teardown, in this order:
//  1. unload the loaded plug-in unless an unload is in progress   (with loading and unloading)
//  2. end the manager UI thread and wait for it                   (with the manager UI thread)
//     and stop answering the Plugin layer (ManagerLink.h)
//  3. release the records' icons but the host's, delete the records
//  4. delete the loader
//  5. delete a reader that Initialize left                        (with the XML reader)
//  6. delete the unload event
//  7. release COM if Initialize holds it                          (with start-up)
PluginManagerPrivate::~PluginManagerPrivate() {
  if (IsAPluginLoaded())
    UnloadLoadedPlugin(false);

  // The thread object deletes itself; the wait keeps a handle of its own and serves sends.
  if (mpUIThread != nullptr) {
    QuitThreadAndWait(mpUIThread);
    mpUIThread = nullptr;
  }
  UnregisterManagerLink(this);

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
}

bool PluginManagerPrivate::IsAPluginLoaded() {
  // The test never blocks.
  if (mbUnloadInProgress.load())
    return false;
  // An unload on another thread may empty the slot right after the test.
  std::lock_guard<std::mutex> slot(LoadedSlotLock());
  return mpLoadedPlugin != nullptr;
}

CString PluginManagerPrivate::LoadedPluginName() {
  const PluginMetadata* record = GetLoadedPluginMetadata();
  return record != nullptr ? record->GetName() : CString();
}

const PluginMetadata* PluginManager::GetPluginMetadata(const CString& id) {
  const std::map<CString, PluginMetadata*>& registry = mpPrivate->mPluginRegistry;
  if (registry.empty())
    return nullptr;
  auto found = registry.find(id);
  return found != registry.end() ? found->second : nullptr;
}

CString PluginManager::GetPluginName(const CString& id) {
  const std::map<CString, PluginMetadata*>& registry = mpPrivate->mPluginRegistry;
  auto found = registry.find(id);
  return found != registry.end() ? found->second->GetName() : CString();
}

const std::list<CString>& PluginManager::GetPluginOrder() const { return mpPrivate->mPluginOrder; }

const std::map<CString, PluginMetadata*>& PluginManager::GetPluginRegistry() const {
  return mpPrivate->mPluginRegistry;
}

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
