/*
 * Ties the plug-in manager to a main window and a view, and turns the messages that reach them
 * into console lines and remembered state. PumpUntil and Flush take messages from the queue,
 * Dispatch hands them to the windows, and the window handlers call the On... methods of CHostApp.
 * Notice posts lines into the same queue as heap texts, which the receiving handler deletes.
 * CreateWindows has to run before StartFramework, which passes the view to the manager, and before
 * StartInput, which needs the main window's handle. StopFramework takes things down in the order
 * input, manager, windows.
 */
#include "HostApp.h"

#include "SampleProtocol.h"

#include "ErrorLibrary.h"
#include "MessageLibrary.h"
#include "PluginManager.h"

#include "Platform/Dialog.h"
#include "Platform/Messages.h"
#include "Platform/Resources.h"

#include "CommandCommon.h"
#include "StartupGuard.h"

#include <atomic>
#include <chrono>
#include <memory>

namespace {

// Raised when a box's line is printed, not when the box is asked for, so the count lags behind
// while a notice is still queued.
std::atomic<int> gMessageBoxes{0};
// The main window while it takes notices; null before and after.
std::atomic<HWND> gNoticeWindow{nullptr};

// What the host prints goes through the main thread's queue, behind what arrived before it, so
// it shows in the order it happened; printed at once when there is no main window (any more).
void Notice(const CString& line, bool messageBox) {
  // Read once, so that the test and the post use the same handle even if the main thread clears it
  // in between.
  HWND window = gNoticeWindow.load();
  if (window != nullptr) {
    // The message carries a pointer, so the text needs a heap copy that outlives this call. A
    // successful post passes it on to OnNotice; after a failed one it is still owned here, is
    // deleted, and the line is printed directly.
    CString* copy = new CString(line);
    if (PostMessageW(window, WM_HOST_NOTICE, messageBox ? 1 : 0, reinterpret_cast<LPARAM>(copy)))
      return;
    delete copy;
  }
  Console::Print(line);
  if (messageBox)
    ++gMessageBoxes;
}

// Nobody is asked anything: the text becomes a notice and the caller gets IDOK at once, so a job's
// thread never waits for a person.
int PresentMessageBox(HWND, const CString& text, const CString& caption, UINT, void*) {
  // A job's failure box comes from the job's thread right after what the job last said.
  Notice(L"  [message box] " + caption + L": " + text, true);
  return IDOK;
}

// Messages whose lParam owns a text; one that reaches no window must free it.
bool OwnsText(const MSG& msg) {
  // The caption message is shared by two forms, and its wParam tells whether lParam is a text to
  // free or a window handle, which must not be deleted.
  return msg.message == WM_HOST_NOTICE || msg.message == WM_HOST_LINE ||
         (msg.message == MessageLibrary::UWM_PLGWNDTOAPP_UPDCAPTION_MSG && CarriesSampleText(msg.wParam));
}

CString WindowText(HWND window) {
  CString text;
  const int length = GetWindowTextLengthW(window);
  if (length > 0) {
    // The extra character is for the terminating null that GetWindowTextW writes. ReleaseBuffer
    // then sets the string's length from what was really copied, which may be less than was
    // announced.
    GetWindowTextW(window, text.GetBuffer(length + 1), length + 1);
    text.ReleaseBuffer();
  }
  return text;
}

}  // namespace

void InstallMessageBoxPresenter() { Platform::SetMessageBoxPresenter(PresentMessageBox, nullptr); }

// ---- view ----

BEGIN_MESSAGE_MAP(CHostView, CView)
  ON_REGISTERED_MESSAGE(MessageLibrary::UWM_PLGWNDTOAPP_UPDCAPTION_MSG, OnShow)
END_MESSAGE_MAP()

LRESULT CHostView::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  // The declared messages are known only at run time, so they cannot stand in the message map and
  // are caught here before it. The set is empty while no plug-in is loaded, and everything then
  // goes on to CView.
  if (mProgressMessages.count(message) != 0) {
    mApp.OnPluginProgress(static_cast<int>(wParam), static_cast<int>(lParam));
    return 0;
  }
  return CView::WindowProc(message, wParam, lParam);
}

LRESULT CHostView::OnShow(WPARAM what, LPARAM lParam) {
  // Two forms arrive here: codes that carry a text in lParam, which is taken over, and codes that
  // carry a window whose text is read now.
  if (CarriesSampleText(what)) {
    const CString text = TakeSampleText(lParam);
    if (what == SAMPLE_SAY_CAPTION)
      mApp.OnPluginCaption(text);
    else
      mApp.OnPluginOutput(text);
    return 0;
  }
  HWND source = reinterpret_cast<HWND>(lParam);
  // The window may have been taken down between the sending and the handling of the message.
  if (!IsWindow(source))
    return 0;
  if (what == SAMPLE_SHOW_CAPTION)
    mApp.OnPluginCaption(WindowText(source));
  else if (what == SAMPLE_SHOW_OUTPUT)
    mApp.OnPluginOutput(WindowText(source));
  return 0;
}

// ---- main window ----

BEGIN_MESSAGE_MAP(CMainWindow, CWnd)
  ON_REGISTERED_MESSAGE(MessageLibrary::UWM_MGRTOAPPWIN_REBOOT_MSG, OnReboot)
  ON_REGISTERED_MESSAGE(MessageLibrary::UWM_MGRTOAPPWIN_SHUTDOWN_MSG, OnShutdown)
  ON_REGISTERED_MESSAGE(MessageLibrary::UWM_PLGWNDTOAPP_ENABLECLOSE_MSG, OnEnableClose)
  ON_REGISTERED_MESSAGE(MessageLibrary::UWM_PLGWNDTOAPP_DISABLECLOSE_MSG, OnDisableClose)
  ON_MESSAGE(WM_SETICON, OnSetIcon)
  ON_MESSAGE(WM_HOST_KEY, OnKey)
  ON_MESSAGE(WM_HOST_LINE, OnLine)
  ON_MESSAGE(WM_HOST_INTERRUPT, OnInterrupt)
  ON_MESSAGE(WM_HOST_ENDOFINPUT, OnEndOfInput)
  ON_MESSAGE(WM_HOST_NOTICE, OnNotice)
END_MESSAGE_MAP()

LRESULT CMainWindow::OnReboot(WPARAM, LPARAM) {
  mApp.OnMainWindowEvent(L"The manager passes on a granted restart request: an application would now restart "
                         L"the computer. pluginhost never does.");
  return 0;
}

LRESULT CMainWindow::OnShutdown(WPARAM, LPARAM) {
  mApp.OnMainWindowEvent(L"The manager passes on a granted shutdown request: an application would now shut the "
                         L"computer down. pluginhost never does.");
  return 0;
}

// The plug-in's thread sends these, so they would overtake what it posted before: they are
// queued behind it instead.
LRESULT CMainWindow::OnEnableClose(WPARAM, LPARAM) {
  mApp.QueueMainWindowEvent(L"The plug-in has stopped: the application may close again.");
  return 0;
}

LRESULT CMainWindow::OnDisableClose(WPARAM, LPARAM) {
  mApp.QueueMainWindowEvent(L"The plug-in has started: the application should not close while it runs.");
  return 0;
}

LRESULT CMainWindow::OnSetIcon(WPARAM wParam, LPARAM lParam) {
  // A null handle is how the icon is taken away again. The default procedure still gets the
  // message, since it is what really changes the window's icon.
  HICON icon = reinterpret_cast<HICON>(lParam);
  int cx = 0, cy = 0;
  CString text;
  if (icon != nullptr && GetIconSize(icon, &cx, &cy))
    text.Format(L"The application's icon is now the plug-in's (%dx%d).", cx, cy);
  else
    text = L"The application's icon is reset.";
  mApp.QueueMainWindowEvent(text);
  return DefWindowProc(WM_SETICON, wParam, lParam);
}

LRESULT CMainWindow::OnKey(WPARAM key, LPARAM) {
  mApp.OnKey(static_cast<wchar_t>(key));
  return 0;
}

LRESULT CMainWindow::OnLine(WPARAM, LPARAM line) {
  // The sender gave up the text with the post, so it is deleted here, after the line handler has
  // returned.
  CString* text = reinterpret_cast<CString*>(line);
  if (text != nullptr) {
    mApp.OnLine(*text);
    delete text;
  }
  return 0;
}

LRESULT CMainWindow::OnInterrupt(WPARAM, LPARAM) {
  mApp.OnInterrupt();
  return 0;
}

LRESULT CMainWindow::OnEndOfInput(WPARAM, LPARAM) {
  mApp.OnInputEnded();
  return 0;
}

LRESULT CMainWindow::OnNotice(WPARAM messageBox, LPARAM line) {
  // Owns the text from the first line, so it is freed on each way out.
  std::unique_ptr<CString> text(reinterpret_cast<CString*>(line));
  if (text)
    mApp.OnNotice(*text, messageBox != 0);
  return 0;
}

void CMainWindow::OnClose() {
  mApp.OnMainWindowEvent(L"The main window is asked to close: pluginhost closes.");
  // The line is printed while the window still stands. The base class then handles the close, and
  // the flag set last makes PumpUntil return false.
  CWnd::OnClose();
  mApp.OnMainWindowClosed();
}

// ---- application ----

CHostApp::CHostApp()
    : CWinApp(L"pluginhost"),
      mMainWindow(*this),
      mView(*this),
      mpManager(nullptr),
      mhLoadedWindow(nullptr),
      mnProgressDone(0),
      mnOutputs(0),
      mbClosed(false),
      mbInterrupted(false),
      mbInputEnded(false),
      mbEcho(true) {}

// Also covers a caller that returns early; after an explicit StopFramework the second run finds no
// manager and no window to remove.
CHostApp::~CHostApp() { StopFramework(); }

bool CHostApp::CreateWindows() {
  const RECT frame = {0, 0, 800, 600};
  if (!mMainWindow.Create(nullptr, L"pluginhost", WS_OVERLAPPEDWINDOW | WS_VISIBLE, frame, nullptr, 0)) {
    Console::PrintError(L"pluginhost: the main window could not be created.");
    return false;
  }
  m_pMainWnd = &mMainWindow;
  // From here on notices are queued instead of printed directly, so the window has to exist first.
  gNoticeWindow.store(mMainWindow.GetSafeHwnd());
  const RECT client = {0, 0, 800, 560};
  if (!mView.Create(nullptr, L"", WS_CHILD | WS_VISIBLE, client, &mMainWindow, 1)) {
    Console::PrintError(L"pluginhost: the view could not be created.");
    return false;
  }
  return true;
}

PluginManager* CHostApp::StartFramework(const CString& folder, bool quiet, DiscoveryReport::Observer* observer,
                                       bool probe) {
  // The pointer is kept even if Initialize fails below, so that the discovery report can still be
  // read; StopFramework deletes it.
  mpManager = PluginManager::Instance();
  if (mpManager == nullptr) {
    Console::PrintError(L"pluginhost: the framework's manager could not be created.");
    return nullptr;
  }
  if (!folder.IsEmpty())
    mpManager->SetPluginFolder(folder);
  int started;
  {
    // Plug-in libraries run during Initialize; one that takes the process down is named.
    CStartupGuard guard(!probe, observer);
    mpManager->GetDiscoveryReport().SetObserver(&guard);
    started = mpManager->Initialize(&mView);
    // The guard lives only in this block, so the report must let go of it before the block ends or
    // it would keep a pointer to a destroyed object.
    mpManager->GetDiscoveryReport().SetObserver(nullptr);
  }
  if (started != ErrorLibrary::SUCCESSFUL) {
    if (!quiet) {
      const CString text = mpManager->GetLastPluginFramworkError();
      const DiscoveryReport& report = mpManager->GetDiscoveryReport();
      CString why;
      CString configuration;
      DiscoveryReport::XmlProblem problem;
      // The causes are tried in the order in which start-up meets them: unreadable configuration,
      // discovery not run, folder not entered, no descriptor, no descriptor accepted. A later test
      // means something only when the earlier ones have not matched; an empty entry list, for
      // example, says nothing about a folder that was never entered.
      if (report.GetConfigurationProblem(configuration, problem)) {
        why = L"the configuration " + configuration + L" cannot be read: " + DescribeXmlProblem(problem) +
              (text.IsEmpty() ? CString() : L" (" + text + L")");
      } else if (!report.HasRun()) {
        why = text.IsEmpty() ? CString(L"the framework gave no reason.") : text;
      } else if (!report.IsFolderEntered()) {
        why = L"the plug-in folder \"" + report.GetFolder() +
              L"\" cannot be entered (it is missing or not a folder), so no plug-in was registered.";
      } else if (report.GetEntries().empty()) {
        why = L"the plug-in folder \"" + report.GetFolder() + L"\" holds no descriptor (*.xml).";
      } else {
        why = L"no plug-in in \"" + report.GetFolder() + L"\" could be registered";
        why += text.IsEmpty() ? CString(L".") : L"; the last reason: " + text;
        why += L" Run \"pluginhost check\" for every descriptor's reason.";
      }
      Console::PrintError(L"pluginhost: the framework did not start: " + why);
    }
    return nullptr;
  }
  // A plug-in that force loading kept is the loaded one from the start.
  if (const PluginMetadata* loaded = mpManager->GetLoadedPluginMetadata()) {
    // The same three things that Load remembers, so that output, progress and LoadedPluginGone
    // work for this plug-in too.
    msLoadedID = loaded->GetID();
    mhLoadedWindow = mpManager->GetLoadedPluginWindow();
    mView.SetProgressMessages(mpManager->GetLoadedPluginMessages());
  }
  return mpManager;
}

void CHostApp::StopFramework() {
  // The reader was started with the main window's handle, so it stops before that window goes.
  StopInput();
  if (mpManager != nullptr) {
    // Deleted while both windows still exist, so that what the plug-ins send on their way out has
    // somewhere to arrive.
    delete mpManager;
    mpManager = nullptr;
  }
  // What the plug-ins said before they went is shown, then the windows go.
  Flush();
  msLoadedID.Empty();
  mhLoadedWindow = nullptr;
  // Cleared before the window is destroyed, so that later notices are printed directly instead of
  // being posted to a dead handle. The Flush after it handles what was queued in between.
  gNoticeWindow.store(nullptr);
  if (IsWindow(mMainWindow.GetSafeHwnd()))
    mMainWindow.DestroyWindow();
  Flush();
  Console::EndProgress();
}

int CHostApp::Load(const CString& id) {
  // The plug-in there goes first, with what it still had to say shown under its own id.
  if (!msLoadedID.IsEmpty())
    Unload();
  // Everything remembered of the previous plug-in is cleared before the attempt, so a failed load
  // leaves no old output, caption or id behind. The output counter is not reset and runs on over
  // all loads.
  Console::EndProgress();
  msOutput.Empty();
  msCaption.Empty();
  mnProgressDone = 0;
  msLoadedID.Empty();
  mhLoadedWindow = nullptr;
  mView.SetProgressMessages({});
  if (mpManager == nullptr)
    return ErrorLibrary::NOTSUCCESSFUL;
  const int result = mpManager->LoadPlugin(id, &mView);
  if (result == ErrorLibrary::SUCCESSFUL) {
    // The id and the progress messages have to be in place before Flush: the handlers print the
    // id, and the view recognises progress only by that set.
    msLoadedID = id;
    mhLoadedWindow = mpManager->GetLoadedPluginWindow();
    mView.SetProgressMessages(mpManager->GetLoadedPluginMessages());
    // What the new window showed first belongs to the load.
    Flush();
  }
  return result;
}

// The message is posted, so this returns before the plug-in has acted on it; callers see the
// effect by pumping messages.
void CHostApp::Start(WPARAM wParam) {
  if (mpManager != nullptr)
    mpManager->PostPluginMessage(MessageLibrary::UWM_MGRTOPLG_START_MSG, wParam, 0);
}

void CHostApp::Stop() {
  if (mpManager != nullptr)
    mpManager->PostPluginMessage(MessageLibrary::UWM_MGRTOPLG_STOP_MSG, 0, 0);
}

void CHostApp::Unload() {
  if (mpManager != nullptr)
    mpManager->UnloadLoadedPlugin(false);
  // The plug-in's thread has ended: all it said is queued.
  Flush();
  Console::EndProgress();
  // Emptied only after Flush, because the last outputs are printed with this id in front.
  msLoadedID.Empty();
  mhLoadedWindow = nullptr;
  mView.SetProgressMessages({});
}

// Only looks at the state and clears nothing: msLoadedID keeps its value until Unload, Load or
// StopFramework.
bool CHostApp::LoadedPluginGone() const {
  if (msLoadedID.IsEmpty() || mpManager == nullptr)
    return true;
  // A plug-in with a window is gone once the manager has taken the window down; its thread and
  // libraries follow on the manager's side.
  if (mhLoadedWindow != nullptr)
    return !IsWindow(mhLoadedWindow);
  return !mpManager->IsAPluginLoaded();
}

// Each round empties the queue, then asks done, and only then looks at the close, the interrupt
// and the time. A condition met by the last message therefore counts as success even if the window
// closed in the same round, and with 0 milliseconds the queue is still handled once.
bool CHostApp::PumpUntil(const std::function<bool()>& done, DWORD milliseconds) {
  using Clock = std::chrono::steady_clock;
  // A steady clock keeps the wait right when the system time is changed.
  const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(milliseconds);
  for (;;) {
    MSG msg;
    while (!mbClosed && PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE))
      Dispatch(msg);
    if (done && done())
      return true;
    if (mbClosed || mbInterrupted)
      return false;
    // With 120 ms left the wait below lasts at most 50 ms; with 30 ms left, at most 30.
    const long long left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0)
      return false;
    // Short slices, so that conditions that no message announces (a window taken down) are seen.
    MsgWaitForMultipleObjects(0, nullptr, FALSE, static_cast<DWORD>(left < 50 ? left : 50), QS_ALLINPUT);
  }
}

// Sorts a message by where it has to go. The order matters: WM_QUIT and thread messages have no
// window, so both must be sorted out before the IsWindow test, which would drop them.
void CHostApp::Dispatch(MSG& msg) {
  if (msg.message == WM_QUIT) {
    // PeekMessageW hands out WM_QUIT like any other message, so the end of the loop has to be
    // noted here.
    mbClosed = true;
  } else if (msg.hwnd == nullptr) {
    DispatchThreadMessage(&msg);
  } else if (!IsWindow(msg.hwnd)) {
    // No handler will run for a window that is gone, so a text the message owns is freed here.
    if (OwnsText(msg))
      delete reinterpret_cast<CString*>(msg.lParam);
  } else {
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
}

// Unlike PumpUntil it does not stop once mbClosed is set, so the last words of a plug-in are still
// shown after the main window was closed.
void CHostApp::Flush() {
  MSG msg;
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE))
    Dispatch(msg);
}

bool CHostApp::StartInput(CInputReader::Mode mode, const CString& prompt) {
  return mInput.Start(mMainWindow.GetSafeHwnd(), mode, prompt);
}

void CHostApp::StopInput() { mInput.Stop(); }

void CHostApp::OnPluginOutput(const CString& text) {
  msOutput = text;
  // Counted even when the text equals the one before, so a caller that compares Outputs() can tell
  // a repeated output from none.
  ++mnOutputs;
  if (mbEcho)
    Console::Print(L"  [" + msLoadedID + L"] " + text);
}

void CHostApp::OnPluginCaption(const CString& text) {
  msCaption = text;
  mMainWindow.SetWindowText(L"pluginhost - " + text);
  if (mbEcho)
    Console::Print(L"  [" + msLoadedID + L"] caption: " + text);
}

void CHostApp::OnPluginProgress(int done, int total) {
  mnProgressDone = done;
  if (mbEcho)
    Console::ShowProgress(done, total);
}

void CHostApp::OnMainWindowEvent(const CString& text) {
  if (mbEcho)
    Console::Print(L"  [application] " + text);
}

void CHostApp::QueueMainWindowEvent(const CString& text) {
  // Notice may be called from any thread and keeps the line behind what was posted earlier, where
  // OnMainWindowEvent prints at once.
  if (mbEcho)
    Notice(L"  [application] " + text, false);
}

void CHostApp::OnNotice(const CString& line, bool messageBox) {
  // The queued counterpart of the direct path in Notice. A box takes one path or the other, so it
  // is counted once.
  Console::Print(line);
  if (messageBox)
    ++gMessageBoxes;
}

void CHostApp::OnKey(wchar_t key) {
  // Only raises the flag; the running PumpUntil returns false after its current round.
  if (key == L'q' || key == L'Q')
    mbInterrupted = true;
}

void CHostApp::OnLine(const CString& line) {
  if (mLineHandler)
    mLineHandler(line);
}

void CHostApp::OnInterrupt() { mbInterrupted = true; }

int CHostApp::MessageBoxes() const { return gMessageBoxes.load(); }

CString CHostApp::Describe(const CString& id) const {
  // Without a manager, or when it has no name for the id, the bare id is returned.
  const CString name = mpManager != nullptr ? mpManager->GetPluginName(id) : CString();
  return name.IsEmpty() ? id : name + L" (" + id + L")";
}
