#pragma once
// The seam for the framework's own tests: fills a manager's registry and starts its UI thread
// and loader without a start-up from configuration files. Only the test build of the library
// (tests/lib/libPluginFramework.so) has it; the shipped library does not.

#include "FrameworkExport.h"

#include "Platform/String.h"
#include "Platform/Types.h"

#include <list>
#include <set>

class AbstractPlugin;
class CWinThread;
class CWnd;
class PluginManager;

struct TestPluginRecord {
  CString id;
  CString name;
  std::set<CString> libraries;
  bool forceLoad = false;
  bool stayLoaded = false;
  bool canRestart = false;
  bool canExitApp = false;
  bool canShutdown = false;
};

class PLUGINFRAMEWORK_API ManagerTestAccess {
public:
  // Starts the manager UI thread and binds a loader. The thread that owns the manager.
  static bool Start(PluginManager& manager);
  // Unloads what is loaded and ends the UI thread, waiting for it. The thread that owns the manager.
  static void Stop(PluginManager& manager);
  static void Register(PluginManager& manager, const TestPluginRecord& record);
  static void SetForceLoading(PluginManager& manager, bool on, const std::list<CString>& order);
  static void ForceLoad(PluginManager& manager, CWnd* parent);
  static AbstractPlugin* LoadedPlugin(PluginManager& manager);
  static DWORD UIThreadID(PluginManager& manager);
  static std::size_t LibraryCount(PluginManager& manager);
  // Discovery in folder and the configuration, both as Initialize runs them, with "plugins.xml"
  // read from configuration; no UI thread is started. The thread that owns the manager, inside
  // COM's multithreaded apartment. NOTSUCCESSFUL when the file does not open or nothing is
  // registered.
  static int Discover(PluginManager& manager, const CString& configuration, const CString& folder);
  // Where every plug-in's requests and status answers go from now on.
  static void SetManagerUIThread(CWinThread* thread);
};
