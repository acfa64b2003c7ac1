#include "SamplePlugin.h"

#include "ErrorLibrary.h"

#include "Platform/App.h"
#include "Platform/Messages.h"

#include <chrono>

CSamplePlugin::CSamplePlugin(const CString& firstOutput, unsigned tickMilliseconds)
    : mhCaptionWnd(nullptr),
      mhParentWnd(nullptr),
      msFirstOutput(firstOutput),
      mnTickMilliseconds(tickMilliseconds),
      mbTickDue(false) {}

int CSamplePlugin::CreatePluginWindow(CWnd* parent) {
  CSampleWindow* window = CSampleWindow::CreateIn(parent, msFirstOutput, LoadText(1003));
  if (window == nullptr)
    return ErrorLibrary::NOTSUCCESSFUL;
  mhParentWnd = parent->GetSafeHwnd();
  mhCaptionWnd = window->GetCaptionHandle();
  mhPluginWnd = window->GetSafeHwnd();
  return ErrorLibrary::SUCCESSFUL;
}

CString CSamplePlugin::LoadText(UINT id) const {
  CString text;
  text.LoadString(mhResHandle, id);
  return text;
}

void CSamplePlugin::OnStart(WPARAM wParam, LPARAM lParam) {
  AbstractPlugin::OnStart(wParam, lParam);
  mbTickDue = true;
}

BOOL CSamplePlugin::InitInstance() {
  // The host's main window is this thread's main window, so the default start and stop tell the
  // application that it should not close while the plug-in runs, and that it may close again.
  CWinApp* app = AfxGetApp();
  m_pMainWnd = app != nullptr ? app->GetMainWnd() : nullptr;
  return AbstractPlugin::InitInstance();
}

int CSamplePlugin::Run() {
  if (mnTickMilliseconds == 0)
    return AbstractPlugin::Run();
  using Clock = std::chrono::steady_clock;
  Clock::time_point next = Clock::now();
  for (;;) {
    MSG peek;
    while (PeekMessageW(&peek, nullptr, 0, 0, PM_NOREMOVE)) {
      if (!PumpMessage())
        return ExitInstance();
    }
    DWORD wait = INFINITE;
    if (GetStatus() == STARTED) {
      const Clock::time_point now = Clock::now();
      if (mbTickDue || now >= next) {
        mbTickDue = false;
        OnTick();
        next = now + std::chrono::milliseconds(mnTickMilliseconds);
      }
      const long long left = std::chrono::duration_cast<std::chrono::milliseconds>(next - Clock::now()).count();
      wait = left > 0 ? static_cast<DWORD>(left) + 1 : 0;
    }
    MsgWaitForMultipleObjects(0, nullptr, FALSE, wait, QS_ALLINPUT);
  }
}
