// Loading: a registered plug-in into the manager's one slot and back out, and force loading at
// start-up. The loader's Load does the work for LoadPlugin and ExecuteForceLoading; the manager
// owns the slot, the library handles and the unload.

#include "PluginLoader.h"
#include "PluginManagerPrivate.h"

#include "AbstractPlugin.h"
#include "ErrorLibrary.h"
#include "FileTrust.h"
#include "ErrorTexts.h"
#include "LibraryProber.h"
#include "LoadLocks.h"
#include "MessageLibrary.h"
#include "PluginBinding.h"
#include "PluginCalls.h"
#include "PluginCompatibility.h"
#include "ThreadWait.h"
#include "UIThread.h"

#include "Platform/Messages.h"
#include "Platform/Module.h"
#include "Platform/Sync.h"
#include "Platform/Window.h"

// Load, in this order:
//  1. free the slot: the loaded plug-in is unloaded, even when id turns out unknown
//  2. load the record's libraries in name order, each handle kept for the unload; a library that
//     does not load, whose file is not the one discovery probed, or that someone else could have
//     changed (FileTrust.h), ends the load with DLLMISSING, keeping what came before; one built
//     for another framework is not asked for an object
//  3. bind the first object a library gives: to the manager, its id and record; for a force
//     load, its OnForceLoad answer; then it takes the slot
//  4. unless a force load keeps it without: start its thread, then its window in parent
// The libraries after the one that gave the object are loaded too, after 4.
int PluginLoader::Load(const CString& id, bool forceLoad, CWnd* parent, bool keepLoaded) {
  PluginManagerPrivate& manager = mManager;
  // An unload requested by the plug-in runs on the manager UI thread; it must not overlap.
  LoadUnloadLock lock;

  // 1.
  if (manager.IsAPluginLoaded())
    manager.UnloadLoadedPlugin(false);
  auto found = manager.mPluginRegistry.find(id);
  if (found == manager.mPluginRegistry.end())
    return ErrorLibrary::NOTSUCCESSFUL;
  PluginMetadata* record = found->second;

  bool created = false;
  for (const CString& name : record->GetDLLNames()) {
    // 2. Judged again: someone may have changed the file's rights since discovery.
    if (!FileTrust::Admit(name))
      return ErrorLibrary::DLLMISSING;
    // Only the file that discovery probed.
    if (!IsProbedFile(manager.mProbedLibraries, id, name)) {
      ReportError(TEXT_LIBRARYCHANGED, name);
      return ErrorLibrary::DLLMISSING;
    }
    HMODULE library = LoadLibraryW(name);
    if (library == nullptr)
      return ErrorLibrary::DLLMISSING;
    manager.AddDLL(library);
    if (created)
      continue;
    // Checked again: the library may have been replaced since discovery. One built for another
    // framework gives no object, and its reason is the last error.
    if (!IsBuiltForThisFramework(library, name))
      continue;
    // A C entry that refuses leaves its reason as the last error.
    bool refused = false;
    AbstractPlugin* plugin = CreatePluginObject(library, name, refused);
    if (plugin == nullptr)
      continue;
    // 3.
    const int bound = BindObject(plugin, id, record, forceLoad, keepLoaded);
    if (bound != ErrorLibrary::SUCCESSFUL)
      return bound;
    // 4.
    if (!forceLoad || keepLoaded) {
      const int started = StartThreadAndWindow(plugin, parent);
      if (started != ErrorLibrary::SUCCESSFUL)
        return started;
    }
    created = true;
  }
  return created ? ErrorLibrary::SUCCESSFUL : ErrorLibrary::NOTSUCCESSFUL;
}

int PluginLoader::BindObject(AbstractPlugin* plugin, const CString& id, PluginMetadata* record, bool forceLoad,
                             bool& keepLoaded) {
  PluginManagerPrivate& manager = mManager;
  PluginBinding::Bind(*plugin, manager.mpOwner, manager.mpUIThread, id, record);
  if (forceLoad) {
    int answer = ErrorLibrary::SUCCESSFUL;
    // A plug-in that fails its force load is not loaded: the object goes, and the unload frees
    // the libraries loaded so far.
    if (!CallPlugin([&] { answer = PluginBinding::ForceLoad(*plugin); })) {
      delete plugin;
      manager.UnloadLoadedPlugin(false);
      return ErrorLibrary::NOTSUCCESSFUL;
    }
    if (keepLoaded)
      keepLoaded = answer != ErrorLibrary::DONOTLOADPLUGINUI;
  }
  manager.TakeSlot(plugin);
  return ErrorLibrary::SUCCESSFUL;
}

int PluginLoader::StartThreadAndWindow(AbstractPlugin* plugin, CWnd* parent) {
  // The manager deletes the object once its thread has ended, so the pointer it keeps never
  // dangles, whatever ends the thread.
  plugin->m_bAutoDelete = FALSE;
  if (!plugin->CreateThread(0, 0, nullptr) || plugin->m_hThread == nullptr)
    return ErrorLibrary::NOTSUCCESSFUL;
  if (parent == nullptr)
    return ErrorLibrary::SUCCESSFUL;
  int result = ErrorLibrary::NOTSUCCESSFUL;
  CallPlugin([&] { result = plugin->CreatePluginWindow(parent); });
  if (result != ErrorLibrary::SUCCESSFUL) {
    mManager.UnloadLoadedPlugin(false);
    return result;
  }
  mManager.PublishWindow(plugin);
  return result;
}

void PluginManagerPrivate::TakeSlot(AbstractPlugin* plugin) {
  if (mpUIThread != nullptr)
    mpUIThread->MarkNewPlugin();
  std::lock_guard<std::mutex> slot(LoadedSlotLock());
  mpLoadedPlugin = plugin;
  mhLoadedWindow = nullptr;
}

void PluginManagerPrivate::PublishWindow(AbstractPlugin* plugin) {
  const HWND window = plugin->GetWindowHandle();
  std::lock_guard<std::mutex> slot(LoadedSlotLock());
  if (mpLoadedPlugin == plugin)
    mhLoadedWindow = window;
}

// Unload, in this order:
//  1. with exitApp, ask the host to end (the plug-in may be stopped first)
//  2. flag the unload
//  3. send the destroy message to the plug-in's window
//  4. end the plug-in's thread and wait for it, serving sends
//  5. empty the slot and delete the object (its thread no longer touches it)
//  6. free its libraries in load order
//  7. clear the flag
void PluginManagerPrivate::UnloadLoadedPlugin(bool exitApp) {
  LoadUnloadLock lock;
  if (exitApp)
    ExitApplication();
  mbUnloadInProgress = true;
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
      mhLoadedWindow = nullptr;
    }
    delete plugin;
  }

  for (HINSTANCE library : mDLLHandles)
    FreeLibrary(library);
  mDLLHandles.clear();

  mpUnloadCompleteEvent->SetEvent();
  mbUnloadInProgress = false;
}

void PluginManagerPrivate::ExecuteForceLoading(CWnd* parent) {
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

void PluginManagerPrivate::AddDLL(const HINSTANCE& handle) { mDLLHandles.push_back(handle); }
