// Discovery: the plug-ins that the plug-in folder's descriptors and "plugins.xml" both mark
// active, with their libraries checked and probed and their texts and icon read from the
// plug-in's own resources. The thread that runs Initialize, only.
//
// For each descriptor, in ordinal name order:
//  1. open it; a file that is not readable XML is OUTCOME_UNREADABLE
//  2. its id: none is OUTCOME_NOID, one registered before is OUTCOME_DUPLICATEID
//  3. "active" in the descriptor, then in "plugins.xml": OUTCOME_INACTIVEDESCRIPTOR,
//     OUTCOME_INACTIVECONFIGURATION
//  4. a descriptor that names no library is OUTCOME_NOLIBRARY; else the observer hears of the
//     libraries about to be loaded, then the library probe (CreateMetadata): every named file
//     exists and is small enough, each library loads and, if it has a factory, was built for this
//     framework (a C entry needs no build record, but not beside a factory), a C entry's table
//     is accepted, the first plug-in object gives the texts and the icon; OUTCOME_REGISTERED, or
//     OUTCOME_REJECTED with the text the probe set. The probe's steps (LibraryProbe) run where
//     the host's LibraryProber says: in the probe program's process by default
//     (LibraryProber.h)
// Then the configuration's <required> and <recommended> ids that name no registered plug-in.

#include "PluginLoader.h"

#include "AbstractPlugin.h"
#include "DiscoveryReport.h"
#include "ErrorLibrary.h"
#include "ErrorTexts.h"
#include "FileTrust.h"
#include "LibraryProber.h"
#include "PluginBinding.h"
#include "PluginCalls.h"
#include "PluginCompatibility.h"
#include "PluginManager.h"
#include "PluginManagerPrivate.h"
#include "PluginMetadata.h"
#include "PluginMetadataWriter.h"
#include "PluginResourceIds.h"
#include "PluginSDK.h"
#include "XMLReader.h"

#include "Platform/Error.h"
#include "Platform/Files.h"
#include "Platform/Module.h"
#include "Platform/Resources.h"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <set>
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

// Why folder could not be made the current directory; empty when none is named or it is
// missing, which the report's "not entered" says well enough.
CString FolderNotEnteredText(const CString& folder) {
  const DWORD code = GetLastError();
  if (folder.IsEmpty() || code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND)
    return CString();
  return LoadErrorText(TEXT_FOLDERNOTENTERED, folder, PluginManager::ErrorString(code));
}

// The names in the searched folder, folded, from the one listing that also gives the
// descriptors: a library named by a plain file name that is not among them is missing, which
// needs no question to the system (on Windows under Wine each such question reads the whole
// folder, for a match in another case). Set while Discover runs, on its thread.
std::set<CString>* gFolderNames = nullptr;

bool IsPlainName(const CString& name) { return name.Find(L'/') < 0 && name.Find(L'\\') < 0 && name.Find(L':') < 0; }

// The descriptor file names of the current directory, in ordinal order, so which of two
// descriptors with one id wins is the same anywhere; every name of it, folded, into all.
std::vector<CString> DescriptorNames(std::set<CString>& all) {
  std::vector<CString> names;
  CFileFind finder;
  BOOL more = finder.FindFile(Platform::kEveryEntryPattern);
  while (more) {
    more = finder.FindNextFile();
    CString name = finder.GetFileName();
    if (name.GetLength() > 4 && name.Right(4).CompareNoCase(L".xml") == 0)
      names.push_back(name);
    name.MakeLower();
    all.insert(name);
  }
  finder.Close();
  std::sort(names.begin(), names.end());
  return names;
}

// Makes folder the current directory. A path longer than the system takes is not handed to it:
// that fails with ERROR_FILENAME_EXCED_RANGE.
bool EnterFolder(const CString& folder) {
  if (Platform::IsPathTooLong(folder, true)) {
    SetLastError(ERROR_FILENAME_EXCED_RANGE);
    return false;
  }
  return SetCurrentDirectoryW(folder) != FALSE;
}

// True when there is a name and every named file exists and is at most kMaxLibraryBytes.
bool CheckDLLFiles(const std::list<CString>& names) {
  if (names.empty())
    return false;
  // Before any of them reaches the system.
  for (const CString& name : names) {
    if (Platform::IsPathTooLong(name, false)) {
      ReportError(TEXT_PATHTOOLONG, name, Platform::MaxPathLength(false));
      return false;
    }
  }
  for (const CString& name : names) {
    CString folded(name);
    folded.MakeLower();
    CFileStatus status;
    if ((gFolderNames != nullptr && IsPlainName(name) && gFolderNames->count(folded) == 0) ||
        !CFile::GetStatus(name, status)) {
      ReportError(TEXT_DLLNOTFOUND, name);
      return false;
    }
    // A name may lead out of the folder (an absolute or ../ path, a link): wherever the file is,
    // nobody else may be able to change it.
    if (!FileTrust::Admit(name))
      return false;
    if (status.m_size > kMaxLibraryBytes) {
      ReportError(TEXT_DLLTOOLARGE, status.m_szFullName, static_cast<long long>(kMaxLibraryBytes));
      return false;
    }
  }
  return true;
}

// The library probe of one plug-in, a step per function: each library in name order is loaded,
// checked and freed; the first plug-in object with a resource module gives the texts and the
// icon. The first failure rejects the plug-in and keeps its reason.
class LibraryProbe {
public:
  explicit LibraryProbe(const CString& id) : mRecord(new PluginMetadata(id)) {}

  // Library name: it loads, a factory in it was built for this framework, and its object (if
  // it gives one) names the plug-in; then it joins the record. False when the plug-in is rejected.
  bool Check(const CString& name) {
    HMODULE library = LoadLibraryW(name);
    if (library == nullptr) {
      const DWORD code = GetLastError();
      if (code != 0)
        msReason = PluginManager::ErrorString(code);
      return false;
    }
    bool accepted = IsBuiltForThisFramework(library, name);
    if (!accepted) {
      msReason = ErrorState::msLastError;
    } else {
      mbFactoryFound = mbFactoryFound || GetProcAddress(library, PLUGIN_FACTORY_NAME) != nullptr;
      mbEntryFound = mbEntryFound || HasCPluginEntry(library);
      accepted = ReadObject(library, name);
      if (accepted)
        PluginMetadata::Writer::AddDLL(*mRecord, name);
    }
    FreeLibrary(library);
    return accepted;
  }

  // The record (the descriptor's flags are the caller's, ApplyDescriptorFlags).
  PluginLoader::Probed Accept() { return {mRecord.release(), !mbObjectGiven, mbFactoryFound, mbEntryFound}; }

  // No record; the reason becomes the last error.
  PluginLoader::Probed Reject() {
    ErrorState::msLastError = msReason;
    // An icon read before the name turned out empty belongs to nobody else.
    if (HICON icon = mRecord->GetIcon())
      DestroyIcon(icon);
    return {};
  }

private:
  // Only a probe: the object shows its resource module and goes at once, without a thread.
  // False when the texts it gives have an empty name, or a C entry's table is refused.
  bool ReadObject(HMODULE library, const CString& name) {
    bool refused = false;
    AbstractPlugin* object = CreatePluginObject(library, name, refused);
    if (refused)
      msReason = ErrorState::msLastError;
    if (object == nullptr)
      return !refused;
    mbObjectGiven = true;
    const HINSTANCE resources = PluginBinding::ResourceModule(*object);
    const bool named = resources == nullptr || mbTextsRead || ReadTexts(resources);
    delete object;
    return named;
  }

  bool ReadTexts(HINSTANCE resources) {
    PluginMetadata& record = *mRecord;
    CString text;
    text.LoadString(resources, IDS_PLUGIN_NAME);
    record.SetName(text);
    text.Empty();
    text.LoadString(resources, IDS_PLUGIN_DESCRIPTION);
    PluginMetadata::Writer::SetDescription(record, text);
    text.Empty();
    text.LoadString(resources, IDS_PLUGIN_CAPTION);
    record.SetCaptionText(text);
    record.SetIcon(static_cast<HICON>(
        LoadImageW(resources, MAKEINTRESOURCEW(IDI_PLUGIN), IMAGE_ICON, kIconSize, kIconSize, LR_DEFAULTCOLOR)));
    if (record.GetName().IsEmpty()) {
      msReason = LoadErrorText(TEXT_EMPTYPLUGINNAME, kEmptyNameCode);
      return false;
    }
    mbTextsRead = true;
    return true;
  }

  std::unique_ptr<PluginMetadata> mRecord;
  bool mbObjectGiven = false;
  bool mbFactoryFound = false;
  bool mbEntryFound = false;
  bool mbTextsRead = false;
  CString msReason;
};

// What the descriptor says of the plug-in beyond its libraries.
void ApplyDescriptorFlags(PluginMetadata& record, XMLReader& descriptor) {
  using Writer = PluginMetadata::Writer;
  if (descriptor.GetElementAttribute(L"plugin", L"forceload").CompareNoCase(L"true") == 0)
    Writer::SetForceLoad(record, true);
  if (descriptor.GetElementAttribute(L"plugin", L"stayloaded").CompareNoCase(L"true") == 0)
    Writer::SetStayLoaded(record, true);
  if (descriptor.GetElementAttribute(L"caption", L"onlyonfirstpage").CompareNoCase(L"true") == 0)
    Writer::SetShowCaptionTextOnlyFirstPage(record, true);
}

void ReportUnknownPrerequisites(XMLReader& configuration, const PluginLoader::Registry& registry,
                                DiscoveryReport& report) {
  for (const auto& registered : registry) {
    const CString& id = registered.first;
    for (const bool required : {true, false}) {
      const std::list<CString> named =
          configuration.GetKeyedChildTexts(L"plugin", L"id", id, required ? L"required" : L"recommended");
      for (const CString& other : named) {
        if (registry.find(other) == registry.end())
          report.RecordUnknownPrerequisite({id, required, other});
      }
    }
  }
}

}  // namespace

int PluginLoader::DiscoverPlugins() {
  PluginManagerPrivate& manager = mManager;
  if (manager.msPluginFolder.IsEmpty())
    manager.msPluginFolder = manager.mpXMLReader->GetPluginFolder();
  const std::unique_ptr<LibraryProber> prober = LibraryProber::Make(manager.mProbeSettings, manager.msPluginFolder);
  manager.mPluginRegistry = Discover(*manager.mpXMLReader, manager.msPluginFolder, manager.mDiscoveryReport, *prober);
  manager.mProbedLibraries = prober->TakeIdentities();
  return manager.mPluginRegistry.empty() ? ErrorLibrary::NOTSUCCESSFUL : ErrorLibrary::SUCCESSFUL;
}

PluginLoader::Registry PluginLoader::Discover(XMLReader& configuration, const CString& folder,
                                              DiscoveryReport& report, LibraryProber& prober) {
  // Initialize made the executable's folder current; when the plug-in folder cannot be entered,
  // that folder is searched instead.
  const CString applicationFolder = CurrentFolder();
  report.Clear();
  // A folder that someone else could fill is not searched at all, nor is the application's. Its
  // length is judged first: the check walks the path through the system.
  if (!folder.IsEmpty() && !Platform::IsPathTooLong(folder, true) && !FileTrust::Admit(folder)) {
    report.RecordFolder(folder, false, CString(), ErrorState::msLastError);
    return {};
  }
  const bool entered = EnterFolder(folder);
  const CString whyNotEntered = entered ? CString() : FolderNotEnteredText(folder);
  const CString searched = CurrentFolder();
  // Searched there, plugins.xml is the configuration, not a descriptor.
  const bool searchingApplicationFolder = !searched.IsEmpty() && searched == applicationFolder;
  report.RecordFolder(folder, entered, searched, whyNotEntered);

  Registry registry;
  std::set<CString> folderNames;
  const std::vector<CString> descriptors = DescriptorNames(folderNames);
  gFolderNames = &folderNames;
  struct Unset {
    ~Unset() { gFolderNames = nullptr; }
  } unset;
  for (const CString& name : descriptors) {
    if (!report.Admits(name))
      continue;
    DiscoveryReport::Entry entry;
    entry.msFile = name;
    entry.mbConfiguration = searchingApplicationFolder && name.CompareNoCase(L"plugins.xml") == 0;
    XMLReader descriptor;
    // 1. A file that does not open leaves text 108 and gives no id; one that someone else could
    // have written is not opened.
    if (!FileTrust::Admit(name) || descriptor.Open(name) != ErrorLibrary::SUCCESSFUL) {
      const XmlParseError parse = descriptor.GetParseError();
      entry.mnOutcome = DiscoveryReport::OUTCOME_UNREADABLE;
      entry.msText = ErrorState::msLastError;
      entry.mXml.msReason = parse.reason;
      entry.mXml.mnLine = parse.line;
      entry.mXml.mnColumn = parse.linepos;
      report.Record(entry);
      continue;
    }
    // 2.-4.
    entry.msID = descriptor.GetPluginID();
    const CString& id = entry.msID;
    if (id.IsEmpty()) {
      entry.mnOutcome = DiscoveryReport::OUTCOME_NOID;
    } else if (registry.find(id) != registry.end()) {
      entry.mnOutcome = DiscoveryReport::OUTCOME_DUPLICATEID;
    } else if (descriptor.GetElementAttribute(L"plugin", L"active").CompareNoCase(L"yes") != 0) {
      entry.mnOutcome = DiscoveryReport::OUTCOME_INACTIVEDESCRIPTOR;
    } else if (configuration.GetKeyedAttribute(L"plugin", L"id", id, L"active").CompareNoCase(L"yes") != 0) {
      entry.mnOutcome = DiscoveryReport::OUTCOME_INACTIVECONFIGURATION;
    } else if (descriptor.GetDLLNameList().empty()) {
      entry.mnOutcome = DiscoveryReport::OUTCOME_NOLIBRARY;
    } else {
      report.AboutToLoadLibraries(name, id);
      const Probed probed = CreateMetadata(id, descriptor, prober);
      if (probed.record != nullptr) {
        registry[id] = probed.record;
        entry.mbGivesNoObject = probed.givesNoObject;
        // A C entry is the library's factory for the report.
        entry.mbHasFactory = probed.hasFactory || probed.hasEntry;
        entry.mnOutcome = DiscoveryReport::OUTCOME_REGISTERED;
      } else {
        entry.mnOutcome = DiscoveryReport::OUTCOME_REJECTED;
        entry.msText = ErrorState::msLastError;
      }
    }
    report.Record(entry);
  }
  ReportUnknownPrerequisites(configuration, registry, report);
  return registry;
}

PluginLoader::Probed PluginLoader::CreateMetadata(const CString& id, XMLReader& descriptor, LibraryProber& prober) {
  const std::list<CString> names = descriptor.GetDLLNameList();
  if (!CheckDLLFiles(names))
    return {};
  const Probed probed = prober.Probe(id, names);
  if (probed.record != nullptr)
    ApplyDescriptorFlags(*probed.record, descriptor);
  return probed;
}

PluginLoader::Probed PluginLoader::ProbeLibraries(const CString& id, const std::list<CString>& names,
                                                  const std::function<void(const CString&)>& before) {
  LibraryProbe probe(id);
  for (const CString& name : names) {
    if (before)
      before(name);
    if (!probe.Check(name))
      return probe.Reject();
  }
  return probe.Accept();
}
