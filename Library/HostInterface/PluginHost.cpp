// The C host interface (PluginHost.h) over PluginManager. One framework per process; the host's
// main thread starts and ends it, the queries of any thread read it in between.

#include "PluginHost.h"

#include "DiscoveryReport.h"
#include "ErrorLibrary.h"
#include "MessageLibrary.h"
#include "PluginManager.h"
#include "PluginMetadata.h"

#include "Platform/String.h"
#include "Platform/Window.h"

#include <algorithm>
#include <atomic>
#include <iterator>
#include <list>
#include <memory>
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

// The view of a window the framework made no object for: attached, so the window stays the
// host's (never subclassed or destroyed) and the plug-in's window is made inside it.
class CHandleView : public CView {
public:
  ~CHandleView() override { Detach(); }
};

std::atomic<PluginManager*> gManager{nullptr};
// Host's main thread only.
CView* gpView = nullptr;
std::unique_ptr<CHandleView> gpHandleView;
CString gsPluginFolder;

PluginManager* Manager() { return gManager.load(); }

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

const PluginMetadata* Record(const PluginHostChar* id) {
  PluginManager* manager = Manager();
  return manager != nullptr ? manager->GetPluginMetadata(FromUtf16(id)) : nullptr;
}

// The element at index of a list, or null.
template <typename Item>
const Item* At(const std::list<Item>& items, int index) {
  if (index < 0 || static_cast<size_t>(index) >= items.size())
    return nullptr;
  return &*std::next(items.begin(), index);
}

// Whole copies: a report entry outlives no lock of the report's.
bool Entry(int index, DiscoveryReport::Entry& entry) {
  PluginManager* manager = Manager();
  if (manager == nullptr)
    return false;
  const std::list<DiscoveryReport::Entry> entries = manager->GetDiscoveryReport().GetEntries();
  const DiscoveryReport::Entry* found = At(entries, index);
  if (found == nullptr)
    return false;
  entry = *found;
  return true;
}

std::list<CString> Prerequisites(const PluginHostChar* id, int list) {
  const PluginMetadata* record = Record(id);
  if (record == nullptr)
    return {};
  if (list == PLUGINHOST_REQUIRED)
    return record->GetRequiredPlugins();
  if (list == PLUGINHOST_RECOMMENDED)
    return record->GetRecommendedPlugins();
  return {};
}

}  // namespace

// ---- start-up and teardown ----

void PluginHost_SetPluginFolder(const PluginHostChar* folder) { gsPluginFolder = FromUtf16(folder); }

int PluginHost_Startup(HWND view, HWND mainWindow) {
  if (Manager() != nullptr)
    return ErrorLibrary::NOTSUCCESSFUL;
  PluginManager* manager = PluginManager::Instance();
  if (manager == nullptr)
    return ErrorLibrary::NOTSUCCESSFUL;
  // A window of the framework's own that is a view is used as it is.
  CWnd* object = view != nullptr ? CWnd::FromHandle(view) : nullptr;
  gpView = object != nullptr ? dynamic_cast<CView*>(object) : nullptr;
  if (gpView == nullptr && view != nullptr) {
    gpHandleView = std::make_unique<CHandleView>();
    // A view that is no window: nothing starts.
    if (!gpHandleView->Attach(view)) {
      gpHandleView.reset();
      gpView = nullptr;
      delete manager;
      return ErrorLibrary::NOTSUCCESSFUL;
    }
    gpView = gpHandleView.get();
  }
  if (!gsPluginFolder.IsEmpty())
    manager->SetPluginFolder(gsPluginFolder);
  manager->SetHostMainWindow(mainWindow);
  gManager.store(manager);
  return manager->Initialize(gpView);
}

void PluginHost_Teardown(void) {
  PluginManager* manager = gManager.exchange(nullptr);
  delete manager;
  gpHandleView.reset();
  gpView = nullptr;
}

size_t PluginHost_GetStartupError(PluginHostChar* buffer, size_t size) {
  HRESULT result = 0;
  CString text;
  PluginManager* manager = Manager();
  if (manager == nullptr || !manager->GetDiscoveryReport().GetStartupFailure(result, text))
    text = PluginManager::msLastError;
  return CopyOut(text, buffer, size);
}

long PluginHost_GetStartupResult(void) {
  HRESULT result = 0;
  CString text;
  PluginManager* manager = Manager();
  if (manager == nullptr || !manager->GetDiscoveryReport().GetStartupFailure(result, text))
    return 0;
  return static_cast<long>(result);
}

size_t PluginHost_GetLastError(PluginHostChar* buffer, size_t size) {
  return CopyOut(PluginManager::msLastError, buffer, size);
}

// ---- the registry ----

int PluginHost_GetPluginCount(void) {
  PluginManager* manager = Manager();
  return manager != nullptr ? static_cast<int>(manager->GetPluginOrder().size()) : 0;
}

size_t PluginHost_GetPluginId(int index, PluginHostChar* buffer, size_t size) {
  PluginManager* manager = Manager();
  const CString* id = manager != nullptr ? At(manager->GetPluginOrder(), index) : nullptr;
  return CopyOut(id != nullptr ? *id : CString(), buffer, size);
}

size_t PluginHost_GetPluginName(const PluginHostChar* id, PluginHostChar* buffer, size_t size) {
  const PluginMetadata* record = Record(id);
  return CopyOut(record != nullptr ? record->GetName() : CString(), buffer, size);
}

size_t PluginHost_GetPluginDescription(const PluginHostChar* id, PluginHostChar* buffer, size_t size) {
  const PluginMetadata* record = Record(id);
  return CopyOut(record != nullptr ? record->GetDescription() : CString(), buffer, size);
}

size_t PluginHost_GetPluginCaption(const PluginHostChar* id, PluginHostChar* buffer, size_t size) {
  const PluginMetadata* record = Record(id);
  return CopyOut(record != nullptr ? record->GetCaptionText() : CString(), buffer, size);
}

HICON PluginHost_GetPluginIcon(const PluginHostChar* id) {
  const PluginMetadata* record = Record(id);
  return record != nullptr ? record->GetIcon() : nullptr;
}

int PluginHost_GetPluginFlags(const PluginHostChar* id) {
  const PluginMetadata* record = Record(id);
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
}

int PluginHost_GetPrerequisiteCount(const PluginHostChar* id, int list) {
  return static_cast<int>(Prerequisites(id, list).size());
}

size_t PluginHost_GetPrerequisiteId(const PluginHostChar* id, int list, int index, PluginHostChar* buffer,
                                    size_t size) {
  const std::list<CString> ids = Prerequisites(id, list);
  const CString* found = At(ids, index);
  return CopyOut(found != nullptr ? *found : CString(), buffer, size);
}

// ---- the loaded plug-in ----

int PluginHost_LoadPlugin(const PluginHostChar* id) {
  PluginManager* manager = Manager();
  if (manager == nullptr)
    return ErrorLibrary::NOTSUCCESSFUL;
  return manager->LoadPlugin(FromUtf16(id), gpView);
}

void PluginHost_UnloadPlugin(void) {
  if (PluginManager* manager = Manager())
    manager->UnloadLoadedPlugin(false);
}

namespace {

int PostToLoaded(UINT message, WPARAM wParam) {
  PluginManager* manager = Manager();
  if (manager == nullptr || !manager->IsAPluginLoaded())
    return ErrorLibrary::NOTSUCCESSFUL;
  return manager->PostPluginMessage(message, wParam, 0);
}

}  // namespace

int PluginHost_StartPlugin(unsigned int parameter) {
  return PostToLoaded(MessageLibrary::UWM_MGRTOPLG_START_MSG, parameter);
}

int PluginHost_StopPlugin(void) { return PostToLoaded(MessageLibrary::UWM_MGRTOPLG_STOP_MSG, 0); }

int PluginHost_IsPluginLoaded(void) {
  PluginManager* manager = Manager();
  return manager != nullptr && manager->IsAPluginLoaded() ? 1 : 0;
}

int PluginHost_IsPluginRunning(void) {
  PluginManager* manager = Manager();
  return manager != nullptr && manager->IsAPluginRunning() ? 1 : 0;
}

size_t PluginHost_GetLoadedPluginId(PluginHostChar* buffer, size_t size) {
  PluginManager* manager = Manager();
  const PluginMetadata* record = manager != nullptr ? manager->GetLoadedPluginMetadata() : nullptr;
  return CopyOut(record != nullptr ? record->GetID() : CString(), buffer, size);
}

HWND PluginHost_GetLoadedPluginWindow(void) {
  PluginManager* manager = Manager();
  return manager != nullptr ? manager->GetLoadedPluginWindow() : nullptr;
}

int PluginHost_GetLoadedPluginMessageCount(void) {
  PluginManager* manager = Manager();
  return manager != nullptr ? static_cast<int>(manager->GetLoadedPluginMessages().size()) : 0;
}

UINT PluginHost_GetLoadedPluginMessage(int index) {
  PluginManager* manager = Manager();
  if (manager == nullptr || index < 0)
    return 0;
  const std::set<UINT> messages = manager->GetLoadedPluginMessages();
  return static_cast<size_t>(index) < messages.size() ? *std::next(messages.begin(), index) : 0;
}

// ---- the discovery report ----

int PluginHost_GetDiscoveryCount(void) {
  PluginManager* manager = Manager();
  return manager != nullptr ? static_cast<int>(manager->GetDiscoveryReport().GetEntries().size()) : 0;
}

size_t PluginHost_GetDiscoveryFile(int index, PluginHostChar* buffer, size_t size) {
  DiscoveryReport::Entry entry;
  return CopyOut(Entry(index, entry) ? entry.msFile : CString(), buffer, size);
}

size_t PluginHost_GetDiscoveryId(int index, PluginHostChar* buffer, size_t size) {
  DiscoveryReport::Entry entry;
  return CopyOut(Entry(index, entry) ? entry.msID : CString(), buffer, size);
}

int PluginHost_GetDiscoveryOutcome(int index) {
  DiscoveryReport::Entry entry;
  return Entry(index, entry) ? entry.mnOutcome : -1;
}

size_t PluginHost_GetDiscoveryText(int index, PluginHostChar* buffer, size_t size) {
  DiscoveryReport::Entry entry;
  return CopyOut(Entry(index, entry) ? entry.msText : CString(), buffer, size);
}

size_t PluginHost_GetDiscoveryXmlReason(int index, PluginHostChar* buffer, size_t size) {
  DiscoveryReport::Entry entry;
  return CopyOut(Entry(index, entry) ? entry.mXml.msReason : CString(), buffer, size);
}

void PluginHost_GetDiscoveryXmlPosition(int index, long* line, long* column) {
  DiscoveryReport::Entry entry;
  const bool found = Entry(index, entry);
  if (line != nullptr)
    *line = found ? entry.mXml.mnLine : 0;
  if (column != nullptr)
    *column = found ? entry.mXml.mnColumn : 0;
}
