#include "SamplePlugin.h"

#include "ErrorLibrary.h"

#include "Platform/Messages.h"

CSamplePlugin::CSamplePlugin(const CString& firstOutput, unsigned tickMilliseconds)
    : mhCaptionWnd(nullptr),
      mhParentWnd(nullptr),
      msFirstOutput(firstOutput),
      mnTickMilliseconds(tickMilliseconds),
      mnTimer(0),
      mbFirstTick(false) {}

BEGIN_MESSAGE_MAP(CSamplePlugin, AbstractPlugin)
  ON_THREAD_MESSAGE(WM_TIMER, OnTimer)
END_MESSAGE_MAP()

int CSamplePlugin::CreatePluginWindow(CWnd* parent) {
  CSampleWindow* window = CSampleWindow::CreateIn(parent, msFirstOutput, LoadText(1003), mLook);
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
  if (mnTickMilliseconds == 0 || GetStatus() != STARTED)
    return;
  // The first tick as soon as the messages already queued are served, then every interval.
  mnTimer = SetTimer(nullptr, mnTimer, USER_TIMER_MINIMUM, nullptr);
  mbFirstTick = true;
}

void CSamplePlugin::OnStop(WPARAM wParam, LPARAM lParam) {
  AbstractPlugin::OnStop(wParam, lParam);
  if (mnTimer != 0) {
    KillTimer(nullptr, mnTimer);
    mnTimer = 0;
  }
}

void CSamplePlugin::OnTimer(WPARAM id, LPARAM) {
  if (mnTimer == 0 || id != mnTimer)
    return;
  if (GetStatus() != STARTED) {
    KillTimer(nullptr, mnTimer);
    mnTimer = 0;
    return;
  }
  if (mbFirstTick) {
    mbFirstTick = false;
    SetTimer(nullptr, mnTimer, mnTickMilliseconds, nullptr);
  }
  OnTick();
}

std::tm CSamplePlugin::LocalTimeNow() {
  const std::time_t now = std::time(nullptr);
  std::tm local = {};
  // std::localtime shares one buffer between threads; each system has its own reentrant form.
#ifdef _WIN32
  localtime_s(&local, &now);
#else
  localtime_r(&now, &local);
#endif
  return local;
}
