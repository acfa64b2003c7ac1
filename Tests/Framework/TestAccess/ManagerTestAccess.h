#pragma once
// The seam for the framework's own tests: fills a manager's registry, starts its UI thread and
// binds its loader without a start-up from configuration files, runs discovery and the
// configuration pass on files of the test's choosing, and reaches the prerequisite operations.
// Only the test build of the library (tests/lib/libPluginFramework.so) has it; the shipped
// library does not. It is the loader's member class (PluginLoader.h), declared in no installed
// header; it reaches a manager's state through the manager's private object
// (PluginManagerPrivate::Of) and the internal writer and binding headers.

#include "FrameworkExport.h"
#include "PluginLoader.h"

#include "Platform/String.h"
#include "Platform/Types.h"

#include <list>
#include <set>
#include <string>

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

struct PLUGINFRAMEWORK_API PluginLoader::TestAccess {
  // Starts the manager UI thread and binds a loader. The thread that owns the manager.
  static bool Start(PluginManager& manager);
  // Unloads what is loaded and ends the UI thread, waiting for it. The thread that owns the manager.
  static void Stop(PluginManager& manager);
  // A record as discovery and the configuration would have made it, replacing one of that id.
  static void Register(PluginManager& manager, const TestPluginRecord& record);
  // A record with an id and nothing else, as the configuration pass reads it.
  static void Register(PluginManager& manager, const CString& id);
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
  // Only the configuration pass, over the text of a "plugins.xml" written to path, on the
  // records registered so far. False when the file does not open.
  static bool Configure(PluginManager& manager, const std::string& path, const std::string& xml);
  // Where every plug-in's requests and status answers go from now on.
  static void SetManagerUIThread(CWinThread* thread);

  // The manager's prerequisite operations, as the configuration pass calls them.
  static void DropDuplicates(PluginManager& manager, std::list<CString>& plugins);
  static void DropSelfReferences(PluginManager& manager, std::list<CString>& plugins, const CString& id);
  static void ValidPrerequisitePluginList(PluginManager& manager, const CString& id, std::list<CString>& plugins);
  static std::list<CString> GetAllRequiredPlugins(PluginManager& manager, const CString& id,
                                                  std::list<CString>& visited);
  static std::list<CString> GetAllRecommendedPlugins(PluginManager& manager, const CString& id,
                                                     std::list<CString>& visited);
};

using ManagerTestAccess = PluginLoader::TestAccess;
