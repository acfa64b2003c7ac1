#include "HostApp.h"

#include "ErrorLibrary.h"
#include "MessageLibrary.h"
#include "PluginManager.h"

#include "Platform/Dialog.h"
#include "Platform/Messages.h"
#include "Platform/Resources.h"

#include <atomic>
#include <chrono>
#include <memory>

namespace {

std::atomic<int> gMessageBoxes{0};
// The main window while it takes notices; null before and after.
std::atomic<HWND> gNoticeWindow{nullptr};

// What the host prints goes through the main thread's queue, behind what arrived before it, so
// it shows in the order it happened; printed at once when there is no main window (any more).
void Notice(const CString& line, bool messageBox) {
  HWND window = gNoticeWindow.load();
  if (window != nullptr) {
    CString* copy = new CString(line);
    if (PostMessageW(window, WM_HOST_NOTICE, messageBox ? 1 : 0, reinterpret_cast<LPARAM>(copy)))
      return;
    delete copy;
  }
  Console::Print(line);
  if (messageBox)
    ++gMessageBoxes;
}

int PresentMessageBox(HWND, const CString& text, const CString& caption, UINT, void*) {
  // A job's failure box comes from the job's thread right after what the job last said.
  Notice(L"  [message box] " + caption + L": " + text, true);
  return IDOK;
}

// Messages of the host's own whose lParam owns a text; one that reaches no window must free it.
bool OwnsHostText(const MSG& msg) { return msg.message == WM_HOST_NOTICE || msg.message == WM_HOST_LINE; }

}  // namespace

void InstallMessageBoxPresenter() { Platform::SetMessageBoxPresenter(PresentMessageBox, nullptr); }

// ---- view ----

void CHostView::OnPluginOutput(const CString& text) { mApp.OnPluginOutput(text); }
void CHostView::OnPluginCaption(const CString& text) { mApp.OnPluginCaption(text); }
void CHostView::OnPluginProgress(int done, int total) { mApp.OnPluginProgress(done, total); }

// ---- main window ----

BEGIN_MESSAGE_MAP(CMainWindow, CHostMainWindow)
  ON_MESSAGE(WM_HOST_KEY, OnKey)
  ON_MESSAGE(WM_HOST_LINE, OnLine)
  ON_MESSAGE(WM_HOST_INTERRUPT, OnInterrupt)
  ON_MESSAGE(WM_HOST_ENDOFINPUT, OnEndOfInput)
  ON_MESSAGE(WM_HOST_NOTICE, OnNotice)
END_MESSAGE_MAP()

void CMainWindow::OnGrantedRequest(Request request) {
  if (request == RESTART)
    mApp.OnMainWindowEvent(L"The manager passes on a granted restart request: an application would now restart "
                           L"the computer. pluginhost never does.");
  else
    mApp.OnMainWindowEvent(L"The manager passes on a granted shutdown request: an application would now shut the "
                           L"computer down. pluginhost never does.");
}

// The plug-in's thread sends these, so they would overtake what it posted before: they are
// queued behind it instead.
void CMainWindow::OnPluginRunning(bool running) {
  mApp.QueueMainWindowEvent(running ? L"The plug-in has started: the application should not close while it runs."
                                    : L"The plug-in has stopped: the application may close again.");
}

void CMainWindow::OnIconChanged(HICON icon) {
  int cx = 0, cy = 0;
  CString text;
  if (icon != nullptr && GetIconSize(icon, &cx, &cy))
    text.Format(L"The application's icon is now the plug-in's (%dx%d).", cx, cy);
  else
    text = L"The application's icon is reset.";
  mApp.QueueMainWindowEvent(text);
}

LRESULT CMainWindow::OnKey(WPARAM key, LPARAM) {
  mApp.OnKey(static_cast<wchar_t>(key));
  return 0;
}

LRESULT CMainWindow::OnLine(WPARAM, LPARAM line) {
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
  std::unique_ptr<CString> text(reinterpret_cast<CString*>(line));
  if (text)
    mApp.OnNotice(*text, messageBox != 0);
  return 0;
}

void CMainWindow::OnClose() {
  mApp.OnMainWindowEvent(L"The main window is asked to close: pluginhost closes.");
  CWnd::OnClose();
  mApp.OnMainWindowClosed();
}

// ---- application ----

CHostApp::CHostApp()
    : CWinApp(L"pluginhost"),
      mMainWindow(*this),
      mView(*this),
      mCore(mView, [this] { Flush(); }),
      mnProgressDone(0),
      mnOutputs(0),
      mbClosed(false),
      mbInterrupted(false),
      mbInputEnded(false),
      mbEcho(true) {}

CHostApp::~CHostApp() { StopFramework(); }

bool CHostApp::CreateWindows() {
  const RECT frame = {0, 0, 800, 600};
  if (!mMainWindow.Create(nullptr, L"pluginhost", WS_OVERLAPPEDWINDOW | WS_VISIBLE, frame, nullptr, 0)) {
    Console::PrintError(L"pluginhost: the main window could not be created.");
    return false;
  }
  m_pMainWnd = &mMainWindow;
  gNoticeWindow.store(mMainWindow.GetSafeHwnd());
  const RECT client = {0, 0, 800, 560};
  if (!mView.Create(nullptr, L"", WS_CHILD | WS_VISIBLE, client, &mMainWindow, 1)) {
    Console::PrintError(L"pluginhost: the view could not be created.");
    return false;
  }
  return true;
}

void CHostApp::StopFramework() {
  StopInput();
  // What the plug-ins said before they went is shown, then the windows go.
  mCore.StopFramework();
  gNoticeWindow.store(nullptr);
  if (IsWindow(mMainWindow.GetSafeHwnd()))
    mMainWindow.DestroyWindow();
  Flush();
  Console::EndProgress();
}

int CHostApp::Load(const CString& id) {
  // The plug-in there goes first, with what it still had to say shown under its own id.
  if (mCore.IsLoaded())
    Unload();
  Console::EndProgress();
  msOutput.Empty();
  msCaption.Empty();
  mnProgressDone = 0;
  const int result = mCore.Load(id);
  // What the new window showed first belongs to the load.
  if (result == ErrorLibrary::SUCCESSFUL)
    Flush();
  return result;
}

void CHostApp::Unload() {
  mCore.Unload();
  Console::EndProgress();
}

bool CHostApp::PumpUntil(const std::function<bool()>& done, DWORD milliseconds) {
  using Clock = std::chrono::steady_clock;
  const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(milliseconds);
  for (;;) {
    MSG msg;
    while (!mbClosed && PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE))
      Dispatch(msg);
    if (done && done())
      return true;
    if (mbClosed || mbInterrupted)
      return false;
    const long long left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0)
      return false;
    // Short slices, so that conditions that no message announces (a window taken down) are seen.
    MsgWaitForMultipleObjects(0, nullptr, FALSE, static_cast<DWORD>(left < 50 ? left : 50), QS_ALLINPUT);
  }
}

void CHostApp::Dispatch(MSG& msg) {
  if (msg.message == WM_QUIT) {
    mbClosed = true;
  } else if (msg.hwnd == nullptr) {
    DispatchThreadMessage(&msg);
  } else if (!IsWindow(msg.hwnd)) {
    if (OwnsHostText(msg))
      delete reinterpret_cast<CString*>(msg.lParam);
  } else {
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
}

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
  ++mnOutputs;
  if (mbEcho)
    Console::Print(L"  [" + mCore.LoadedID() + L"] " + text);
}

void CHostApp::OnPluginCaption(const CString& text) {
  msCaption = text;
  mMainWindow.SetWindowText(L"pluginhost - " + text);
  if (mbEcho)
    Console::Print(L"  [" + mCore.LoadedID() + L"] caption: " + text);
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
  if (mbEcho)
    Notice(L"  [application] " + text, false);
}

void CHostApp::OnNotice(const CString& line, bool messageBox) {
  Console::Print(line);
  if (messageBox)
    ++gMessageBoxes;
}

void CHostApp::OnKey(wchar_t key) {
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
  const CString name = Manager() != nullptr ? Manager()->GetPluginName(id) : CString();
  return name.IsEmpty() ? id : name + L" (" + id + L")";
}
