#pragma once
// Internal: the manager's loader. It runs discovery (Discovery.cpp) and the load of one plug-in
// (Loading.cpp) for the manager, on the thread that calls Initialize or LoadPlugin. Not
// exported.
//
// The manager owns all the state: the registry, the discovery report, the plug-in folder, the
// slot and the library handles. Discovery takes the configuration and the folder and returns
// the registry it built; a load works on the manager through its loading members (AddDLL,
// TakeSlot, UnloadLoadedPlugin). The loader is a friend of PluginManager, PluginMetadata and
// AbstractPlugin for the private setters it calls.

#include "Platform/String.h"

#include <list>
#include <map>

class AbstractPlugin;
class CWnd;
class DiscoveryReport;
class PluginManager;
class PluginMetadata;
class XMLReader;

class PluginLoader {
public:
  // The framework's tests reach the internals through this member class (Tests/Framework's
  // TestAccess), which has the loader's friendships, so no installed header names a test seam.
  struct TestAccess;

  PluginLoader() : mpManager(nullptr) {}
  ~PluginLoader() {}

  using Registry = std::map<CString, PluginMetadata*>;

  // Discovery, on the thread that runs Initialize, inside COM: binds the loader to manager,
  // takes the plug-in folder from "plugins.xml" unless the host set one, and fills the
  // manager's registry with what Discover returns. SUCCESSFUL when it holds at least one plug-in.
  int DiscoverPlugins(PluginManager* manager);

  // Every accepted plug-in of the descriptors in folder (made the current directory, or the
  // current one is searched when it cannot be entered), against the configuration: the new
  // records, owned by the caller, each candidate's outcome written to report, then each
  // <required> and <recommended> id that names no registered plug-in.
  static Registry Discover(XMLReader& configuration, const CString& folder, DiscoveryReport& report);

  // Loads plug-in id into the manager's slot (unloading the one there first), creates its
  // object and, unless a force load keeps it without, starts its thread and its window in
  // parent. The host's thread.
  int Load(const CString& id, bool forceLoad, CWnd* parent, bool keepLoaded);

private:
  // Discovery's library probe: a new record owned by the caller, or null when the plug-in is
  // rejected (with a text); givesNoObject tells of a record whose libraries give no plug-in
  // object, hasFactory whether one of them has a factory all the same.
  static PluginMetadata* CreateMetadata(const CString& id, XMLReader& descriptor, bool& givesNoObject,
                                        bool& hasFactory);

  // Load's steps, on the host's thread. The plug-in object of library, bound to the manager as
  // plug-in id with record; for a force load, OnForceLoad has answered (keepLoaded updated) and
  // a throwing plug-in has been dropped (NOTSUCCESSFUL).
  int BindObject(AbstractPlugin* plugin, const CString& id, PluginMetadata* record, bool forceLoad,
                 bool& keepLoaded);
  // The loaded plug-in's thread, then its window in parent (none when parent is null).
  int StartThreadAndWindow(AbstractPlugin* plugin, CWnd* parent);

  // Set by the first step of discovery; read by the load.
  PluginManager* mpManager;
};
