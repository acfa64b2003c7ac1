// The queries about the loaded plug-in, and messages to it.

#include "PluginManagerPrivate.h"

#include "AbstractPlugin.h"
#include "LoadLocks.h"

#include "Platform/Messages.h"

// The queries may come from any thread while the manager UI thread unloads the plug-in, so
// each reads through the pointer under the slot lock, which the unload takes before it deletes.
// The thread id and window are the copies published once made: the loader writes the object's
// own fields while these readers may already see it in the slot.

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
  if (mnLoadedThreadID != 0)
    PostThreadMessageW(mnLoadedThreadID, message, wParam, lParam);
}
