// The manager's side of loading: a plug-in into its one slot (the loader does the work), the
// unload, and force loading at start-up.

#include "PluginLoader.h"
#include "PluginManager.h"

#include "AbstractPlugin.h"
#include "ErrorLibrary.h"
#include "LoadLocks.h"
#include "MessageLibrary.h"
#include "ThreadWait.h"

#include "Platform/Messages.h"
#include "Platform/Module.h"
#include "Platform/Sync.h"
#include "Platform/Window.h"

int PluginManager::LoadPlugin(const CString& id, CView* view) {
  if (mpLoader == nullptr)
    return ErrorLibrary::NOTSUCCESSFUL;
  return mpLoader->Load(id, false, view, false);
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
