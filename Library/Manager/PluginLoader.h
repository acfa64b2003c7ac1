#pragma once
// Internal: runs discovery and the load of one plug-in for the manager, on the thread that calls
// Initialize or LoadPlugin. Not exported.

#include "Platform/String.h"

#include <list>

class CWnd;
class PluginManager;
class PluginMetadata;
class XMLReader;

class PluginLoader {
  friend class ManagerTestAccess;

public:
  PluginLoader() : mpManager(nullptr) {}
  ~PluginLoader() {}

  // Loads plug-in id into the manager's slot (unloading the one there first), creates its
  // object and, unless a force load keeps it without, starts its thread and its window in
  // parent. The host's thread.
  int Load(const CString& id, bool forceLoad, CWnd* parent, bool keepLoaded);

  // Discovery, on the thread that runs Initialize. Binds the loader to manager, moves the current
  // directory to the plug-in folder and registers every accepted plug-in. SUCCESSFUL when the
  // registry holds at least one plug-in afterwards.
  int DiscoverPlugins(PluginManager* manager);
  // After discovery, with the configuration still open: notes in the discovery report each
  // <required> and <recommended> id that names no registered plug-in.
  void ReportUnknownPrerequisites();

private:
  // Discovery's steps; the thread that runs Initialize.
  void ReadPluginFolder();
  // A new record owned by the caller, or null when the plug-in is rejected (with a text);
  // givesNoObject tells of a record whose libraries give no plug-in object.
  PluginMetadata* CreateMetadata(const CString& id, XMLReader& descriptor, bool& givesNoObject);
  // True when there is a name and every named file exists and is at most 2000000 bytes.
  bool CheckDLLFiles(const std::list<CString>& names);

  // Set by the first step of discovery; read by the loader's operations.
  PluginManager* mpManager;
};
