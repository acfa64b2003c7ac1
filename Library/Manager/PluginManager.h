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
