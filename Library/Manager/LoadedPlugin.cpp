// The queries about the loaded plug-in, and messages to it.

#include "PluginManagerPrivate.h"

#include "AbstractPlugin.h"
#include "ErrorLibrary.h"
#include "ErrorTexts.h"
#include "LoadLocks.h"
#include "MessageLibrary.h"
#include "PluginMetadata.h"

#include "Platform/Messages.h"

namespace {

// The starts and stops that may wait for the loaded plug-in's thread. More are refused, so that
// a host posting faster than the plug-in serves learns of it, and an exit's stop waits behind
// no more than these; a person at a host's buttons never gets near.
constexpr unsigned kCommandsWaitingLimit = 16;

bool IsCommand(UINT message) {
  return message == MessageLibrary::UWM_MGRTOPLG_START_MSG || message == MessageLibrary::UWM_MGRTOPLG_STOP_MSG;
}

}  // namespace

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

int PluginManagerPrivate::PostPluginMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  CString refused;
  {
    std::lock_guard<std::mutex> slot(LoadedSlotLock());
    if (mpLoadedPlugin == nullptr)
      return ErrorLibrary::NOTSUCCESSFUL;
    const bool command = IsCommand(message);
    if (mnCommandsThread != mpLoadedPlugin->m_nThreadID) {
      mnCommandsThread = mpLoadedPlugin->m_nThreadID;
      mnCommandsWaiting = 0;
    }
    if (!command || mnCommandsWaiting < kCommandsWaitingLimit) {
      // Counted before it is posted: the plug-in's thread takes it under this lock.
      if (command)
        ++mnCommandsWaiting;
      if (PostThreadMessageW(mpLoadedPlugin->m_nThreadID, message, wParam, lParam))
        return ErrorLibrary::SUCCESSFUL;
      if (command)
        --mnCommandsWaiting;
      return ErrorLibrary::NOTSUCCESSFUL;
    }
    const PluginMetadata* record = mpLoadedPlugin->GetMetadata();
    refused = record != nullptr ? record->GetName() : mpLoadedPlugin->GetID();
  }
  ReportError(TEXT_COMMANDQUEUEFULL, refused, static_cast<int>(kCommandsWaitingLimit));
  return ErrorLibrary::NOTSUCCESSFUL;
}

bool PluginManagerPrivate::TakePluginCommand(DWORD thread) {
  std::lock_guard<std::mutex> slot(LoadedSlotLock());
  if (mpLoadedPlugin == nullptr || mpLoadedPlugin->m_nThreadID != thread)
    return true;
  if (mnCommandsThread == thread && mnCommandsWaiting > 0)
    --mnCommandsWaiting;
  // What is still queued when the unload has begun is moot: the thread ends next, and a started
  // plug-in is stopped as it does.
  return !mbUnloadInProgress.load();
}
