#pragma once
// Internal: the manager's UI thread. It serves the loaded plug-in's requests one at a time:
// each request must come from the loaded plug-in object itself, and is then carried out through
// the manager. Not exported.

#include "Platform/Thread.h"

class PluginManagerPrivate;

class CUIThread : public CWinThread {
  DECLARE_DYNCREATE(CUIThread)

public:
  // The UI thread of manager (its private object). Any thread; start the thread with
  // CreateThread. The object deletes itself when it ends.
  explicit CUIThread(PluginManagerPrivate* manager);
  ~CUIThread() override;

  // The UI thread.
  BOOL InitInstance() override;
  int ExitInstance() override;

  // The UI thread: whether sender is the loaded plug-in object and no unload is in progress.
  // The sender is compared as a pointer before anything is read through it.
  bool IsRequestFromLoadedPlugin(LPARAM sender);

  // The loader, under the load/unload lock, as a new plug-in object takes the slot. Everything
  // posted to this thread before is from earlier objects, one of which may have had the same
  // address; the UI thread accepts requests again once it has passed the mark.
  void MarkNewPlugin();

protected:
  // Only for the run-time class factory, which the library does not use: serves no manager.
  CUIThread();

  // The UI thread.
  void OnSendStatus(WPARAM wParam, LPARAM lParam);
  void OnRequestStart(WPARAM wParam, LPARAM lParam);
  void OnRequestStop(WPARAM wParam, LPARAM lParam);
  void OnRequestUnload(WPARAM wParam, LPARAM lParam);
  void OnRequestRestart(WPARAM wParam, LPARAM lParam);
  void OnRequestExitApp(WPARAM wParam, LPARAM lParam);
  void OnRequestShutdown(WPARAM wParam, LPARAM lParam);
  void OnChangeIcon(WPARAM wParam, LPARAM lParam);
  void OnNewPluginMark(WPARAM wParam, LPARAM lParam);

  DECLARE_MESSAGE_MAP()

private:
  PluginManagerPrivate* mpManager;
  unsigned mnMarksPosted = 0;  // under the load/unload lock
  unsigned mnMarksSeen = 0;    // the UI thread
};
