// Loading a plug-in into the manager's one slot and unloading it again.

#include "PluginLoader.h"
#include "PluginManager.h"

#include "AbstractPlugin.h"
#include "ErrorLibrary.h"
#include "MessageLibrary.h"
#include "PluginCalls.h"
#include "PluginSDK.h"
#include "ThreadWait.h"
#include "UIThread.h"

#include "Platform/Messages.h"
#include "Platform/Module.h"
#include "Platform/Sync.h"
#include "Platform/Window.h"

int PluginManager::LoadPlugin(const CString& id, CView* view) {
  if (mpLoader == nullptr)
    return ErrorLibrary::NOTSUCCESSFUL;
  return mpLoader->Load(id, false, view, false);
}

int PluginLoader::Load(const CString& id, bool forceLoad, CWnd* parent, bool keepLoaded) {
  if (mpManager == nullptr)
    return ErrorLibrary::NOTSUCCESSFUL;
  PluginManager& manager = *mpManager;
  // An unload requested by the plug-in runs on the manager UI thread; it must not overlap.
  LoadUnloadLock lock;

  if (manager.IsAPluginLoaded())
    manager.UnloadLoadedPlugin(false);

  auto found = manager.mPluginRegistry.find(id);
  if (found == manager.mPluginRegistry.end())
    return ErrorLibrary::NOTSUCCESSFUL;
  PluginMetadata* record = found->second;

  bool created = false;
  for (const CString& name : record->GetDLLNames()) {
    HMODULE library = LoadLibraryW(name);
    if (library == nullptr)
      return ErrorLibrary::DLLMISSING;
    manager.AddDLL(library);
    if (created)
      continue;
    AbstractPlugin* plugin = CreatePluginObject(library);
    if (plugin == nullptr)
      continue;

    AbstractPlugin::SetManagerUIThread(manager.mpUIThread);
    plugin->mpManager = &manager;
    plugin->SetID(id);
    plugin->SetMetadata(record);
    if (forceLoad) {
      int answer;
      try {
        answer = plugin->OnForceLoad();
      } catch (...) {
        // A plug-in that fails its force load is not loaded: the object goes, and the unload
        // frees the libraries loaded so far.
        delete plugin;
        manager.UnloadLoadedPlugin(false);
        return ErrorLibrary::NOTSUCCESSFUL;
      }
      if (keepLoaded)
        keepLoaded = answer != ErrorLibrary::DONOTLOADPLUGINUI;
    }
    if (manager.mpUIThread != nullptr)
      manager.mpUIThread->MarkNewPlugin();
    {
      std::lock_guard<std::mutex> slot(LoadedSlotLock());
      manager.mpLoadedPlugin = plugin;
    }

    const bool start = !forceLoad || keepLoaded;
    if (start) {
      // The manager deletes the object once its thread has ended, so the pointer it keeps never
      // dangles, whatever ends the thread.
      plugin->m_bAutoDelete = FALSE;
      if (!plugin->CreateThread(0, 0, nullptr) || plugin->m_hThread == nullptr)
        return ErrorLibrary::NOTSUCCESSFUL;
      if (parent != nullptr) {
        int result;
        try {
          result = plugin->CreatePluginWindow(parent);
        } catch (...) {
          result = ErrorLibrary::NOTSUCCESSFUL;
        }
        if (result != ErrorLibrary::SUCCESSFUL) {
          manager.UnloadLoadedPlugin(false);
          return result;
        }
      }
    }
    created = true;
  }
  return created ? ErrorLibrary::SUCCESSFUL : ErrorLibrary::NOTSUCCESSFUL;
}

// Unload, in this order:
//  1. with exitApp, ask the host to end (the plug-in may be stopped first)
//  2. flag the unload
//  3. send the destroy message to the plug-in's window
//  4. end the plug-in's thread and wait for it, serving sends
//  5. empty the slot and delete the object (its thread no longer touches it)
//  6. free its libraries in load order
//  7. clear the flag
void PluginManager::UnloadLoadedPlugin(bool exitApp) {
  LoadUnloadLock lock;
  if (exitApp)
    ExitApplication();
  mpUnloadCompleteEvent->ResetEvent();

  if (AbstractPlugin* plugin = mpLoadedPlugin) {
    HWND window = plugin->GetWindowHandle();
    if (IsWindow(window))
      SendMessageW(window, MessageLibrary::UWM_MGRTOPLGWND_DESTROY_MSG, 0, 0);
    if (plugin->m_hThread != nullptr) {
      // Also ends a LOADEDNOTRESPONSIVE plug-in that has not left its loop yet; one that has
      // left it ignores the message.
      PostThreadMessageW(plugin->m_nThreadID, WM_QUIT, 0, 0);
      WaitServingSends(plugin->m_hThread);
    }
    {
      std::lock_guard<std::mutex> slot(LoadedSlotLock());
      mpLoadedPlugin = nullptr;
    }
    delete plugin;
  }

  for (HINSTANCE library : mDLLHandles)
    FreeLibrary(library);
  mDLLHandles.clear();

  mpUnloadCompleteEvent->SetEvent();
}

void PluginManager::ExecuteForceLoading(CWnd* parent) {
  if (!mbForceLoading)
    return;
  bool kept = false;
  for (const CString& id : mPluginOrder) {
    auto found = mPluginRegistry.find(id);
    if (found == mPluginRegistry.end())
      continue;
    const bool force = found->second->IsForceLoad();
    const bool stay = found->second->IsStayLoaded() && parent != nullptr;
    if (kept || !force)
      continue;
    if (stay)
      kept = true;
    mpLoader->Load(id, true, parent, stay);
    if (stay) {
      if (mpLoadedPlugin != nullptr && IsWindow(mpLoadedPlugin->GetWindowHandle()))
        continue;
      kept = false;
    }
    if (IsAPluginLoaded())
      UnloadLoadedPlugin(false);
  }
}

void PluginManager::AddDLL(const HINSTANCE& handle) { mDLLHandles.push_back(handle); }
