#pragma once
// Internal: the manager's loader. It runs discovery (Discovery.cpp) and the load of one plug-in
// (Loading.cpp) for the manager, on the thread that calls Initialize or LoadPlugin. Not
// exported.
//
// The manager's private object (PluginManagerPrivate.h) owns all the state: the registry, the
// discovery report, the plug-in folder, the slot and the library handles. Discovery takes the
// configuration and the folder and returns the registry it built; a load works on the private
// object through its loading members (AddDLL, TakeSlot, UnloadLoadedPlugin). What only the
// framework writes of a record or a plug-in object goes through PluginMetadataWriter.h and
// PluginBinding.h.

#include "Platform/String.h"

#include <functional>
#include <list>
#include <map>

class AbstractPlugin;
class CWnd;
class DiscoveryReport;
class LibraryProber;
class PluginManagerPrivate;
class PluginMetadata;
class XMLReader;

class PluginLoader {
public:
  // The framework's tests reach the internals through this member class (Tests/Framework's
  // TestAccess), so no installed header names a test seam.
  struct TestAccess;

  // The loader of manager, which owns it. Any thread.
  explicit PluginLoader(PluginManagerPrivate& manager) : mManager(manager) {}

  using Registry = std::map<CString, PluginMetadata*>;

  // What the library probe found: the new record, owned by the caller, or null when the plug-in
  // is rejected (with a text); givesNoObject tells of a record whose libraries give no plug-in
  // object, hasFactory whether one of them has a factory all the same, hasEntry whether one has
  // the C plug-in entry (PluginC.h).
  struct Probed {
    PluginMetadata* record = nullptr;
    bool givesNoObject = false;
    bool hasFactory = false;
    bool hasEntry = false;
  };

  // Discovery, on the thread that runs Initialize, inside COM: takes the plug-in folder from
  // "plugins.xml" (the manager's reader) unless the host set one, and fills the manager's
  // registry with what Discover returns. SUCCESSFUL when it holds at least one plug-in.
  int DiscoverPlugins();

  // Every accepted plug-in of the descriptors in folder (made the current directory, or the
  // current one is searched when it cannot be entered), against the configuration: the new
  // records, owned by the caller, each candidate's outcome written to report, then each
  // <required> and <recommended> id that names no registered plug-in.
  // prober runs each candidate's library probe (LibraryProber.h).
  static Registry Discover(XMLReader& configuration, const CString& folder, DiscoveryReport& report,
                           LibraryProber& prober);

  // The library probe's steps for plug-in id, in this process: each of names (relative to the
  // current directory) in order, before called with each first; the record without the
  // descriptor's flags, or none with the reason as last error. The thread that runs discovery,
  // or the probe program's.
  static Probed ProbeLibraries(const CString& id, const std::list<CString>& names,
                               const std::function<void(const CString&)>& before = nullptr);

  // Loads plug-in id into the manager's slot (unloading the one there first), creates its
  // object and, unless a force load keeps it without, starts its thread and its window in
  // parent. The host's thread.
  int Load(const CString& id, bool forceLoad, CWnd* parent, bool keepLoaded);

private:
  // Discovery's library probe of plug-in id, after its libraries' files were checked.
  static Probed CreateMetadata(const CString& id, XMLReader& descriptor, LibraryProber& prober);

  // Load's steps, on the host's thread. The plug-in object of library, bound to the manager as
  // plug-in id with record; for a force load, OnForceLoad has answered (keepLoaded updated) and
  // a throwing plug-in has been dropped (NOTSUCCESSFUL).
  int BindObject(AbstractPlugin* plugin, const CString& id, PluginMetadata* record, bool forceLoad,
                 bool& keepLoaded);
  // The loaded plug-in's thread, then its window in parent (none when parent is null).
  int StartThreadAndWindow(AbstractPlugin* plugin, CWnd* parent);

  PluginManagerPrivate& mManager;
};
