// The C host interface (PluginHost.h) over PluginManager. One framework per process; the host's
// main thread starts and ends it, the queries of any thread read it in between. Every function
// opens a CallReason, so that PluginHost_GetCallError answers for the calling thread's last call.

#include "PluginHost.h"

#include "CallReason.h"
#include "DiscoveryReport.h"
#include "ErrorLibrary.h"
#include "ErrorTexts.h"
#include "MessageLibrary.h"
#include "PluginManager.h"
#include "PluginMetadata.h"

#include "Platform/Messages.h"
#include "Platform/String.h"
#include "Platform/Window.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <iterator>
#include <list>
#include <memory>
#include <mutex>
#include <set>
#include <string>

static_assert(PLUGINHOST_SUCCESSFUL == ErrorLibrary::SUCCESSFUL &&
                  PLUGINHOST_NOTSUCCESSFUL == ErrorLibrary::NOTSUCCESSFUL && PLUGINHOST_DLLMISSING == ErrorLibrary::DLLMISSING &&
                  PLUGINHOST_PLUGINNOTCREATED == ErrorLibrary::PLUGINNOTCREATED &&
                  PLUGINHOST_DONOTLOADPLUGINUI == ErrorLibrary::DONOTLOADPLUGINUI,
              "the C result codes are the framework's");
static_assert(PLUGINHOST_OUTCOME_REGISTERED == DiscoveryReport::OUTCOME_REGISTERED &&
                  PLUGINHOST_OUTCOME_UNREADABLE == DiscoveryReport::OUTCOME_UNREADABLE &&
                  PLUGINHOST_OUTCOME_NOID == DiscoveryReport::OUTCOME_NOID &&
                  PLUGINHOST_OUTCOME_DUPLICATEID == DiscoveryReport::OUTCOME_DUPLICATEID &&
                  PLUGINHOST_OUTCOME_INACTIVEDESCRIPTOR == DiscoveryReport::OUTCOME_INACTIVEDESCRIPTOR &&
                  PLUGINHOST_OUTCOME_INACTIVECONFIGURATION == DiscoveryReport::OUTCOME_INACTIVECONFIGURATION &&
                  PLUGINHOST_OUTCOME_NOLIBRARY == DiscoveryReport::OUTCOME_NOLIBRARY &&
                  PLUGINHOST_OUTCOME_REJECTED == DiscoveryReport::OUTCOME_REJECTED,
              "the C outcomes are the report's");
static_assert(sizeof(PluginHostChar) == 2, "PluginHostChar holds UTF-16 units");

namespace {

constexpr const wchar_t* kRegisteredNames[] = {
#define PLUGINHOST_REGISTERED_NAME(member, registered) registered,
    PLUGIN_MESSAGE_LIST(PLUGINHOST_REGISTERED_NAME)
#undef PLUGINHOST_REGISTERED_NAME
};

constexpr bool SameName(const char* narrow, const wchar_t* wide) {
  for (; *narrow != 0 || *wide != 0; ++narrow, ++wide) {
    if (static_cast<wchar_t>(*narrow) != *wide)
      return false;
  }
  return true;
}

// The header's name macros, narrow and wide, are names the framework registers.
constexpr bool Registered(const char* narrow, const wchar_t* wide) {
  bool found = false;
  for (const wchar_t* name : kRegisteredNames)
    found = found || SameName(narrow, name);
  return found && SameName(narrow, wide);
}

}  // namespace

static_assert(Registered(PLUGINHOST_MSG_REBOOT_A, PLUGINHOST_MSG_REBOOT) &&
                  Registered(PLUGINHOST_MSG_SHUTDOWN_A, PLUGINHOST_MSG_SHUTDOWN) &&
                  Registered(PLUGINHOST_MSG_DISABLECLOSE_A, PLUGINHOST_MSG_DISABLECLOSE) &&
                  Registered(PLUGINHOST_MSG_ENABLECLOSE_A, PLUGINHOST_MSG_ENABLECLOSE) &&
                  Registered(PLUGINHOST_MSG_UPDCAPTION_A, PLUGINHOST_MSG_UPDCAPTION),
              "the header's message names are the framework's");

namespace {

// The view of a window the framework made no object for: attached, so the window stays the
// host's (never subclassed or destroyed) and the plug-in's window is made inside it.
class CHandleView : public CView {
public:
  ~CHandleView() override { Detach(); }
};

// Keeps the calls of any thread apart from start-up and teardown: a query runs only while
// neither does, and they wait for the queries that run. A query never waits here, so a plug-in's
// thread that asks during a teardown that waits for it is refused, not blocked.
class Gate {
public:
  bool EnterQuery() {
    std::lock_guard<std::mutex> lock(mLock);
    if (mbChanging)
      return false;
    ++mnQueries;
    return true;
  }
  void LeaveQuery() {
    std::lock_guard<std::mutex> lock(mLock);
    if (--mnQueries == 0)
      mQueriesDone.notify_all();
  }
  void BeginChange() {
    std::unique_lock<std::mutex> lock(mLock);
    mbChanging = true;
    mQueriesDone.wait(lock, [this] { return mnQueries == 0; });
  }
  void EndChange() {
    std::lock_guard<std::mutex> lock(mLock);
    mbChanging = false;
  }

private:
  std::mutex mLock;
  std::condition_variable mQueriesDone;
  int mnQueries = 0;
  bool mbChanging = false;
};

std::atomic<PluginManager*> gManager{nullptr};
// The thread that started the framework (the host's main thread) until its teardown; 0 before.
std::atomic<DWORD> gMainThread{0};
// A start-up succeeded, and no teardown began since.
std::atomic<bool> gbStarted{false};
Gate gGate;
// Why the last start-up failed; empty after a success and a teardown.
LockedString gsStartupError;
// The settings for the next start-up, and gMainThread's change, under this lock.
std::mutex gSettingsLock;
CString gsPluginFolder;
CString gsConfigurationFile;
bool gbRestoreCurrentDirectory = false;
bool gbFileOwnershipCheck = true;
// Host's main thread only.
CView* gpView = nullptr;
std::unique_ptr<CHandleView> gpHandleView;

// The framework's texts come from the satellite that a manager chooses when it is made. A reason
// given before the first start-up has it chosen the same way, by a manager made for that alone.
// Under this lock, as PluginManager::Instance is not synchronised and the manager's constructor
// writes the satellite's handle, which the texts read.
std::mutex gInstanceLock;

template <UINT Id, typename... Params, typename... Args>
CString HostText(TextId<Id, Params...> text, const Args&... args) {
  std::lock_guard<std::mutex> lock(gInstanceLock);
  if (ErrorState::mhSatResHandle == nullptr && gManager.load() == nullptr)
    delete PluginManager::Instance();
  return LoadErrorText(text, args...);
}

// Watches start-up's discovery for the interface's reasons: whether the plug-in folder was
// entered and had candidates. A folder the host named that cannot be entered is refused: no
// file of the folder searched instead is examined.
class FolderWatch : public DiscoveryReport::Observer {
public:
  void Reset(bool folderNamed) {
    mbFolderNamed = folderNamed;
    mbFolderSeen = false;
    mbEntered = false;
    mnCandidates = 0;
  }
  void OnFolder(const CString& folder, bool entered, const CString&) override {
    mbFolderSeen = true;
    mbEntered = entered;
    msFolder = folder;
  }
  bool OnCandidate(const CString&) override {
    ++mnCandidates;
    return mbEntered || !mbFolderNamed;
  }
  // Why a start-up that reached discovery registered nothing; empty when it did not reach it.
  CString Reason() const {
    if (!mbFolderSeen)
      return CString();
    if (!mbEntered && mbFolderNamed)
      return HostText(TEXT_HOST_NOFOLDER, msFolder);
    if (mnCandidates == 0)
      return HostText(TEXT_HOST_EMPTYFOLDER, msFolder);
    return HostText(TEXT_HOST_NOPLUGIN, msFolder);
  }

private:
  bool mbFolderNamed = false;
  bool mbFolderSeen = false;
  bool mbEntered = false;
  int mnCandidates = 0;
  CString msFolder;
};

FolderWatch gFolderWatch;

// The C interface's strings are UTF-16 on every system, as CString gives and takes them.
CString FromUtf16(const PluginHostChar* text) {
  std::u16string units;
  for (const PluginHostChar* unit = text; unit != nullptr && *unit != 0; ++unit)
    units.push_back(static_cast<char16_t>(*unit));
  return CString::FromUtf16(units);
}

// The buffer convention of PluginHost.h: as much as fits, never half a surrogate pair, and a
// terminating zero; the result is the whole length.
size_t CopyOut(const CString& text, PluginHostChar* buffer, size_t size) {
  const std::u16string units = text.ToUtf16();
  if (buffer != nullptr && size > 0) {
    // Converted again only when cut, as the cut must not leave half a pair.
    const std::u16string fits = units.size() < size ? units : text.ToUtf16(size - 1);
    std::copy(fits.begin(), fits.end(), buffer);
    buffer[fits.size()] = 0;
  }
  return units.size();
}

// A call of the host's main thread: false, with the reason, when the framework does not run or
// the caller is another thread.
bool OnMainThread(CallReason& reason, const wchar_t* function) {
  const DWORD main = gMainThread.load();
  if (main == 0) {
    reason.FailBecause(HostText(TEXT_HOST_NOTSTARTED));
    return false;
  }
  if (main != GetCurrentThreadId()) {
    reason.FailBecause(HostText(TEXT_HOST_WRONGTHREAD, function));
    return false;
  }
  return true;
}

// A call of any thread: query(manager, reason) while the framework runs (or has failed to start,
// when afterFailure) and no start-up or teardown runs; otherwise refused, with the reason.
template <typename Result, typename Query>
Result AnyThread(Result refused, bool afterFailure, Query query) {
  CallReason reason;
  if (!gGate.EnterQuery()) {
    reason.FailBecause(HostText(TEXT_HOST_CHANGING));
    return refused;
  }
  PluginManager* manager = gManager.load();
  Result result = refused;
  if (manager == nullptr || (!afterFailure && !gbStarted.load()))
    reason.FailBecause(HostText(TEXT_HOST_NOTSTARTED));
  else
    result = query(*manager, reason);
  gGate.LeaveQuery();
  return result;
}

// The record of id, or null with the reason.
const PluginMetadata* Record(PluginManager& manager, CallReason& reason, const PluginHostChar* id) {
  const PluginMetadata* record = manager.GetPluginMetadata(FromUtf16(id));
  if (record == nullptr)
    reason.FailBecause(HostText(TEXT_HOST_UNKNOWNID));
  return record;
}

// A text of id's record, or an empty string with the reason.
template <typename Text>
size_t RecordText(const PluginHostChar* id, PluginHostChar* buffer, size_t size, Text text) {
  return AnyThread(CopyOut(CString(), buffer, size), false, [&](PluginManager& manager, CallReason& reason) {
    const PluginMetadata* record = Record(manager, reason, id);
    return record != nullptr ? CopyOut(text(*record), buffer, size) : CopyOut(CString(), buffer, size);
  });
}

// The element at index of a list, or null with the reason.
template <typename Item>
const Item* At(const std::list<Item>& items, int index, CallReason& reason) {
  if (index < 0 || static_cast<size_t>(index) >= items.size()) {
    reason.FailBecause(HostText(TEXT_HOST_BADINDEX, index));
    return nullptr;
  }
  return &*std::next(items.begin(), index);
}

// A copy of the report's entry at index: an entry outlives no lock of the report's.
template <typename Result, typename Read>
Result ReadEntry(int index, Result refused, Read read) {
  return AnyThread(refused, true, [&](PluginManager& manager, CallReason& reason) {
    const std::list<DiscoveryReport::Entry> entries = manager.GetDiscoveryReport().GetEntries();
    const DiscoveryReport::Entry* found = At(entries, index, reason);
    return found != nullptr ? read(*found) : refused;
  });
}

std::list<CString> Prerequisites(PluginManager& manager, CallReason& reason, const PluginHostChar* id, int list) {
  const PluginMetadata* record = Record(manager, reason, id);
  if (record == nullptr)
    return {};
  if (list == PLUGINHOST_REQUIRED)
    return record->GetRequiredPlugins();
  if (list == PLUGINHOST_RECOMMENDED)
    return record->GetRecommendedPlugins();
  reason.FailBecause(HostText(TEXT_HOST_BADLIST, list));
  return {};
}

// A setting for the next start-up: refused while the framework runs.
int SetForStartup(const wchar_t* function, void (*set)(const void*), const void* value) {
  CallReason reason;
  std::lock_guard<std::mutex> lock(gSettingsLock);
  const DWORD main = gMainThread.load();
  if (main != 0) {
    reason.FailBecause(main == GetCurrentThreadId() ? HostText(TEXT_HOST_RUNNING)
                                                   : HostText(TEXT_HOST_WRONGTHREAD, function));
    return ErrorLibrary::NOTSUCCESSFUL;
  }
  set(value);
  return ErrorLibrary::SUCCESSFUL;
}

// Start-up's part after the framework's thread rule: gMainThread is the caller's, the gate is
// closed. A result code and, for a failure, its reason.
int StartFramework(HWND view, HWND mainWindow, CallReason& reason, CString& why) {
  PluginManager* manager = nullptr;
  {
    std::lock_guard<std::mutex> lock(gInstanceLock);
    manager = PluginManager::Instance();
    gManager.store(manager);
  }
  if (manager == nullptr) {
    why = HostText(TEXT_HOST_STARTUPFAILED);
    return ErrorLibrary::NOTSUCCESSFUL;
  }
  // A window of the framework's own that is a view is used as it is.
  CWnd* object = view != nullptr ? CWnd::FromHandle(view) : nullptr;
  gpView = object != nullptr ? dynamic_cast<CView*>(object) : nullptr;
  if (gpView == nullptr && view != nullptr) {
    gpHandleView = std::make_unique<CHandleView>();
    // A view that is no window: nothing starts.
    if (!IsWindow(view) || !gpHandleView->Attach(view)) {
      gpHandleView.reset();
      gpView = nullptr;
      gManager.store(nullptr);
      delete manager;
      why = HostText(TEXT_HOST_VIEWNOTWINDOW);
      return ErrorLibrary::NOTSUCCESSFUL;
    }
    gpView = gpHandleView.get();
  }
  {
    std::lock_guard<std::mutex> lock(gSettingsLock);
    if (!gsPluginFolder.IsEmpty())
      manager->SetPluginFolder(gsPluginFolder);
    manager->SetConfigurationFile(gsConfigurationFile);
    manager->SetRestoreCurrentDirectory(gbRestoreCurrentDirectory);
    manager->SetFileOwnershipCheck(gbFileOwnershipCheck);
    gFolderWatch.Reset(!gsPluginFolder.IsEmpty());
  }
  // The framework's COM work runs on a thread of its own, whatever the caller's apartment.
  manager->SetOwnComThread(true);
  manager->SetHostMainWindow(mainWindow);
  manager->GetDiscoveryReport().SetObserver(&gFolderWatch);
  const int result = manager->Initialize(gpView);
  if (result == ErrorLibrary::SUCCESSFUL)
    return result;
  HRESULT com = 0;
  if (!manager->GetDiscoveryReport().GetStartupFailure(com, why)) {
    why = gFolderWatch.Reason();
    if (why.IsEmpty())
      why = reason.Noted();
    if (why.IsEmpty())
      why = HostText(TEXT_HOST_STARTUPFAILED);
  }
  return result;
}

}  // namespace

// ---- start-up and teardown ----

int PluginHost_SetPluginFolder(const PluginHostChar* folder) {
  return SetForStartup(L"PluginHost_SetPluginFolder",
                       [](const void* value) { gsPluginFolder = FromUtf16(static_cast<const PluginHostChar*>(value)); },
                       folder);
}

int PluginHost_SetConfigurationFile(const PluginHostChar* path) {
  return SetForStartup(
      L"PluginHost_SetConfigurationFile",
      [](const void* value) { gsConfigurationFile = FromUtf16(static_cast<const PluginHostChar*>(value)); }, path);
}

int PluginHost_SetRestoreCurrentDirectory(int restore) {
  return SetForStartup(
      L"PluginHost_SetRestoreCurrentDirectory",
      [](const void* value) { gbRestoreCurrentDirectory = *static_cast<const int*>(value) != 0; }, &restore);
}

int PluginHost_SetFileOwnershipCheck(int enabled) {
  return SetForStartup(
      L"PluginHost_SetFileOwnershipCheck",
      [](const void* value) { gbFileOwnershipCheck = *static_cast<const int*>(value) != 0; }, &enabled);
}

int PluginHost_Startup(HWND view, HWND mainWindow) {
  CallReason reason;
  const DWORD self = GetCurrentThreadId();
  {
    std::lock_guard<std::mutex> lock(gSettingsLock);
    const DWORD main = gMainThread.load();
    if (main != 0) {
      reason.FailBecause(main == self ? HostText(TEXT_HOST_RUNNING)
                                      : HostText(TEXT_HOST_WRONGTHREAD, L"PluginHost_Startup"));
      return ErrorLibrary::NOTSUCCESSFUL;
    }
    // The host's main thread owns the windows it hands over.
    for (HWND window : {view, mainWindow}) {
      if (window != nullptr && IsWindow(window) && GetWindowThreadProcessId(window, nullptr) != self) {
        reason.FailBecause(HostText(TEXT_HOST_WRONGTHREAD, L"PluginHost_Startup"));
        return ErrorLibrary::NOTSUCCESSFUL;
      }
    }
    gMainThread.store(self);
  }
  gGate.BeginChange();
  gsStartupError = CString();
  CString why;
  const int result = StartFramework(view, mainWindow, reason, why);
  if (result == ErrorLibrary::SUCCESSFUL) {
    gbStarted.store(true);
  } else {
    gsStartupError = why;
    reason.FailBecause(why);
    // Nothing was made that a teardown would have to end.
    if (gManager.load() == nullptr) {
      std::lock_guard<std::mutex> lock(gSettingsLock);
      gMainThread.store(0);
    }
  }
  gGate.EndChange();
  return result;
}

int PluginHost_Teardown(void) {
  CallReason reason;
  if (gMainThread.load() == 0)
    return ErrorLibrary::SUCCESSFUL;
  if (!OnMainThread(reason, L"PluginHost_Teardown"))
    return ErrorLibrary::NOTSUCCESSFUL;
  gGate.BeginChange();
  gbStarted.store(false);
  PluginManager* manager = gManager.exchange(nullptr);
  delete manager;
  gpHandleView.reset();
  gpView = nullptr;
  gsStartupError = CString();
  {
    std::lock_guard<std::mutex> lock(gSettingsLock);
    gMainThread.store(0);
  }
  gGate.EndChange();
  return ErrorLibrary::SUCCESSFUL;
}

size_t PluginHost_GetStartupError(PluginHostChar* buffer, size_t size) { return CopyOut(gsStartupError, buffer, size); }

// Not a call with a reason of its own: the calling thread's reason stays.
long PluginHost_GetStartupResult(void) {
  if (!gGate.EnterQuery())
    return 0;
  HRESULT result = 0;
  CString text;
  PluginManager* manager = gManager.load();
  if (manager == nullptr || !manager->GetDiscoveryReport().GetStartupFailure(result, text))
    result = 0;
  gGate.LeaveQuery();
  return static_cast<long>(result);
}

size_t PluginHost_GetLastError(PluginHostChar* buffer, size_t size) {
  return CopyOut(PluginManager::msLastError, buffer, size);
}

size_t PluginHost_GetCallError(PluginHostChar* buffer, size_t size) { return CopyOut(CallReason::Last(), buffer, size); }

// ---- the registry ----

int PluginHost_GetPluginCount(void) {
  return AnyThread(0, false, [](PluginManager& manager, CallReason&) {
    return static_cast<int>(manager.GetPluginOrder().size());
  });
}

size_t PluginHost_GetPluginId(int index, PluginHostChar* buffer, size_t size) {
  return AnyThread(CopyOut(CString(), buffer, size), false, [&](PluginManager& manager, CallReason& reason) {
    const CString* id = At(manager.GetPluginOrder(), index, reason);
    return CopyOut(id != nullptr ? *id : CString(), buffer, size);
  });
}

size_t PluginHost_GetPluginName(const PluginHostChar* id, PluginHostChar* buffer, size_t size) {
  return RecordText(id, buffer, size, [](const PluginMetadata& record) { return record.GetName(); });
}

size_t PluginHost_GetPluginDescription(const PluginHostChar* id, PluginHostChar* buffer, size_t size) {
  return RecordText(id, buffer, size, [](const PluginMetadata& record) { return record.GetDescription(); });
}

size_t PluginHost_GetPluginCaption(const PluginHostChar* id, PluginHostChar* buffer, size_t size) {
  return RecordText(id, buffer, size, [](const PluginMetadata& record) { return record.GetCaptionText(); });
}

HICON PluginHost_GetPluginIcon(const PluginHostChar* id) {
  return AnyThread(HICON(nullptr), false, [&](PluginManager& manager, CallReason& reason) {
    const PluginMetadata* record = Record(manager, reason, id);
    return record != nullptr ? record->GetIcon() : nullptr;
  });
}

int PluginHost_GetPluginFlags(const PluginHostChar* id) {
  return AnyThread(-1, false, [&](PluginManager& manager, CallReason& reason) {
    const PluginMetadata* record = Record(manager, reason, id);
    if (record == nullptr)
      return -1;
    int flags = 0;
    for (const auto& [set, flag] : {std::pair<bool, int>{record->IsForceLoad(), PLUGINHOST_FORCELOAD},
                                    {record->IsStayLoaded(), PLUGINHOST_STAYLOADED},
                                    {record->IsShowCaptionTextOnlyFirstPage(), PLUGINHOST_CAPTIONONFIRSTPAGEONLY},
                                    {record->CanRestart(), PLUGINHOST_MAYRESTART},
                                    {record->CanExitApp(), PLUGINHOST_MAYEXIT},
                                    {record->CanShutdown(), PLUGINHOST_MAYSHUTDOWN}}) {
      if (set)
        flags |= flag;
    }
    return flags;
  });
}

int PluginHost_GetPrerequisiteCount(const PluginHostChar* id, int list) {
  return AnyThread(0, false, [&](PluginManager& manager, CallReason& reason) {
    return static_cast<int>(Prerequisites(manager, reason, id, list).size());
  });
}

size_t PluginHost_GetPrerequisiteId(const PluginHostChar* id, int list, int index, PluginHostChar* buffer,
                                    size_t size) {
  return AnyThread(CopyOut(CString(), buffer, size), false, [&](PluginManager& manager, CallReason& reason) {
    const std::list<CString> ids = Prerequisites(manager, reason, id, list);
    const CString* found = ids.empty() ? nullptr : At(ids, index, reason);
    return CopyOut(found != nullptr ? *found : CString(), buffer, size);
  });
}

// ---- the loaded plug-in ----

int PluginHost_LoadPlugin(const PluginHostChar* id) {
  CallReason reason;
  if (!OnMainThread(reason, L"PluginHost_LoadPlugin"))
    return ErrorLibrary::NOTSUCCESSFUL;
  PluginManager* manager = gManager.load();
  if (manager == nullptr || !gbStarted.load()) {
    reason.FailBecause(HostText(TEXT_HOST_NOTSTARTED));
    return ErrorLibrary::NOTSUCCESSFUL;
  }
  if (gpView == nullptr) {
    reason.FailBecause(HostText(TEXT_HOST_NOVIEW));
    return ErrorLibrary::NOTSUCCESSFUL;
  }
  // Checked before the loaded plug-in is unloaded, which a failing id must not cost.
  const CString wanted = FromUtf16(id);
  if (Record(*manager, reason, id) == nullptr)
    return ErrorLibrary::NOTSUCCESSFUL;
  const int result = manager->LoadPlugin(wanted, gpView);
  if (result < 0)
    reason.Fail(HostText(TEXT_HOST_LOADFAILED, wanted, result));
  return result;
}

int PluginHost_UnloadPlugin(void) {
  CallReason reason;
  if (!OnMainThread(reason, L"PluginHost_UnloadPlugin"))
    return ErrorLibrary::NOTSUCCESSFUL;
  if (PluginManager* manager = gManager.load())
    manager->UnloadLoadedPlugin(false);
  return ErrorLibrary::SUCCESSFUL;
}

namespace {

int PostToLoaded(UINT message, WPARAM wParam) {
  return AnyThread(ErrorLibrary::NOTSUCCESSFUL, false, [&](PluginManager& manager, CallReason& reason) {
    if (!manager.IsAPluginLoaded()) {
      reason.FailBecause(HostText(TEXT_HOST_NOTLOADED));
      return ErrorLibrary::NOTSUCCESSFUL;
    }
    // A refusal of the bound on waiting starts and stops has the framework's text.
    const int result = manager.PostPluginMessage(message, wParam, 0);
    if (result != ErrorLibrary::SUCCESSFUL)
      reason.Fail(HostText(TEXT_HOST_NOTLOADED));
    return result;
  });
}

}  // namespace

int PluginHost_StartPlugin(unsigned int parameter) {
  return PostToLoaded(MessageLibrary::UWM_MGRTOPLG_START_MSG, parameter);
}

int PluginHost_StopPlugin(void) { return PostToLoaded(MessageLibrary::UWM_MGRTOPLG_STOP_MSG, 0); }

int PluginHost_IsPluginLoaded(void) {
  return AnyThread(0, false, [](PluginManager& manager, CallReason&) { return manager.IsAPluginLoaded() ? 1 : 0; });
}

int PluginHost_IsPluginRunning(void) {
  return AnyThread(0, false, [](PluginManager& manager, CallReason&) { return manager.IsAPluginRunning() ? 1 : 0; });
}

size_t PluginHost_GetLoadedPluginId(PluginHostChar* buffer, size_t size) {
  return AnyThread(CopyOut(CString(), buffer, size), false, [&](PluginManager& manager, CallReason& reason) {
    const PluginMetadata* record = manager.GetLoadedPluginMetadata();
    if (record == nullptr)
      reason.FailBecause(HostText(TEXT_HOST_NOTLOADED));
    return CopyOut(record != nullptr ? record->GetID() : CString(), buffer, size);
  });
}

HWND PluginHost_GetLoadedPluginWindow(void) {
  return AnyThread(HWND(nullptr), false, [](PluginManager& manager, CallReason& reason) {
    const HWND window = manager.GetLoadedPluginWindow();
    if (window == nullptr)
      reason.FailBecause(HostText(TEXT_HOST_NOTLOADED));
    return window;
  });
}

int PluginHost_GetLoadedPluginMessageCount(void) {
  return AnyThread(0, false, [](PluginManager& manager, CallReason&) {
    return static_cast<int>(manager.GetLoadedPluginMessages().size());
  });
}

UINT PluginHost_GetLoadedPluginMessage(int index) {
  return AnyThread(UINT(0), false, [&](PluginManager& manager, CallReason& reason) {
    const std::set<UINT> messages = manager.GetLoadedPluginMessages();
    if (index < 0 || static_cast<size_t>(index) >= messages.size()) {
      reason.FailBecause(HostText(TEXT_HOST_BADINDEX, index));
      return UINT(0);
    }
    return *std::next(messages.begin(), index);
  });
}

// ---- the discovery report ----

int PluginHost_GetDiscoveryCount(void) {
  return AnyThread(0, true, [](PluginManager& manager, CallReason&) {
    return static_cast<int>(manager.GetDiscoveryReport().GetEntries().size());
  });
}

size_t PluginHost_GetDiscoveryFile(int index, PluginHostChar* buffer, size_t size) {
  return ReadEntry(index, CopyOut(CString(), buffer, size),
                   [&](const DiscoveryReport::Entry& entry) { return CopyOut(entry.msFile, buffer, size); });
}

size_t PluginHost_GetDiscoveryId(int index, PluginHostChar* buffer, size_t size) {
  return ReadEntry(index, CopyOut(CString(), buffer, size),
                   [&](const DiscoveryReport::Entry& entry) { return CopyOut(entry.msID, buffer, size); });
}

int PluginHost_GetDiscoveryOutcome(int index) {
  return ReadEntry(index, -1, [](const DiscoveryReport::Entry& entry) { return entry.mnOutcome; });
}

size_t PluginHost_GetDiscoveryText(int index, PluginHostChar* buffer, size_t size) {
  return ReadEntry(index, CopyOut(CString(), buffer, size),
                   [&](const DiscoveryReport::Entry& entry) { return CopyOut(entry.msText, buffer, size); });
}

size_t PluginHost_GetDiscoveryXmlReason(int index, PluginHostChar* buffer, size_t size) {
  return ReadEntry(index, CopyOut(CString(), buffer, size),
                   [&](const DiscoveryReport::Entry& entry) { return CopyOut(entry.mXml.msReason, buffer, size); });
}

void PluginHost_GetDiscoveryXmlPosition(int index, long* line, long* column) {
  DiscoveryReport::Entry empty;
  const DiscoveryReport::Entry entry =
      ReadEntry(index, empty, [](const DiscoveryReport::Entry& found) { return found; });
  if (line != nullptr)
    *line = entry.mXml.mnLine;
  if (column != nullptr)
    *column = entry.mXml.mnColumn;
}
