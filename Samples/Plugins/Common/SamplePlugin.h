#pragma once
// Base of the sample plug-ins: a CSampleWindow in the host's view, showing the plug-in's caption
// text (string 1003) as its caption, and an optional tick: OnTick runs on the plug-in's thread
// right after each start and then every interval while the plug-in is started, between the
// manager's messages (nothing sleeps, so a stop or an unload is served at once).

#include "AbstractPlugin.h"
#include "SampleWindow.h"

#include "Platform/String.h"

class CSamplePlugin : public AbstractPlugin {
public:
  // Host's thread.
  int CreatePluginWindow(CWnd* parent) override;
  // The plug-in's thread.
  BOOL InitInstance() override;
  int Run() override;

protected:
  // tickMilliseconds 0: no ticks.
  CSamplePlugin(const CString& firstOutput, unsigned tickMilliseconds);

  // The plug-in's thread.
  virtual void OnTick() {}
  void OnStart(WPARAM wParam, LPARAM lParam) override;

  // Any thread; nothing happens once the window is gone.
  void ShowOutput(const CString& text) const { CSampleWindow::ShowOutput(mhPluginWnd, text); }
  void ShowCaption(const CString& text) const { CSampleWindow::ShowCaption(mhCaptionWnd, text); }
  // This plug-in's string resource, from its own library.
  CString LoadText(UINT id) const;

  // Written on the host's thread before the plug-in is started; read after the start.
  HWND mhCaptionWnd;
  HWND mhParentWnd;

private:
  CString msFirstOutput;
  unsigned mnTickMilliseconds;
  bool mbTickDue;
};
