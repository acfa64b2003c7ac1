#pragma once
// pluginhost's application object, main window and view. Everything here runs on the host's
// main thread, which owns the windows and runs their message loop; other threads reach it only
// through posted or sent messages.
//
// What the host shows:
//  - the loaded plug-in's output, caption and progress, which arrive at the view by the
//    convention of Samples/Plugins/Common/SampleProtocol.h;
//  - what the manager asks of the main window: restart, shutdown, close, a new icon, and a
//    plug-in thread's "do not close" / "may close" (the host only says what it would do: it never
//    restarts or shuts down the computer; a close request closes pluginhost).

#include "Console.h"
#include "HostCore.h"

#include "DiscoveryReport.h"

#include "Platform/App.h"
#include "Platform/String.h"
#include "Platform/Window.h"

#include <functional>

class CHostApp;
class PluginManager;

// Prints what the loaded plug-in says.
class CHostView : public CPluginView {
public:
  explicit CHostView(CHostApp& app) : mApp(app) {}

protected:
  void OnPluginOutput(const CString& text) override;
  void OnPluginCaption(const CString& text) override;
  void OnPluginProgress(int done, int total) override;

  CHostApp& mApp;
};

// Says what the manager asks of the main window, and hands the input reader's messages to the
// application.
class CMainWindow : public CHostMainWindow {
public:
  explicit CMainWindow(CHostApp& app) : mApp(app) {}

protected:
  void OnGrantedRequest(Request request) override;
  void OnPluginRunning(bool running) override;
  void OnIconChanged(HICON icon) override;
  LRESULT OnKey(WPARAM, LPARAM);
  LRESULT OnLine(WPARAM, LPARAM);
  LRESULT OnInterrupt(WPARAM, LPARAM);
  LRESULT OnEndOfInput(WPARAM, LPARAM);
  LRESULT OnNotice(WPARAM, LPARAM);
  void OnClose() override;

  CHostApp& mApp;

  DECLARE_MESSAGE_MAP()
};

class CHostApp : public CWinApp {
public:
  CHostApp();
  ~CHostApp() override;

  // Creates the main window and the view. False (with a message) on failure.
  bool CreateWindows();
  // CHostCore::StartFramework with the view of this application.
  PluginManager* StartFramework(const CString& folder = CString(), bool quiet = false,
                                DiscoveryReport::Observer* observer = nullptr, bool probe = false) {
    return mCore.StartFramework(folder, quiet, observer, probe);
  }
  PluginManager* Manager() const { return mCore.Manager(); }
  // Deletes the manager (unloading its plug-in) and destroys the windows.
  void StopFramework();

  // Loads id into the view and remembers what the host shows of it. The result code.
  int Load(const CString& id);
  // Starts and stops the loaded plug-in through the manager.
  void Start(WPARAM wParam = 0) { mCore.Start(wParam); }
  void Stop() { mCore.Stop(); }
  void Unload();
  // See CHostCore.
  bool LoadedPluginGone() const { return mCore.LoadedPluginGone(); }
  const CString& LoadedID() const { return mCore.LoadedID(); }

  // Runs the message loop until done() is true (true), or until milliseconds pass, the main
  // window is closed or the user interrupts (false). done may be empty.
  bool PumpUntil(const std::function<bool()>& done, DWORD milliseconds);
  // Handles what is queued now, without waiting.
  void Flush();
  bool IsClosed() const { return mbClosed; }
  bool IsInterrupted() const { return mbInterrupted; }
  bool IsInputEnded() const { return mbInputEnded; }

  // Reading standard input while the loop runs: single keys (q quits) or whole lines.
  bool StartInput(CInputReader::Mode mode, const CString& prompt = CString());
  bool IsInputEditing() const { return mInput.IsEditing(); }
  void StopInput();
  void SetLineHandler(std::function<void(const CString&)> handler) { mLineHandler = std::move(handler); }

  // What the view and the main window report, on the main thread.
  void OnPluginOutput(const CString& text);
  void OnPluginCaption(const CString& text);
  void OnPluginProgress(int done, int total);
  void OnMainWindowEvent(const CString& text);
  // Any thread: the event is shown once the main thread gets to it, after what arrived before.
  void QueueMainWindowEvent(const CString& text);
  void OnNotice(const CString& line, bool messageBox);
  void OnKey(wchar_t key);
  void OnLine(const CString& line);
  void OnInterrupt();
  void OnInputEnded() { mbInputEnded = true; }
  void OnMainWindowClosed() { mbClosed = true; }

  const CString& LastOutput() const { return msOutput; }
  // How many outputs have arrived so far.
  int Outputs() const { return mnOutputs; }
  const CString& LastCaption() const { return msCaption; }
  // Whether the loaded plug-in has a window.
  bool HasLoadedWindow() const { return mCore.LoadedWindow() != nullptr; }
  // Whether what the plug-in shows is printed as it arrives (the default).
  void SetEcho(bool echo) { mbEcho = echo; }
  int ProgressDone() const { return mnProgressDone; }
  int MessageBoxes() const;

  // "Name (id)", as the host shows a plug-in to a person.
  CString Describe(const CString& id) const;

private:
  void Dispatch(MSG& msg);

  CMainWindow mMainWindow;
  CHostView mView;
  CHostCore mCore;
  CInputReader mInput;
  std::function<void(const CString&)> mLineHandler;

  CString msOutput;
  CString msCaption;
  int mnProgressDone;
  int mnOutputs;
  bool mbClosed;
  bool mbInterrupted;
  bool mbInputEnded;
  bool mbEcho;
};

// Shown by pluginhost's message-box presenter (any thread).
void InstallMessageBoxPresenter();
