#include "ManagerTestAccess.h"

#include "AbstractPlugin.h"
#include "PluginBinding.h"
#include "PluginManager.h"
#include "PluginManagerPrivate.h"
#include "PluginMetadataWriter.h"
#include "ThreadWait.h"
#include "UIThread.h"
#include "XMLReader.h"

#include "ErrorLibrary.h"

#include <fstream>

bool ManagerTestAccess::Start(PluginManager& owner) {
  PluginManagerPrivate& manager = PluginManagerPrivate::Of(owner);
  if (manager.mpUIThread == nullptr) {
    auto* thread = new CUIThread(&manager);
    if (!thread->CreateThread(0, 0, nullptr)) {
      delete thread;
      return false;
    }
    manager.mpUIThread = thread;
  }
  if (manager.mpLoader == nullptr)
    manager.mpLoader = new PluginLoader(manager);
  return true;
}

void ManagerTestAccess::Stop(PluginManager& owner) {
  PluginManagerPrivate& manager = PluginManagerPrivate::Of(owner);
  if (manager.IsAPluginLoaded())
    manager.UnloadLoadedPlugin(false);
  if (manager.mpUIThread != nullptr) {
    QuitThreadAndWait(manager.mpUIThread);
    manager.mpUIThread = nullptr;
  }
}

void ManagerTestAccess::Register(PluginManager& owner, const TestPluginRecord& record) {
  using Writer = PluginMetadata::Writer;
  PluginManagerPrivate& manager = PluginManagerPrivate::Of(owner);
  auto* metadata = new PluginMetadata(record.id);
  metadata->SetName(record.name);
  for (const CString& library : record.libraries)
    Writer::AddDLL(*metadata, library);
  Writer::SetForceLoad(*metadata, record.forceLoad);
  Writer::SetStayLoaded(*metadata, record.stayLoaded);
  Writer::SetCanRestart(*metadata, record.canRestart);
  Writer::SetCanExitApp(*metadata, record.canExitApp);
  Writer::SetCanShutdown(*metadata, record.canShutdown);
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

void ManagerTestAccess::SetForceLoading(PluginManager& owner, bool on, const std::list<CString>& order) {
  PluginManagerPrivate& manager = PluginManagerPrivate::Of(owner);
  manager.mbForceLoading = on;
  manager.mPluginOrder = order;
}

void ManagerTestAccess::ForceLoad(PluginManager& owner, CWnd* parent) {
  PluginManagerPrivate::Of(owner).ExecuteForceLoading(parent);
}

AbstractPlugin* ManagerTestAccess::LoadedPlugin(PluginManager& owner) {
  return PluginManagerPrivate::Of(owner).mpLoadedPlugin;
}

DWORD ManagerTestAccess::UIThreadID(PluginManager& owner) {
  const CUIThread* thread = PluginManagerPrivate::Of(owner).mpUIThread;
  return thread != nullptr ? thread->m_nThreadID : 0;
}

std::size_t ManagerTestAccess::LibraryCount(PluginManager& owner) {
  return PluginManagerPrivate::Of(owner).mDLLHandles.size();
}

void ManagerTestAccess::SetManagerUIThread(CWinThread* thread) { PluginBinding::SetManagerUIThread(thread); }

int ManagerTestAccess::Discover(PluginManager& owner, const CString& configuration, const CString& folder) {
  PluginManagerPrivate& manager = PluginManagerPrivate::Of(owner);
  if (manager.mpLoader == nullptr)
    manager.mpLoader = new PluginLoader(manager);
  manager.mpXMLReader = new XMLReader;
  int result = manager.mpXMLReader->Open(configuration);
  if (result == ErrorLibrary::SUCCESSFUL) {
    manager.msPluginFolder = folder;
    result = manager.mpLoader->DiscoverPlugins();
    if (result == ErrorLibrary::SUCCESSFUL)
      manager.LoadPluginsConfiguration();
  }
  delete manager.mpXMLReader;
  manager.mpXMLReader = nullptr;
  return result;
}

bool ManagerTestAccess::Configure(PluginManager& owner, const std::string& path, const std::string& xml) {
  PluginManagerPrivate& manager = PluginManagerPrivate::Of(owner);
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
  PluginManagerPrivate::Of(manager).DropDuplicates(plugins);
}

void ManagerTestAccess::DropSelfReferences(PluginManager& manager, std::list<CString>& plugins, const CString& id) {
  PluginManagerPrivate::Of(manager).DropSelfReferences(plugins, id);
}

void ManagerTestAccess::ValidPrerequisitePluginList(PluginManager& manager, const CString& id,
                                                    std::list<CString>& plugins) {
  PluginManagerPrivate::Of(manager).ValidPrerequisitePluginList(id, plugins);
}

std::list<CString> ManagerTestAccess::GetAllRequiredPlugins(PluginManager& manager, const CString& id,
                                                            std::list<CString>& visited) {
  return PluginManagerPrivate::Of(manager).GetAllRequiredPlugins(id, visited);
}

std::list<CString> ManagerTestAccess::GetAllRecommendedPlugins(PluginManager& manager, const CString& id,
                                                               std::list<CString>& visited) {
  return PluginManagerPrivate::Of(manager).GetAllRecommendedPlugins(id, visited);
}
