// The system requests a loaded plug-in may make: restart, application exit, shutdown and a new
// application icon, each carried out towards the host main window. The manager UI thread.

#include "PluginManagerPrivate.h"

#include "AbstractPlugin.h"
#include "ErrorTexts.h"
#include "MessageLibrary.h"
#include "PluginMetadata.h"
#include "ThreadWait.h"

#include "Platform/App.h"
#include "Platform/Messages.h"
#include "Platform/Sync.h"
#include "Platform/Window.h"

#include <chrono>

namespace {

// How long an exit or shutdown waits for a running plug-in to leave STARTED after its stop
// message; after that the request goes to the host anyway, whose close unloads the plug-in.
constexpr DWORD kStopWaitLimitMs = 10000;
// Poll interval of that wait and of the wait for a host main window.
constexpr DWORD kStopPollMs = 1;
constexpr DWORD kMainWindowPollMs = 10;

// The window the host named, while it is one; otherwise the main window of the host's CWinApp.
// Null when there is neither.
HWND FindHostMainWindow(HWND named) {
  if (named != nullptr && IsWindow(named))
    return named;
  CWinApp* app = AfxGetApp();
  CWnd* window = app != nullptr ? app->GetMainWnd() : nullptr;
  return window != nullptr ? window->GetSafeHwnd() : nullptr;
}

// A granted request that no host main window can carry out is reported, not dropped.
void ReportNoHostWindow(const PluginMetadata& record) { ReportError(TEXT_NOHOSTWINDOW, record.GetName()); }

// The manager UI thread's queue holds WM_QUIT: the manager is being destroyed.
bool QuitPending() {
  MSG msg;
  return PeekMessageW(&msg, nullptr, WM_QUIT, WM_QUIT, PM_NOREMOVE) != FALSE;
}

}  // namespace

HWND PluginManagerPrivate::HostMainWindow() { return FindHostMainWindow(mhNamedMainWindow.load()); }

void PluginManagerPrivate::RestartSystem() {
  if (mpLoadedPlugin == nullptr || mpLoadedPlugin->GetMetadata() == nullptr)
    return;
  const PluginMetadata* record = mpLoadedPlugin->GetMetadata();
  if (IsAPluginLoaded() && record->CanRestart()) {
    if (HWND window = HostMainWindow())
      PostMessageW(window, MessageLibrary::UWM_MGRTOAPPWIN_REBOOT_MSG, 0, 0);
    else
      ReportNoHostWindow(*record);
    return;
  }
  ReportError(TEXT_RESTARTREFUSED, record->GetName());
}

namespace {

// Exit and shutdown: a running plug-in is stopped first and given time to leave STARTED; then
// message goes to the host main window (named: the window the host named). False when the record
// does not permit it.
bool StopThenTellHost(PluginManagerPrivate& manager, const PluginMetadata& record, bool permitted, UINT message,
                      HWND named) {
  if (!permitted || !manager.IsAPluginLoaded())
    return false;
  if (manager.IsAPluginRunning()) {
    manager.PostPluginMessage(MessageLibrary::UWM_MGRTOPLG_STOP_MSG, 0, 0);
    // Served sends let a plug-in whose stop sends to this thread finish it.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kStopWaitLimitMs);
    while (manager.IsAPluginRunning() && std::chrono::steady_clock::now() < deadline)
      WaitServingSends(nullptr, kStopPollMs);
  }
  if (HWND window = FindHostMainWindow(named))
    PostMessageW(window, message, 0, 0);
  else
    ReportNoHostWindow(record);
  return true;
}

}  // namespace

void PluginManagerPrivate::ExitApplication() {
  if (mpLoadedPlugin == nullptr || mpLoadedPlugin->GetMetadata() == nullptr)
    return;
  const PluginMetadata* record = mpLoadedPlugin->GetMetadata();
  if (!StopThenTellHost(*this, *record, record->CanExitApp(), WM_CLOSE, mhNamedMainWindow.load()))
    ReportError(TEXT_EXITREFUSED, record->GetName());
}

void PluginManagerPrivate::Shutdown() {
  if (mpLoadedPlugin == nullptr || mpLoadedPlugin->GetMetadata() == nullptr)
    return;
  const PluginMetadata* record = mpLoadedPlugin->GetMetadata();
  if (!StopThenTellHost(*this, *record, record->CanShutdown(), MessageLibrary::UWM_MGRTOAPPWIN_SHUTDOWN_MSG,
                        mhNamedMainWindow.load()))
    ReportError(TEXT_EXITREFUSED, record->GetName());
}

void PluginManagerPrivate::UpdateApplicationIcon(HICON icon) {
  if (icon == nullptr)
    return;
  HWND window = HostMainWindow();
  // A host with an application object may not have made its main frame yet: its window is
  // awaited. A host without one is told at once rather than kept in a wait that nothing may end.
  while (window == nullptr && AfxGetApp() != nullptr) {
    if (QuitPending())
      return;
    WaitServingSends(nullptr, kMainWindowPollMs);
    window = HostMainWindow();
  }
  if (window == nullptr) {
    // Outside the load/unload lock: the slot lock keeps the plug-in from going while it is read.
    if (const PluginMetadata* record = GetLoadedPluginMetadata())
      ReportNoHostWindow(*record);
    return;
  }
  SendMessageW(window, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(icon));
  mhHostIcon = icon;
}
