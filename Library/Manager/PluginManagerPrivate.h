#pragma once
// Internal: the manager's state and its work. PluginManager (the installed header) holds only a
// pointer to one of these, and each of its calls forwards here or reads a member; the loader, the
// manager UI thread and the test seam work on it directly. Never installed, not exported: a
// member added here changes no host. Each call keeps the thread rule that PluginManager.h states
// for it.

#include "DiscoveryReport.h"
#include "LibraryProber.h"
#include "ManagerLink.h"
#include "PluginMetadata.h"

#include "Platform/String.h"
#include "Platform/Types.h"

#include <atomic>
#include <list>
#include <map>
#include <set>

class AbstractPlugin;
class CEvent;
class CUIThread;
class CWnd;
class PluginLoader;
class PluginManager;
class XMLReader;

class PluginManagerPrivate final : public ManagerLink {
public:
  // The constructor of owner, the manager this object is the state of: chooses the satellite and
  // creates the unload event.
  explicit PluginManagerPrivate(PluginManager& owner);
  // The manager's destructor, with the teardown listed above it.
  ~PluginManagerPrivate();
  PluginManagerPrivate(const PluginManagerPrivate&) = delete;
  PluginManagerPrivate& operator=(const PluginManagerPrivate&) = delete;

  // The private object of manager, which Instance() made (std::logic_error for any other). For
  // the test seam, which is handed the manager only; the thread that owns the manager.
  static PluginManagerPrivate& Of(PluginManager& manager);

  // PluginManager's calls of the same names, which forward here: start-up, and those that
  // the loader and the manager UI thread make too.
  int Initialize(CWnd* parent);
  void UnloadLoadedPlugin(bool exitApp);
  bool IsAPluginLoaded();
  bool IsAPluginRunning();
  const PluginMetadata* GetLoadedPluginMetadata();
  HWND GetLoadedPluginWindow();
  std::set<UINT> GetLoadedPluginMessages();
  int PostPluginMessage(UINT message, WPARAM wParam, LPARAM lParam);

  // ManagerLink, for the Plugin layer; any thread.
  CString LoadedPluginName() override;
  HWND HostMainWindow() override;
  bool TakePluginCommand(DWORD thread) override;

  // Loading.cpp, the host's thread.
  void ExecuteForceLoading(CWnd* parent);
  void AddDLL(const HINSTANCE& handle);
  // The new object becomes the loaded plug-in; under the load/unload lock.
  void TakeSlot(AbstractPlugin* plugin);
  // Loading.cpp, the host's thread: the loaded plug-in's window as the readers of other threads
  // see it, once it is made (the plug-in writes its own field without the slot lock).
  void PublishWindow(AbstractPlugin* plugin);
  // Configuration.cpp, during Initialize.
  void LoadPluginsConfiguration();
  // SystemRequests.cpp, the manager UI thread.
  void RestartSystem();
  void ExitApplication();
  void Shutdown();
  void UpdateApplicationIcon(HICON icon);
  // Prerequisites.cpp, during Initialize.
  void DropDuplicates(std::list<CString>& plugins);
  void DropSelfReferences(std::list<CString>& plugins, const CString& id);
  void ValidPrerequisitePluginList(const CString& id, std::list<CString>& plugins);
  std::list<CString> GetAllRecommendedPlugins(const CString& id, std::list<CString>& visited);
  std::list<CString> GetAllRequiredPlugins(const CString& id, std::list<CString>& visited);

  // The manager whose state this is; plug-in objects are bound to it.
  PluginManager* const mpOwner;
  PluginLoader* mpLoader;
  std::map<CString, PluginMetadata*> mPluginRegistry;
  AbstractPlugin* mpLoadedPlugin;
  // Under the slot lock, with mpLoadedPlugin: what PublishWindow copied from it.
  HWND mhLoadedWindow = nullptr;
  CUIThread* mpUIThread;
  std::list<HINSTANCE> mDLLHandles;
  XMLReader* mpXMLReader;
  CString msPluginFolder;
  std::list<CString> mPluginOrder;
  bool mbForceLoading;
  // Manual reset; signalled except while an unload runs.
  CEvent* mpUnloadCompleteEvent;
  // Initialize runs once per manager; mbComHeld: it holds a COM entry that the destructor gives
  // back.
  bool mbInitializeCalled = false;
  bool mbComHeld = false;
  // The icon last sent to the host's main window; written by the manager UI thread, read by the
  // destructor once that thread has ended.
  HICON mhHostIcon = nullptr;
  std::atomic<HWND> mhNamedMainWindow{nullptr};
  DiscoveryReport mDiscoveryReport;
  // Where discovery probes the libraries, and what each accepted plug-in's probe examined: a
  // load takes only those files (LibraryProber.h).
  ProbeSettings mProbeSettings;
  ProbedLibraries mProbedLibraries;
  // True while the event above is reset. Readers test this: on Windows a test of the event is a
  // system call, and the manager UI thread makes one for every request.
  std::atomic<bool> mbUnloadInProgress{false};
  // Start-up's options (PluginManager.h): XML on a COM thread of the framework's own, the
  // configuration file's path (empty: "plugins.xml"), the current directory given back.
  bool mbOwnComThread = false;
  CString msConfigurationFile;
  bool mbRestoreCurrentDirectory = false;
  // The starts and stops posted to thread mnCommandsThread that it has not taken yet; a count for
  // an earlier plug-in's thread is void (thread ids are never reused). Under the slot lock.
  unsigned mnCommandsWaiting = 0;
  DWORD mnCommandsThread = 0;

  // The state of the manager that Instance() made; the host's main thread.
  static PluginManagerPrivate* pinstance;
};
