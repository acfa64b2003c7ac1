#pragma once
// Base of the sample plug-ins: a CSampleWindow in the host's view, showing the plug-in's caption
// text (string 1003) as its caption, and an optional tick: OnTick runs on the plug-in's thread
// right after each start and then every interval while the plug-in is started, from a thread
// timer (WM_TIMER), between the manager's messages, so a stop or an unload is served at once.
// The default start and stop tell the host's main window that the application should not close
// while the plug-in runs, and that it may close again (this thread names no main window of its
// own, so the framework sends to the host's).

#include "AbstractPlugin.h"
#include "SampleWindow.h"

#include "Platform/String.h"

#include <ctime>

class CSamplePlugin : public AbstractPlugin {
public:
  // Host's thread.
  int CreatePluginWindow(CWnd* parent) override;

protected:
  // tickMilliseconds 0: no ticks.
  CSamplePlugin(const CString& firstOutput, unsigned tickMilliseconds);

  // The plug-in's thread.
  virtual void OnTick() {}
  void OnStart(WPARAM wParam, LPARAM lParam) override;
  void OnStop(WPARAM wParam, LPARAM lParam) override;
  void OnTimer(WPARAM id, LPARAM);

  // Any thread; nothing happens once the window is gone.
  void ShowOutput(const CString& text) const { CSampleWindow::ShowOutput(mhPluginWnd, text); }
  void ShowCaption(const CString& text) const { CSampleWindow::ShowCaption(mhCaptionWnd, text); }
  // This plug-in's string resource, from its own library.
  CString LoadText(UINT id) const;
  // The local time now; any thread.
  static std::tm LocalTimeNow();

  // How the window draws, where windows draw; set in the constructor.
  SampleLook mLook = SampleLook::TEXT;
  // Written on the host's thread before the plug-in is started; read after the start.
  HWND mhCaptionWnd;
  HWND mhParentWnd;

private:
  CString msFirstOutput;
  unsigned mnTickMilliseconds;
  UINT_PTR mnTimer;  // the plug-in's thread; 0 while no tick is set
  bool mbFirstTick;

  DECLARE_MESSAGE_MAP()
};
