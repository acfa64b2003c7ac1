#include "ManagerTestAccess.h"

#include "AbstractPlugin.h"
#include "PluginManager.h"
#include "ThreadWait.h"
#include "UIThread.h"
#include "XMLReader.h"

#include "ErrorLibrary.h"

#include <fstream>

bool ManagerTestAccess::Start(PluginManager& manager) {
  if (manager.mpUIThread == nullptr) {
    auto* thread = new CUIThread(&manager);
    if (!thread->CreateThread(0, 0, nullptr)) {
      delete thread;
      return false;
    }
    manager.mpUIThread = thread;
  }
  if (manager.mpLoader == nullptr)
    manager.mpLoader = new PluginLoader;
  manager.mpLoader->mpManager = &manager;
  return true;
}

void ManagerTestAccess::Stop(PluginManager& manager) {
  if (manager.IsAPluginLoaded())
    manager.UnloadLoadedPlugin(false);
  if (manager.mpUIThread != nullptr) {
    QuitThreadAndWait(manager.mpUIThread);
    manager.mpUIThread = nullptr;
  }
}

void ManagerTestAccess::Register(PluginManager& manager, const TestPluginRecord& record) {
  auto* metadata = new PluginMetadata(record.id);
  metadata->SetName(record.name);
  for (const CString& library : record.libraries)
    metadata->AddDLL(library);
  metadata->SetForceLoad(record.forceLoad);
  metadata->SetStayLoaded(record.stayLoaded);
  metadata->SetCanRestart(record.canRestart);
  metadata->SetCanExitApp(record.canExitApp);
  metadata->SetCanShutdown(record.canShutdown);
  auto found = manager.mPluginRegistry.find(record.id);
  if (found != manager.mPluginRegistry.end()) {
    delete found->second;
    found->second = metadata;
  } else {
    manager.mPluginRegistry[record.id] = metadata;
  }
}

void ManagerTestAccess::Register(PluginManager& manager, const CString& id) {
  TestPluginRecord record;
  record.id = id;
  Register(manager, record);
}

void ManagerTestAccess::SetForceLoading(PluginManager& manager, bool on, const std::list<CString>& order) {
  manager.mbForceLoading = on;
  manager.mPluginOrder = order;
}

void ManagerTestAccess::ForceLoad(PluginManager& manager, CWnd* parent) { manager.ExecuteForceLoading(parent); }

AbstractPlugin* ManagerTestAccess::LoadedPlugin(PluginManager& manager) { return manager.mpLoadedPlugin; }

DWORD ManagerTestAccess::UIThreadID(PluginManager& manager) {
  return manager.mpUIThread != nullptr ? manager.mpUIThread->m_nThreadID : 0;
}

std::size_t ManagerTestAccess::LibraryCount(PluginManager& manager) { return manager.mDLLHandles.size(); }

void ManagerTestAccess::SetManagerUIThread(CWinThread* thread) { AbstractPlugin::SetManagerUIThread(thread); }

int ManagerTestAccess::Discover(PluginManager& manager, const CString& configuration, const CString& folder) {
  if (manager.mpLoader == nullptr)
    manager.mpLoader = new PluginLoader;
  manager.mpXMLReader = new XMLReader;
  int result = manager.mpXMLReader->Open(configuration);
  if (result == ErrorLibrary::SUCCESSFUL) {
    manager.msPluginFolder = folder;
    result = manager.mpLoader->DiscoverPlugins(&manager);
    if (result == ErrorLibrary::SUCCESSFUL)
      manager.LoadPluginsConfiguration();
  }
  delete manager.mpXMLReader;
  manager.mpXMLReader = nullptr;
  return result;
}

bool ManagerTestAccess::Configure(PluginManager& manager, const std::string& path, const std::string& xml) {
  std::ofstream(path, std::ios::binary) << xml;
  manager.mpXMLReader = new XMLReader();
  const bool opened = manager.mpXMLReader->Open(CString::FromUtf8(path)) == ErrorLibrary::SUCCESSFUL;
  if (opened)
    manager.LoadPluginsConfiguration();
  delete manager.mpXMLReader;
  manager.mpXMLReader = nullptr;
  return opened;
}

void ManagerTestAccess::DropDuplicates(PluginManager& manager, std::list<CString>& plugins) {
  manager.DropDuplicates(plugins);
}

void ManagerTestAccess::DropSelfReferences(PluginManager& manager, std::list<CString>& plugins, const CString& id) {
  manager.DropSelfReferences(plugins, id);
}

void ManagerTestAccess::ValidPrerequisitePluginList(PluginManager& manager, const CString& id,
                                                    std::list<CString>& plugins) {
  manager.ValidPrerequisitePluginList(id, plugins);
}

std::list<CString> ManagerTestAccess::GetAllRequiredPlugins(PluginManager& manager, const CString& id,
                                                            std::list<CString>& visited) {
  return manager.GetAllRequiredPlugins(id, visited);
}

std::list<CString> ManagerTestAccess::GetAllRecommendedPlugins(PluginManager& manager, const CString& id,
                                                               std::list<CString>& visited) {
  return manager.GetAllRecommendedPlugins(id, visited);
}
