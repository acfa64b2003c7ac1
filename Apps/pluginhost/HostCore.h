#pragma once
// What both of pluginhost's front-ends keep of the framework: the terminal host (HostApp.cpp) and
// the desktop host (win32/GuiApp.win32.h) each own a CHostCore, a view derived from CPluginView and
// a main window derived from CHostMainWindow, and keep only their own printing, input, painting
// and buttons.
//  - CPluginView takes what a sample plug-in tells its parent, by the convention of
//    Samples/Plugins/Common/SampleProtocol.h, and hands it on as text and progress;
//  - CHostMainWindow takes what the manager and the plug-in's thread ask of the main window;
//  - CHostCore starts the framework (every failure explained on standard error), loads into the
//    view, unloads, starts and stops through the manager, and remembers the loaded plug-in, its
//    window and its declared progress messages.
// Main thread only: the thread that owns the view and runs the message loop.

#include "DiscoveryReport.h"

#include "Platform/Messages.h"
#include "Platform/String.h"
#include "Platform/Window.h"

#include <deque>
#include <functional>
#include <set>
#include <utility>

class PluginManager;

class CPluginView : public CView {
public:
  // The loaded plug-in's declared messages, which the view takes as progress reports.
  void SetProgressMessages(const std::set<UINT>& messages) { mProgressMessages = messages; }
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

protected:
  // What the loaded plug-in says, its text already taken from the message. Default: nothing.
  virtual void OnPluginOutput(const CString& text);
  virtual void OnPluginCaption(const CString& text);
  virtual void OnPluginProgress(int done, int total);

  LRESULT OnShow(WPARAM what, LPARAM lParam);
  LRESULT OnNoteDue(WPARAM, LPARAM);

  DECLARE_MESSAGE_MAP()

private:
  std::set<UINT> mProgressMessages;
  // The notes read and not yet handed on, oldest first; one posted OnNoteDue each.
  std::deque<std::pair<WPARAM, CString>> mNotes;
};

class CHostMainWindow : public CWnd {
public:
  enum Request { RESTART, SHUTDOWN };

protected:
  // The manager passes on a granted restart or shutdown request. Default: nothing.
  virtual void OnGrantedRequest(Request request);
  // The loaded plug-in's thread says it has started (the application should not close while it
  // runs) or stopped (it may close again). It sends this: the handler runs while that thread
  // waits. Default: nothing.
  virtual void OnPluginRunning(bool running);
  // The application's icon has been stored; null when it is reset. Default: nothing.
  virtual void OnIconChanged(HICON icon);

  LRESULT OnReboot(WPARAM, LPARAM);
  LRESULT OnShutdown(WPARAM, LPARAM);
  LRESULT OnDisableClose(WPARAM, LPARAM);
  LRESULT OnEnableClose(WPARAM, LPARAM);
  LRESULT OnSetIcon(WPARAM wParam, LPARAM lParam);

  DECLARE_MESSAGE_MAP()
};

class CHostCore {
public:
  // view receives the plug-in windows and what they say. drain, when set, handles what is queued
  // now; it runs where what a plug-in said is to be shown before the host forgets the plug-in.
  explicit CHostCore(CPluginView& view, std::function<void()> drain = nullptr);
  ~CHostCore();  // deletes a manager still there, without draining
  CHostCore(const CHostCore&) = delete;
  CHostCore& operator=(const CHostCore&) = delete;

  // Instance() and Initialize(view), with every failure explained unless quiet; folder, when not
  // empty, replaces the plug-in folder of "plugins.xml". The manager, or null after a failure
  // (the manager then stays for its report until StopFramework). observer, when not null,
  // watches discovery. A fatal signal during Initialize is explained on standard error, unless
  // probe (a child that pluginhost check started, whose parent explains it). A plug-in that
  // force loading kept is the loaded one from the start.
  PluginManager* StartFramework(const CString& folder = CString(), bool quiet = false,
                                DiscoveryReport::Observer* observer = nullptr, bool probe = false);
  // Before StartFramework, for the process: the framework's library probe in pluginhost's own
  // process, and the seconds one library's probe may take (0: the framework's default). A probe
  // child of pluginhost check always probes in its own process, which is check's isolation.
  static void ChooseProbe(bool inProcess, long seconds);
  PluginManager* Manager() const { return mpManager; }
  // Deletes the manager (unloading its plug-in), drains, and forgets the loaded plug-in.
  void StopFramework();

  // Loads id into the view and remembers it, its window and its progress messages; forgets the
  // plug-in loaded before (the caller unloads it first). The result code.
  int Load(const CString& id);
  // Unloads through the manager, drains, and forgets the loaded plug-in.
  void Unload();
  // The loaded plug-in is gone without the host's doing: forget it.
  void ForgetLoaded();
  // Post start and stop to the loaded plug-in through the manager.
  void Start(WPARAM wParam = 0);
  void Stop();

  // The plug-in that the host loaded is gone: its window has been taken down, or nothing is
  // loaded any more.
  bool LoadedPluginGone() const;
  bool IsLoaded() const { return !msLoadedID.IsEmpty(); }
  const CString& LoadedID() const { return msLoadedID; }
  HWND LoadedWindow() const { return mhLoadedWindow; }

private:
  void Remember(const CString& id);
  void ExplainStartFailure() const;

  CPluginView& mView;
  std::function<void()> mDrain;
  PluginManager* mpManager = nullptr;
  CString msLoadedID;
  HWND mhLoadedWindow = nullptr;
};
