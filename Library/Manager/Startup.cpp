// Start-up: from the executable's folder and its "plugins.xml" to a filled registry, a running
// manager UI thread and the force-loaded plug-ins. The host's main thread. Its steps lead, in
// this order, to Discovery.cpp (9), Configuration.cpp and Loading.cpp (11).

#include "ErrorLibrary.h"
#include "ErrorTexts.h"
#include "FileTrust.h"
#include "PluginLoader.h"
#include "PluginManager.h"
#include "PluginManagerPrivate.h"
#include "UIThread.h"
#include "XMLReader.h"

#include "Platform/Com.h"
#include "Platform/Error.h"
#include "Platform/Files.h"
#include "Platform/Module.h"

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

}  // namespace

// Initialize, in this order (the numbers mark the steps below):
//  1. find the executable's folder
//  2. make it the current directory
//  3. check that "plugins.xml" is in it and that nobody else could have changed it
//  4. enter COM's multithreaded apartment
//  5. create the loader
//  6. open "plugins.xml" with a new configuration reader
//  7. read the force-loading switch
//  8. start the manager UI thread
//  9. discover the plug-ins
// 10. on a failure of 8 or 9: delete the reader and leave COM
// 11. read the rest of the configuration, delete the reader, force-load
// A failure in 1 to 6 returns at once; what it leaves (the loader, the COM entry) goes with the
// destructor.
int PluginManagerPrivate::Initialize(CWnd* parent) {
  if (mbInitializeCalled)
    return ErrorLibrary::NOTSUCCESSFUL;
  mbInitializeCalled = true;

  // 1.-2. The executable's folder becomes the current directory.
  const CString folder = ExecutableFolder();
  if (folder.IsEmpty() || !SetCurrentDirectoryW(folder)) {
    ReportError(TEXT_NOEXEFOLDER, folder);
    return ErrorLibrary::NOTSUCCESSFUL;
  }

  // 3. The configuration must be there before anything is created.
  {
    CFileFind finder;
    if (!finder.FindFile(L"plugins.xml")) {
      ReportError(TEXT_NOCONFIGURATION, L"plugins.xml");
      return ErrorLibrary::NOTSUCCESSFUL;
    }
  }
  // It decides what is loaded: one that someone else could have written is not read.
  if (!FileTrust::Admit(L"plugins.xml"))
    return ErrorLibrary::NOTSUCCESSFUL;

  // 4. A caller in a single-threaded apartment is refused here. The last-error text stays as it
  // was; the report says why.
  const HRESULT com = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
  if (FAILED(com)) {
    CString code;
    code.Format(L"0x%08X", static_cast<unsigned int>(com));
    mDiscoveryReport.RecordStartupFailure(
        com, com == RPC_E_CHANGED_MODE
                 ? LoadErrorText(TEXT_SINGLETHREADEDAPARTMENT, code)
                 : LoadErrorText(TEXT_NOMULTITHREADEDAPARTMENT, code, PluginManager::ErrorString(com)));
    return ErrorLibrary::NOTSUCCESSFUL;
  }
  mbComHeld = true;

  // 5.-6. The loader and the configuration reader. A configuration that does not open keeps COM
  // held until the destructor.
  mpLoader = new PluginLoader(*this);
  mpXMLReader = new XMLReader();
  if (mpXMLReader->Open(L"plugins.xml") != ErrorLibrary::SUCCESSFUL) {
    // The error text stays the general one; the report keeps the parser's account for the host.
    const XmlParseError parse = mpXMLReader->GetParseError();
    DiscoveryReport::XmlProblem problem;
    problem.msReason = parse.reason;
    problem.mnLine = parse.line;
    problem.mnColumn = parse.linepos;
    mDiscoveryReport.RecordConfigurationProblem(folder + Platform::kPathSeparator + L"plugins.xml", problem);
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

  // 10. Failure after COM was entered: the reader goes and COM is given back now.
  if (!started) {
    delete mpXMLReader;
    mpXMLReader = nullptr;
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
