// The queries about the loaded plug-in, and messages to it.

#include "PluginManagerPrivate.h"

#include "AbstractPlugin.h"
#include "LoadLocks.h"

#include "Platform/Messages.h"

// The queries may come from any thread while the manager UI thread unloads the plug-in, so
// each reads through the pointer under the slot lock, which the unload takes before it deletes.

bool PluginManagerPrivate::IsAPluginRunning() {
  if (!IsAPluginLoaded())
    return false;
  std::lock_guard<std::mutex> slot(LoadedSlotLock());
  return mpLoadedPlugin != nullptr && mpLoadedPlugin->GetStatus() == AbstractPlugin::STARTED;
}

const PluginMetadata* PluginManagerPrivate::GetLoadedPluginMetadata() {
  std::lock_guard<std::mutex> slot(LoadedSlotLock());
  return mpLoadedPlugin != nullptr ? mpLoadedPlugin->GetMetadata() : nullptr;
}

HWND PluginManagerPrivate::GetLoadedPluginWindow() {
  std::lock_guard<std::mutex> slot(LoadedSlotLock());
  return mhLoadedWindow;
}

std::set<UINT> PluginManagerPrivate::GetLoadedPluginMessages() {
  std::lock_guard<std::mutex> slot(LoadedSlotLock());
  return mpLoadedPlugin != nullptr ? mpLoadedPlugin->GetMessages() : std::set<UINT>();
}

void PluginManagerPrivate::PostPluginMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  std::lock_guard<std::mutex> slot(LoadedSlotLock());
  if (mpLoadedPlugin != nullptr)
    PostThreadMessageW(mpLoadedPlugin->m_nThreadID, message, wParam, lParam);
}
