// The loader's two jobs for the manager.
//
// Discovery: the plug-ins that the plug-in folder's descriptors and "plugins.xml" both mark
// active, with their libraries checked and probed and their texts and icon read from the
// plug-in's own resources. The thread that runs Initialize, only.
//
// Load: one registered plug-in into the manager's slot, its object bound and, unless a force
// load keeps it without, started. The host's thread.

#include "PluginLoader.h"

#include "AbstractPlugin.h"
#include "ErrorLibrary.h"
#include "ErrorTexts.h"
#include "LoadLocks.h"
#include "PluginCalls.h"
#include "PluginManager.h"
#include "PluginMetadata.h"
#include "PluginSDK.h"
#include "UIThread.h"
#include "XMLReader.h"

#include "Platform/Error.h"
#include "Platform/Files.h"
#include "Platform/Module.h"
#include "Platform/Resources.h"
#include "Platform/Sync.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

namespace {

constexpr std::uint64_t kMaxLibraryBytes = 2000000;
constexpr int kIconSize = 48;
constexpr int kEmptyNameCode = 200;

CString CurrentFolder() {
  std::vector<wchar_t> path(MAX_PATH);
  for (;;) {
    const DWORD length = GetCurrentDirectoryW(static_cast<DWORD>(path.size()), path.data());
    if (length == 0)
      return CString();
    if (length < path.size())
      return CString(path.data(), static_cast<int>(length));
    path.resize(length + 1);
  }
}

}  // namespace

int PluginLoader::DiscoverPlugins(PluginManager* manager) {
  if (manager == nullptr)
    return ErrorLibrary::NOTSUCCESSFUL;
  mpManager = manager;
  if (mpManager->msPluginFolder.IsEmpty())
    ReadPluginFolder();
  // Initialize made the executable's folder current; when the plug-in folder cannot be entered,
  // that folder is searched instead.
  const CString applicationFolder = CurrentFolder();
  const bool entered = SetCurrentDirectoryW(mpManager->msPluginFolder) != FALSE;
  const CString searched = CurrentFolder();
  // Searched there, plugins.xml is the configuration, not a descriptor.
  const bool searchingApplicationFolder = !searched.IsEmpty() && searched == applicationFolder;
  DiscoveryReport& report = mpManager->mDiscoveryReport;
  report.Clear();
  report.RecordFolder(mpManager->msPluginFolder, entered, searched);

  // Names in ordinal order, so which of two descriptors with one id wins is the same anywhere.
  std::vector<CString> names;
  CFileFind finder;
  BOOL more = finder.FindFile(L"*.xml");
  while (more) {
    more = finder.FindNextFile();
    names.push_back(finder.GetFileName());
  }
  finder.Close();
  std::sort(names.begin(), names.end());

  std::map<CString, PluginMetadata*>& registry = mpManager->mPluginRegistry;
  for (const CString& name : names) {
    if (!report.Admits(name))
      continue;
    DiscoveryReport::Entry entry;
    entry.msFile = name;
    entry.mbConfiguration = searchingApplicationFolder && name.CompareNoCase(L"plugins.xml") == 0;
    XMLReader descriptor;
    // A file that does not open leaves text 108 and gives no id below.
    if (descriptor.Open(name) != ErrorLibrary::SUCCESSFUL) {
      const XmlParseError parse = descriptor.GetParseError();
      entry.mnOutcome = DiscoveryReport::UNREADABLE;
      entry.msText = PluginManager::msLastError;
      entry.mXml.msReason = parse.reason;
      entry.mXml.mnLine = parse.line;
      entry.mXml.mnColumn = parse.linepos;
      report.Record(entry);
      continue;
    }
    entry.msID = descriptor.GetPluginID();
    const CString& id = entry.msID;
    if (id.IsEmpty()) {
      entry.mnOutcome = DiscoveryReport::NOID;
    } else if (registry.find(id) != registry.end()) {
      entry.mnOutcome = DiscoveryReport::DUPLICATEID;
    } else if (descriptor.GetElementAttribute(L"plugin", L"active").CompareNoCase(L"yes") != 0) {
      entry.mnOutcome = DiscoveryReport::INACTIVEDESCRIPTOR;
    } else if (mpManager->mpXMLReader->GetKeyedAttribute(L"plugin", L"id", id, L"active").CompareNoCase(L"yes") != 0) {
      entry.mnOutcome = DiscoveryReport::INACTIVECONFIGURATION;
    } else if (PluginMetadata* record = CreateMetadata(id, descriptor, entry.mbGivesNoObject)) {
      registry[id] = record;
      entry.mnOutcome = DiscoveryReport::REGISTERED;
    } else if (descriptor.GetDLLNameList().empty()) {
      entry.mnOutcome = DiscoveryReport::NOLIBRARY;
    } else {
      entry.mnOutcome = DiscoveryReport::REJECTED;
      entry.msText = PluginManager::msLastError;
    }
    report.Record(entry);
  }
  return registry.empty() ? ErrorLibrary::NOTSUCCESSFUL : ErrorLibrary::SUCCESSFUL;
}

void PluginLoader::ReportUnknownPrerequisites() {
  if (mpManager == nullptr || mpManager->mpXMLReader == nullptr)
    return;
  const std::map<CString, PluginMetadata*>& registry = mpManager->mPluginRegistry;
  for (const auto& registered : registry) {
    const CString& id = registered.first;
    for (const bool required : {true, false}) {
      const std::list<CString> named =
          mpManager->mpXMLReader->GetKeyedChildTexts(L"plugin", L"id", id, required ? L"required" : L"recommended");
      for (const CString& other : named) {
        if (registry.find(other) == registry.end())
          mpManager->mDiscoveryReport.RecordUnknownPrerequisite({id, required, other});
      }
    }
  }
}

void PluginLoader::ReadPluginFolder() { mpManager->msPluginFolder = mpManager->mpXMLReader->GetPluginFolder(); }

bool PluginLoader::CheckDLLFiles(const std::list<CString>& names) {
  if (names.empty())
    return false;
  for (const CString& name : names) {
    CFileStatus status;
    if (!CFile::GetStatus(name, status)) {
      ReportError(TEXT_DLLNOTFOUND, name);
      return false;
    }
    if (status.m_size > kMaxLibraryBytes) {
      ReportError(TEXT_DLLTOOLARGE, status.m_szFullName, static_cast<long long>(kMaxLibraryBytes));
      return false;
    }
  }
  return true;
}

PluginMetadata* PluginLoader::CreateMetadata(const CString& id, XMLReader& descriptor, bool& givesNoObject) {
  const std::list<CString> names = descriptor.GetDLLNameList();
  if (!CheckDLLFiles(names))
    return nullptr;

  std::unique_ptr<PluginMetadata> record(new PluginMetadata(id));
  bool failed = false;
  bool resourcesRead = false;
  bool objectGiven = false;
  CString error;
  for (auto name = names.begin(); name != names.end() && !failed; ++name) {
    HMODULE library = LoadLibraryW(*name);
    if (library == nullptr) {
      failed = true;
      const DWORD code = GetLastError();
      if (code != 0)
        error = PluginManager::ErrorString(code);
      break;
    }
    // Only a probe: the object shows its resource module and goes at once, without a thread.
    if (AbstractPlugin* probe = CreatePluginObject(library)) {
      objectGiven = true;
      HINSTANCE resources = probe->mhResHandle;
      if (resources != nullptr && !resourcesRead) {
        CString text;
        text.LoadString(resources, 1001);
        record->SetName(text);
        text.Empty();
        text.LoadString(resources, 1002);
        record->SetDescription(text);
        text.Empty();
        text.LoadString(resources, 1003);
        record->SetCaptionText(text);
        record->SetIcon(static_cast<HICON>(
            LoadImageW(resources, MAKEINTRESOURCEW(999), IMAGE_ICON, kIconSize, kIconSize, LR_DEFAULTCOLOR)));
        if (record->GetName().IsEmpty()) {
          failed = true;
          error = LoadErrorText(TEXT_EMPTYPLUGINNAME, kEmptyNameCode);
        } else {
          resourcesRead = true;
        }
      }
      delete probe;
    }
    if (!failed)
      record->AddDLL(*name);
    FreeLibrary(library);
  }

  if (failed) {
    PluginManager::msLastError = error;
    // An icon read before the name turned out empty belongs to nobody else.
    if (HICON icon = record->GetIcon())
      DestroyIcon(icon);
    return nullptr;
  }
  givesNoObject = !objectGiven;
  if (descriptor.GetElementAttribute(L"plugin", L"forceload").CompareNoCase(L"true") == 0)
    record->SetForceLoad(true);
  if (descriptor.GetElementAttribute(L"plugin", L"stayloaded").CompareNoCase(L"true") == 0)
    record->SetStayLoaded(true);
  if (descriptor.GetElementAttribute(L"caption", L"onlyonfirstpage").CompareNoCase(L"true") == 0)
    record->mbShowCaptionTextOnlyFirstPage = true;
  return record.release();
}

int PluginLoader::Load(const CString& id, bool forceLoad, CWnd* parent, bool keepLoaded) {
  if (mpManager == nullptr)
    return ErrorLibrary::NOTSUCCESSFUL;
  PluginManager& manager = *mpManager;
  // An unload requested by the plug-in runs on the manager UI thread; it must not overlap.
  LoadUnloadLock lock;

  if (manager.IsAPluginLoaded())
    manager.UnloadLoadedPlugin(false);

  auto found = manager.mPluginRegistry.find(id);
  if (found == manager.mPluginRegistry.end())
    return ErrorLibrary::NOTSUCCESSFUL;
  PluginMetadata* record = found->second;

  bool created = false;
  for (const CString& name : record->GetDLLNames()) {
    HMODULE library = LoadLibraryW(name);
    if (library == nullptr)
      return ErrorLibrary::DLLMISSING;
    manager.AddDLL(library);
    if (created)
      continue;
    AbstractPlugin* plugin = CreatePluginObject(library);
    if (plugin == nullptr)
      continue;

    AbstractPlugin::SetManagerUIThread(manager.mpUIThread);
    plugin->mpManager = &manager;
    plugin->SetID(id);
    plugin->SetMetadata(record);
    if (forceLoad) {
      int answer = ErrorLibrary::SUCCESSFUL;
      bool threw = false;
      try {
        answer = plugin->OnForceLoad();
      } catch (...) {
        threw = true;
      }
      // A plug-in that fails its force load is not loaded: the object goes, and the unload
      // frees the libraries loaded so far. Only once the handler has ended: the exception
      // object's destructor may be code of the library that threw it.
      if (threw) {
        delete plugin;
        manager.UnloadLoadedPlugin(false);
        return ErrorLibrary::NOTSUCCESSFUL;
      }
      if (keepLoaded)
        keepLoaded = answer != ErrorLibrary::DONOTLOADPLUGINUI;
    }
    if (manager.mpUIThread != nullptr)
      manager.mpUIThread->MarkNewPlugin();
    {
      std::lock_guard<std::mutex> slot(LoadedSlotLock());
      manager.mpLoadedPlugin = plugin;
    }

    const bool start = !forceLoad || keepLoaded;
    if (start) {
      // The manager deletes the object once its thread has ended, so the pointer it keeps never
      // dangles, whatever ends the thread.
      plugin->m_bAutoDelete = FALSE;
      if (!plugin->CreateThread(0, 0, nullptr) || plugin->m_hThread == nullptr)
        return ErrorLibrary::NOTSUCCESSFUL;
      if (parent != nullptr) {
        int result;
        try {
          result = plugin->CreatePluginWindow(parent);
        } catch (...) {
          result = ErrorLibrary::NOTSUCCESSFUL;
        }
        if (result != ErrorLibrary::SUCCESSFUL) {
          manager.UnloadLoadedPlugin(false);
          return result;
        }
      }
    }
    created = true;
  }
  return created ? ErrorLibrary::SUCCESSFUL : ErrorLibrary::NOTSUCCESSFUL;
}
