#pragma once
// PluginManager: the one object through which a host drives the framework. The host creates it
// with Instance() on its main thread, calls Initialize once, loads and unloads plug-ins, and
// deletes it at the end.

#include "DiscoveryReport.h"
#include "FrameworkExport.h"
#include "LockedString.h"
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
class CView;
class CWnd;
class PluginLoader;
class XMLReader;

class PLUGINFRAMEWORK_API PluginManager {
  friend class PluginLoader;
  friend class CUIThread;

public:
  // Creates the manager on the first call. Not synchronised: the first call must come from one
  // thread (the host's main thread) before any other thread calls it.
  static PluginManager* Instance();

  // Host's main thread, once, after Instance(). Any later call, after a success or a failure,
  // returns NOTSUCCESSFUL and changes nothing; to start again, delete the manager.
  int Initialize(CWnd* parent);
  // Host's thread. Clears the singleton, so a later Instance() builds a fresh manager. Releases
  // the records' icons, except the one last handed to the host's main window with WM_SETICON
  // (the host's from then on); a host keeps any other record's icon past the manager only by
  // copying it.
  ~PluginManager();

  // Host's main thread.
  int LoadPlugin(const CString& id, CView* view);
  // Host's thread or the manager UI thread; never both at once.
  void UnloadLoadedPlugin(bool exitApp);

  // Any thread.
  bool IsAPluginLoaded();
  bool IsAPluginRunning();
  const PluginMetadata* GetLoadedPluginMetadata();
  HWND GetLoadedPluginWindow();
  std::set<UINT> GetLoadedPluginMessages();
  // lParam is pointer-sized: a plug-in object travels in it.
  void PostPluginMessage(UINT message, WPARAM wParam, LPARAM lParam);

  // Registry queries; any thread once Initialize has returned. Unknown ids give null or an
  // empty string and leave the registry as it is.
  const PluginMetadata* GetPluginMetadata(const CString& id);
  CString GetPluginName(const CString& id);
  const std::list<CString>& GetPluginOrder() const;
  const std::map<CString, PluginMetadata*>& GetPluginRegistry() const;

  // Any thread. (The name's spelling is part of the interface.)
  CString GetLastPluginFramworkError();
  // The system's text for code, first line only; text 117 when the system has none. Any thread.
  static CString ErrorString(DWORD code);

  // What discovery decided about each candidate descriptor. Any thread.
  const DiscoveryReport& GetDiscoveryReport() const { return mDiscoveryReport; }
  // Host's main thread, before Initialize, to set the report's observer.
  DiscoveryReport& GetDiscoveryReport() { return mDiscoveryReport; }
  // Host's main thread, before Initialize: discovery searches folder instead of the folder that
  // "plugins.xml" names.
  void SetPluginFolder(const CString& folder) { msPluginFolder = folder; }
  // Names the host's main window: the window that a granted exit (WM_CLOSE), restart
  // (UWM_MGRTOAPPWIN_REBOOT_MSG), shutdown (UWM_MGRTOAPPWIN_SHUTDOWN_MSG) and a new icon
  // (WM_SETICON) go to. Until a window is named, and while the named one is not a window, it is
  // the main window of the host's CWinApp; with neither, a granted request sets text 121 as the
  // last error. Any thread, any time; each request takes the window named when it runs.
  void SetHostMainWindow(HWND window) { mhNamedMainWindow.store(window); }

  // The framework's error state, which the library keeps below the manager; these are its names
  // for hosts. Satellite library with the framework's texts; null when none was found.
  static HINSTANCE& mhSatResHandle;
  // Text of the most recent failure that reported one; safe to assign and copy on any thread.
  static LockedString& msLastError;

protected:
  PluginManager();

private:
  PluginManager(const PluginManager&) = delete;
  PluginManager& operator=(const PluginManager&) = delete;

  // Loading.cpp, the host's thread.
  void ExecuteForceLoading(CWnd* parent);
  void AddDLL(const HINSTANCE& handle);
  // The new object becomes the loaded plug-in; under the load/unload lock.
  void TakeSlot(AbstractPlugin* plugin);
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

  PluginLoader* mpLoader;
  std::map<CString, PluginMetadata*> mPluginRegistry;
  AbstractPlugin* mpLoadedPlugin;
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
  // True while the event above is reset. Readers test this: on Windows a test of the event is a
  // system call, and the manager UI thread makes one for every request. Last, so that the
  // members before it keep their places.
  std::atomic<bool> mbUnloadInProgress{false};

  static PluginManager* pinstance;
};
