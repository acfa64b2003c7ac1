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

#include <list>
#include <map>
#include <set>

class CView;
class CWnd;
class PluginManagerPrivate;

class PLUGINFRAMEWORK_API PluginManager {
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
  // Posts message to the loaded plug-in's thread; lParam is pointer-sized: a plug-in object
  // travels in it. SUCCESSFUL, or NOTSUCCESSFUL when no plug-in is loaded, the post fails, or
  // 16 starts and stops (UWM_MGRTOPLG_START_MSG, UWM_MGRTOPLG_STOP_MSG) wait for the plug-in's
  // thread already: that refusal sets text 300. Starts and stops still waiting when an unload
  // begins are dropped, as the plug-in goes (stopped first when it runs).
  int PostPluginMessage(UINT message, WPARAM wParam, LPARAM lParam);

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
  const DiscoveryReport& GetDiscoveryReport() const;
  // Host's main thread, before Initialize, to set the report's observer.
  DiscoveryReport& GetDiscoveryReport();
  // Host's main thread, before Initialize: discovery searches folder instead of the folder that
  // "plugins.xml" names.
  void SetPluginFolder(const CString& folder);
  // The start-up settings below (SetFileOwnershipCheck to SetVerdictCache) each return
  // SUCCESSFUL, or NOTSUCCESSFUL once Initialize was called, when the setting stays as it was.
  // Host's main thread, before Initialize. The framework reads and loads only files that nobody
  // but the host's user and the system's administrators could have changed: "plugins.xml", the
  // plug-in folder, descriptors and libraries, with every folder above them and every link on
  // the way. A file that fails is not used, and the last-error text (the report's for a
  // descriptor, a library or the folder) names it, who is at fault and what to change; a
  // configuration that fails stops Initialize. false turns the check off, for development
  // only: anyone who can write those files then runs code with the host's rights. A new manager
  // starts with the check on.
  int SetFileOwnershipCheck(bool enabled);
  // Host's main thread, before Initialize. True: Initialize may run on a thread in any COM
  // apartment (an OLE application's, in a single-threaded one): the framework reads its XML on a
  // thread of its own in the multithreaded apartment and leaves the calling thread's COM state as
  // it is. False (the default): Initialize enters the multithreaded apartment on the calling
  // thread, and a caller in a single-threaded apartment is refused.
  int SetOwnComThread(bool own);
  // Host's main thread, before Initialize: the configuration file to read instead of
  // "plugins.xml"; a relative path is taken from the executable's folder, as are the relative
  // paths inside it. Empty for "plugins.xml" again.
  int SetConfigurationFile(const CString& path);
  // Host's main thread, before Initialize. True: Initialize gives the current directory back as
  // it found it when it returns, and the registry names each plug-in library by its full path, so
  // later loads do not depend on the current directory. False (the default): Initialize leaves
  // the plug-in folder current.
  int SetRestoreCurrentDirectory(bool restore);
  // Host's main thread, before Initialize: where discovery probes the plug-in libraries (loads
  // each, checks its build record, asks its factory for an object and reads its texts and icon).
  // By default (false) in a child process of the framework's probe program, PluginProbe beside
  // the framework library: a library that crashes, ends the process or takes longer than the
  // time limit there is not registered, with a text naming it and what happened, and the host
  // goes on. true probes in the host's own process, as earlier versions did: it starts faster
  // (no child), but a damaged or hostile library then takes the host down with it, or hangs it.
  int SetInProcessProbe(bool inProcess);
  // Host's main thread, before Initialize: how long the child may take for one library, in
  // milliseconds (at least 1; 0 keeps the default of 10 s). No effect on the in-process probe.
  int SetProbeTimeLimit(DWORD milliseconds);
  // Host's main thread, before Initialize: the verdict cache, which keeps each probe's result per
  // user, so that a start-up whose plug-in libraries have not changed (path, size, times, file
  // id) loads none of them and starts no probe child. On by default, in folder (empty: the
  // folder PLUGINFRAMEWORK_CACHE_HOME names, else "PluginFramework" in the system's cache folder:
  // XDG_CACHE_HOME or ~/.cache, %LOCALAPPDATA%). A damaged or foreign cache file is rebuilt.
  int SetVerdictCache(bool enabled, const CString& folder = CString());
  // Names the host's main window: the window that a granted exit (WM_CLOSE), restart
  // (UWM_MGRTOAPPWIN_REBOOT_MSG), shutdown (UWM_MGRTOAPPWIN_SHUTDOWN_MSG) and a new icon
  // (WM_SETICON) go to. Until a window is named, and while the named one is not a window, it is
  // the main window of the host's CWinApp; with neither, a granted request sets text 121 as the
  // last error. Any thread, any time; each request takes the window named when it runs.
  void SetHostMainWindow(HWND window);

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

  // The manager's state and work (PluginManagerPrivate.h, not installed); owned.
  PluginManagerPrivate* const mpPrivate;
};
