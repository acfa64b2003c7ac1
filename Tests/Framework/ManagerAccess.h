#pragma once
// Test access to the manager's start-up state: records registered by hand, a configuration
// reader opened on a written file, and a readable picture of what the configuration produced.

#include "PluginManager.h"
#include "PluginMetadata.h"
#include "XMLReader.h"

#include "Platform/Com.h"

#include <fstream>
#include <list>
#include <string>

class PluginManagerTestAccess {
public:
  static void Register(PluginManager& manager, const CString& id) {
    manager.mPluginRegistry[id] = new PluginMetadata(id);
  }

  // Runs the configuration pass over the text of a "plugins.xml" written to path. False when
  // the file does not open.
  static bool Configure(PluginManager& manager, const std::string& path, const std::string& xml) {
    std::ofstream(path, std::ios::binary) << xml;
    manager.mpXMLReader = new XMLReader();
    const bool opened = manager.mpXMLReader->Open(CString::FromUtf8(path)) == 0;
    if (opened)
      manager.LoadPluginsConfiguration();
    delete manager.mpXMLReader;
    manager.mpXMLReader = nullptr;
    return opened;
  }

  static void DropDuplicates(PluginManager& manager, std::list<CString>& plugins) { manager.DropDuplicates(plugins); }
  static void DropSelfReferences(PluginManager& manager, std::list<CString>& plugins, const CString& id) {
    manager.DropSelfReferences(plugins, id);
  }
  static void ValidPrerequisitePluginList(PluginManager& manager, const CString& id, std::list<CString>& plugins) {
    manager.ValidPrerequisitePluginList(id, plugins);
  }
  static std::list<CString> GetAllRequiredPlugins(PluginManager& manager, const CString& id,
                                                  std::list<CString>& visited) {
    return manager.GetAllRequiredPlugins(id, visited);
  }
  static std::list<CString> GetAllRecommendedPlugins(PluginManager& manager, const CString& id,
                                                     std::list<CString>& visited) {
    return manager.GetAllRecommendedPlugins(id, visited);
  }
};

inline std::string JoinIds(const std::list<CString>& ids) {
  std::string out;
  for (const CString& id : ids)
    out += (out.empty() ? "" : ",") + id.ToUtf8();
  return out;
}

// "order=A,B" then per record in registry order " ID{req=..;rec=..;rxs}" where r, x and s are
// the restart, exit and shutdown permissions ('-' when not granted).
inline std::string Describe(PluginManager& manager) {
  std::string out = "order=" + JoinIds(manager.GetPluginOrder());
  for (const auto& entry : manager.GetPluginRegistry()) {
    const PluginMetadata& record = *entry.second;
    out += " " + entry.first.ToUtf8() + "{req=" + JoinIds(record.GetRequiredPlugins()) +
           ";rec=" + JoinIds(record.GetRecommendedPlugins()) + ";" + (record.CanRestart() ? "r" : "-") +
           (record.CanExitApp() ? "x" : "-") + (record.CanShutdown() ? "s" : "-") + "}";
  }
  return out;
}

// A manager built for one test and deleted with it; the calling thread in the multithreaded
// apartment, as Initialize would have put it.
class ScopedManager {
public:
  ScopedManager() : mCom(SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED))), mManager(PluginManager::Instance()) {}
  ~ScopedManager() {
    delete mManager;
    if (mCom)
      CoUninitialize();
  }
  ScopedManager(const ScopedManager&) = delete;
  ScopedManager& operator=(const ScopedManager&) = delete;
  PluginManager& operator*() const { return *mManager; }
  bool Ready() const { return mCom && mManager != nullptr; }

private:
  bool mCom;
  PluginManager* mManager;
};
