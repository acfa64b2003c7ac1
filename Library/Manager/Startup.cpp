// Start-up: from the executable's folder and its "plugins.xml" to a filled registry, a running
// manager UI thread and the force-loaded plug-ins. The host's main thread. Its steps lead, in
// this order, to Discovery.cpp (9), Configuration.cpp and Loading.cpp (11).

#include "ComThread.h"
#include "ErrorLibrary.h"
#include "ErrorTexts.h"
#include "FileTrust.h"
#include "LibraryProber.h"
#include "PluginLoader.h"
#include "PluginManager.h"
#include "PluginManagerPrivate.h"
#include "PluginMetadataWriter.h"
#include "UIThread.h"
#include "XMLReader.h"

#include "Platform/Com.h"
#include "Platform/Error.h"
#include "Platform/Files.h"
#include "Platform/Module.h"

#include <memory>
#include <optional>
#include <vector>

namespace {

// The executable's folder: its full path cut before the last separator. Paths longer than
// MAX_PATH are taken whole rather than cut.
CString ExecutableFolder() {
  std::vector<wchar_t> path(MAX_PATH);
  for (;;) {
    const DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (length == 0)
      return CString();
    if (length < path.size()) {
      const CString full(path.data(), static_cast<int>(length));
      const int separator = full.ReverseFind(Platform::kPathSeparator);
      return separator < 0 ? CString() : full.Left(separator == 0 ? 1 : separator);
    }
    path.resize(path.size() * 2);
  }
}

// Gives the current directory back as it found it when it goes, if asked to
// (SetRestoreCurrentDirectory).
class CurrentDirectoryRestorer {
public:
  explicit CurrentDirectoryRestorer(bool restore) {
    if (!restore)
      return;
    const DWORD size = GetCurrentDirectoryW(0, nullptr);
    msFolder.resize(size);
    if (size == 0 || GetCurrentDirectoryW(size, msFolder.data()) >= size)
      msFolder.clear();
  }
  ~CurrentDirectoryRestorer() {
    if (!msFolder.empty())
      SetCurrentDirectoryW(msFolder.data());
  }
  CurrentDirectoryRestorer(const CurrentDirectoryRestorer&) = delete;
  CurrentDirectoryRestorer& operator=(const CurrentDirectoryRestorer&) = delete;

private:
  std::vector<wchar_t> msFolder;
};

// Each record's libraries by full path, while the plug-in folder is current, so that a load
// after the current directory was given back finds the files discovery checked; the probed
// files' identities follow the new names.
void NameLibrariesByFullPath(std::map<CString, PluginMetadata*>& registry, ProbedLibraries& probed) {
  for (auto& entry : registry) {
    std::set<CString>& names = PluginMetadata::Writer::DLLNames(*entry.second);
    const auto identities = probed.find(entry.first);
    std::set<CString> full;
    for (const CString& name : names) {
      CFileStatus status;
      const CString path = CFile::GetStatus(name, status) ? CString(status.m_szFullName) : name;
      full.insert(path);
      if (identities == probed.end() || path == name)
        continue;
      const auto identity = identities->second.find(name);
      if (identity != identities->second.end()) {
        const Platform::FileIdentity kept = identity->second;
        identities->second.erase(identity);
        identities->second[path] = kept;
      }
    }
    names = full;
  }
}

}  // namespace

// Initialize, in this order (the numbers mark the steps below):
//  1. find the executable's folder
//  2. make it the current directory
//  3. check that "plugins.xml" (or the file SetConfigurationFile named) is in it and that nobody
//     else could have changed it
//  4. enter COM's multithreaded apartment, or start the framework's own COM thread
//     (SetOwnComThread), which the XML reader uses until Initialize returns
//  5. create the loader
//  6. open the configuration with a new configuration reader
//  7. read the force-loading switch
//  8. start the manager UI thread
//  9. discover the plug-ins; with SetRestoreCurrentDirectory, name their libraries by full path
// 10. on a failure of 8 or 9: delete the reader and leave COM
// 11. read the rest of the configuration, delete the reader, force-load
// A failure in 1 to 6 returns at once; what it leaves (the loader, the COM entry) goes with the
// destructor. With SetRestoreCurrentDirectory, every return gives the current directory back.
int PluginManagerPrivate::Initialize(CWnd* parent) {
  if (mbInitializeCalled)
    return ErrorLibrary::NOTSUCCESSFUL;
  mbInitializeCalled = true;
  const CurrentDirectoryRestorer restorer(mbRestoreCurrentDirectory);

  // 1.-2. The executable's folder becomes the current directory.
  const CString folder = ExecutableFolder();
  if (folder.IsEmpty() || !SetCurrentDirectoryW(folder)) {
    ReportError(TEXT_NOEXEFOLDER, folder);
    return ErrorLibrary::NOTSUCCESSFUL;
  }

  // 3. The configuration must be there before anything is created.
  const CString configuration = msConfigurationFile.IsEmpty() ? CString(L"plugins.xml") : msConfigurationFile;
  CString configurationPath = folder + Platform::kPathSeparator + configuration;
  if (msConfigurationFile.IsEmpty()) {
    CFileFind finder;
    if (!finder.FindFile(configuration)) {
      ReportError(TEXT_NOCONFIGURATION, configuration);
      return ErrorLibrary::NOTSUCCESSFUL;
    }
  } else {
    CFileStatus status;
    if (!CFile::GetStatus(configuration, status) || (status.m_attribute & CFile::directory) != 0) {
      ReportError(TEXT_NAMEDCONFIGURATIONMISSING, configuration);
      return ErrorLibrary::NOTSUCCESSFUL;
    }
    configurationPath = status.m_szFullName;
  }
  // It decides what is loaded: one that someone else could have written is not read.
  if (!FileTrust::Admit(configuration))
    return ErrorLibrary::NOTSUCCESSFUL;

  // 4. A caller in a single-threaded apartment is refused here, unless the framework's own COM
  // thread does the work. The last-error text stays as it was; the report says why.
  std::unique_ptr<ComThread> comThread;
  if (mbOwnComThread)
    comThread = std::make_unique<ComThread>();
  const HRESULT com = comThread ? comThread->Result() : CoInitializeEx(nullptr, COINIT_MULTITHREADED);
  if (FAILED(com)) {
    CString code;
    code.Format(L"0x%08X", static_cast<unsigned int>(com));
    mDiscoveryReport.RecordStartupFailure(
        com, com == RPC_E_CHANGED_MODE
                 ? LoadErrorText(TEXT_SINGLETHREADEDAPARTMENT, code)
                 : LoadErrorText(TEXT_NOMULTITHREADEDAPARTMENT, code, PluginManager::ErrorString(com)));
    return ErrorLibrary::NOTSUCCESSFUL;
  }
  mbComHeld = !comThread;
  std::optional<ComThread::Scope> comScope;
  if (comThread)
    comScope.emplace(*comThread);

  // 5.-6. The loader and the configuration reader. A configuration that does not open keeps COM
  // held until the destructor.
  mpLoader = new PluginLoader(*this);
  mpXMLReader = new XMLReader();
  if (mpXMLReader->Open(configuration) != ErrorLibrary::SUCCESSFUL) {
    // The error text stays the general one; the report keeps the parser's account for the host.
    const XmlParseError parse = mpXMLReader->GetParseError();
    DiscoveryReport::XmlProblem problem;
    problem.msReason = parse.reason;
    problem.mnLine = parse.line;
    problem.mnColumn = parse.linepos;
    mDiscoveryReport.RecordConfigurationProblem(configurationPath, problem);
    delete mpXMLReader;
    mpXMLReader = nullptr;
    return ErrorLibrary::NOTSUCCESSFUL;
  }

  // 7. Force loading only for "yes" in any case.
  mbForceLoading = mpXMLReader->GetElementAttribute(L"plugins", L"forceloading").CompareNoCase(L"yes") == 0;

  // 8.-9. The manager UI thread, then discovery.
  bool started = false;
  mpUIThread = new CUIThread(this);
  if (mpUIThread->CreateThread(0, 0, nullptr) && mpUIThread->m_hThread != nullptr) {
    started = true;
  } else {
    // Without a thread the object cannot delete itself.
    delete mpUIThread;
    mpUIThread = nullptr;
  }
  if (started) {
    mPluginRegistry.clear();
    started = mpLoader->DiscoverPlugins() == ErrorLibrary::SUCCESSFUL;
  }
  if (started && mbRestoreCurrentDirectory)
    NameLibrariesByFullPath(mPluginRegistry, mProbedLibraries);

  // 10. Failure after COM was entered: the reader goes and COM is given back now.
  if (!started) {
    delete mpXMLReader;
    mpXMLReader = nullptr;
    if (mbComHeld)
      CoUninitialize();
    mbComHeld = false;
    return ErrorLibrary::NOTSUCCESSFUL;
  }

  // 11. The rest of the configuration, then force loading, whose result does not count.
  LoadPluginsConfiguration();
  delete mpXMLReader;
  mpXMLReader = nullptr;
  ExecuteForceLoading(parent);
  return ErrorLibrary::SUCCESSFUL;
}
