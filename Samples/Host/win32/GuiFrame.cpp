// pluginhost gui on Windows: the desktop host. A frame window with the registered plug-ins on
// the left, the view on the right into which the manager puts the loaded plug-in's window, the
// buttons that drive it, and a status line. Everything runs on the main thread, which owns the
// windows; the plug-ins reach it through posted and sent messages, as in the terminal host.

#include "GuiOptions.h"
#include "GuiPng.h"

#include "Console.h"
#include "HostCore.h"

#include "ErrorLibrary.h"
#include "MessageLibrary.h"
#include "PluginManager.h"
#include "PluginMetadata.h"

#include "Platform/App.h"
#include "Platform/Dialog.h"
#include "Platform/Messages.h"
#include "Platform/String.h"
#include "Platform/Window.h"

#include <shlwapi.h>

#include <deque>
#include <list>
#include <vector>

namespace {

const int kListWidth = 320;
const int kRowHeight = 64;
const int kIconSize = 48;
const int kButtonBarHeight = 40;
const int kStatusHeight = 26;

enum : UINT { ID_LOAD = 100, ID_START, ID_STOP, ID_UNLOAD };
enum : UINT_PTR { TIMER_STATE = 1, TIMER_SCREENSHOT = 2 };

class CGuiApp;

// The registered plug-ins, one row each: icon, name, description. A click selects a row.
class CPluginList : public CWnd {
public:
  explicit CPluginList(CGuiApp& app) : mApp(app) {}

private:
  LRESULT OnPaint(WPARAM, LPARAM);
  LRESULT OnEraseBackground(WPARAM, LPARAM);
  LRESULT OnLeftButtonDown(WPARAM, LPARAM);
  CGuiApp& mApp;

  DECLARE_MESSAGE_MAP()
};

// The view: the loaded plug-in's window fills it; what the plug-in says arrives here. The
// plug-in's window shows its output itself; the caption goes to the status line.
class CGuiView : public CPluginView {
public:
  explicit CGuiView(CGuiApp& app) : mApp(app) {}

private:
  void OnPluginCaption(const CString& text) override;
  void OnPluginProgress(int done, int total) override;
  LRESULT OnSize(WPARAM, LPARAM);
  CGuiApp& mApp;

  DECLARE_MESSAGE_MAP()
};

class CGuiFrame : public CHostMainWindow {
public:
  explicit CGuiFrame(CGuiApp& app) : mApp(app) {}

private:
  void OnGrantedRequest(Request request) override;
  void OnPluginRunning(bool running) override;
  void OnIconChanged(HICON icon) override;
  LRESULT OnSize(WPARAM, LPARAM);
  LRESULT OnPaint(WPARAM, LPARAM);
  LRESULT OnCommand(WPARAM, LPARAM);
  LRESULT OnTimer(WPARAM, LPARAM);
  void OnClose() override;
  CGuiApp& mApp;

  DECLARE_MESSAGE_MAP()
};

class CGuiApp : public CWinApp {
public:
  explicit CGuiApp(const GuiOptions& options)
      : CWinApp(L"pluginhost"), mOptions(options), mFrame(*this), mList(*this), mView(*this), mCore(mView) {}

  int Execute();

  // What the windows ask of the application; main thread.
  PluginManager* Manager() const { return mCore.Manager(); }
  const std::list<CString>& Order() const { return mOrder; }
  int Selected() const { return mnSelected; }
  void Select(int row);
  bool IsLoaded(const CString& id) const { return mCore.IsLoaded() && mCore.LoadedID() == id; }
  bool IsRunning() const { return mbRunning; }
  void OnButton(UINT id);
  void OnCaption(const CString& text);
  void OnProgress(int done, int total);
  void OnIconChanged(HICON icon);
  void OnRunning(bool running);
  void OnGrantedRequest(const wchar_t* what);
  void OnTimer(UINT_PTR id);
  void OnCloseAsked() { mbCloseAsked = true; }
  void Layout();
  void FitPluginWindow();
  CString StatusText() const;
  HFONT Font(bool bold) const { return bold ? mhBoldFont : mhFont; }

private:
  bool CreateWindows();
  bool StartFramework();
  int Load(const CString& id);
  void Unload();
  // What the frame showed of a plug-in that is gone: the running mark, the progress, its icon.
  void ForgetPlugin();
  void CheckPluginGone();
  bool SaveScreenshot();
  void Dispatch(MSG& msg);
  int TearDown();

  GuiOptions mOptions;
  CGuiFrame mFrame;
  CPluginList mList;
  CGuiView mView;
  CHostCore mCore;
  HWND mhButtons[4] = {};
  HFONT mhFont = nullptr;
  HFONT mhBoldFont = nullptr;
  HICON mhAppIcon = nullptr;
  std::list<CString> mOrder;
  int mnSelected = -1;
  CString msCaption;
  CString msLastError;  // the framework's
  CString msNotice;     // what the host says of a button pressed in vain
  CString msProgress;
  bool mbRunning = false;
  bool mbCloseAsked = false;
  std::deque<CString> mAnnouncements;  // granted requests not yet shown
  bool mbAnnouncing = false;
  int mnStatus = 0;
};

// ---- list ----

BEGIN_MESSAGE_MAP(CPluginList, CWnd)
  ON_MESSAGE(WM_PAINT, OnPaint)
  ON_MESSAGE(WM_ERASEBKGND, OnEraseBackground)
  ON_MESSAGE(WM_LBUTTONDOWN, OnLeftButtonDown)
END_MESSAGE_MAP()

// OnPaint covers every pixel.
LRESULT CPluginList::OnEraseBackground(WPARAM, LPARAM) { return 1; }

LRESULT CPluginList::OnLeftButtonDown(WPARAM, LPARAM lParam) {
  mApp.Select(static_cast<short>(HIWORD(lParam)) / kRowHeight);
  return 0;
}

LRESULT CPluginList::OnPaint(WPARAM, LPARAM) {
  PAINTSTRUCT paint;
  HDC dc = BeginPaint(m_hWnd, &paint);
  RECT client;
  GetClientRect(m_hWnd, &client);
  FillRect(dc, &client, GetSysColorBrush(COLOR_WINDOW));
  SetBkMode(dc, TRANSPARENT);
  int row = 0;
  PluginManager* manager = mApp.Manager();
  for (const CString& id : mApp.Order()) {
    const PluginMetadata* record = manager != nullptr ? manager->GetPluginMetadata(id) : nullptr;
    if (record == nullptr)
      continue;
    const int top = row * kRowHeight;
    RECT rect = {0, top, client.right, top + kRowHeight};
    const bool selected = row == mApp.Selected();
    if (selected)
      FillRect(dc, &rect, GetSysColorBrush(COLOR_HIGHLIGHT));
    SetTextColor(dc, GetSysColor(selected ? COLOR_HIGHLIGHTTEXT : COLOR_WINDOWTEXT));
    if (HICON icon = record->GetIcon())
      DrawIconEx(dc, 8, top + (kRowHeight - kIconSize) / 2, icon, kIconSize, kIconSize, 0, nullptr, DI_NORMAL);
    CString name = record->GetName();
    if (mApp.IsLoaded(id))
      name += mApp.IsRunning() ? L"  (running)" : L"  (loaded)";
    RECT nameRect = {kIconSize + 16, top + 6, client.right - 6, top + 24};
    SelectObject(dc, mApp.Font(true));
    DrawTextW(dc, name, -1, &nameRect, DT_SINGLELINE | DT_END_ELLIPSIS | DT_NOPREFIX);
    RECT textRect = {kIconSize + 16, top + 24, client.right - 6, top + kRowHeight - 4};
    SelectObject(dc, mApp.Font(false));
    DrawTextW(dc, record->GetDescription(), -1, &textRect, DT_WORDBREAK | DT_END_ELLIPSIS | DT_NOPREFIX);
    ++row;
  }
  EndPaint(m_hWnd, &paint);
  return 0;
}

// ---- view ----

BEGIN_MESSAGE_MAP(CGuiView, CPluginView)
  ON_MESSAGE(WM_SIZE, OnSize)
END_MESSAGE_MAP()

void CGuiView::OnPluginCaption(const CString& text) { mApp.OnCaption(text); }

void CGuiView::OnPluginProgress(int done, int total) { mApp.OnProgress(done, total); }

LRESULT CGuiView::OnSize(WPARAM, LPARAM) {
  mApp.FitPluginWindow();
  return 0;
}

// ---- frame ----

BEGIN_MESSAGE_MAP(CGuiFrame, CHostMainWindow)
  ON_MESSAGE(WM_SIZE, OnSize)
  ON_MESSAGE(WM_PAINT, OnPaint)
  ON_MESSAGE(WM_COMMAND, OnCommand)
  ON_MESSAGE(WM_TIMER, OnTimer)
END_MESSAGE_MAP()

void CGuiFrame::OnGrantedRequest(Request request) {
  mApp.OnGrantedRequest(request == RESTART ? L"restart the computer" : L"shut the computer down");
}

// The plug-in's thread sends these from its start and stop.
void CGuiFrame::OnPluginRunning(bool running) { mApp.OnRunning(running); }

void CGuiFrame::OnIconChanged(HICON icon) { mApp.OnIconChanged(icon); }

LRESULT CGuiFrame::OnSize(WPARAM, LPARAM) {
  mApp.Layout();
  return 0;
}

// The buttons' clicks; the map has no entry kind for one control's notification.
LRESULT CGuiFrame::OnCommand(WPARAM wParam, LPARAM) {
  if (HIWORD(wParam) == BN_CLICKED)
    mApp.OnButton(LOWORD(wParam));
  return 0;
}

LRESULT CGuiFrame::OnTimer(WPARAM id, LPARAM) {
  mApp.OnTimer(id);
  return 0;
}

// The manager goes outside of any message's handling, in the loop.
void CGuiFrame::OnClose() { mApp.OnCloseAsked(); }

// The status line and the button bar; the children paint the rest.
LRESULT CGuiFrame::OnPaint(WPARAM, LPARAM) {
  PAINTSTRUCT paint;
  HDC dc = BeginPaint(m_hWnd, &paint);
  RECT client;
  GetClientRect(m_hWnd, &client);
  RECT status = {0, client.bottom - kStatusHeight, client.right, client.bottom};
  FillRect(dc, &status, GetSysColorBrush(COLOR_BTNFACE));
  RECT line = {0, status.top, client.right, status.top + 1};
  FillRect(dc, &line, GetSysColorBrush(COLOR_BTNSHADOW));
  RECT text = {8, status.top + 1, client.right - 8, client.bottom};
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, GetSysColor(COLOR_BTNTEXT));
  SelectObject(dc, mApp.Font(false));
  DrawTextW(dc, mApp.StatusText(), -1, &text, DT_SINGLELINE | DT_VCENTER | DT_END_ELLIPSIS | DT_NOPREFIX);
  RECT bar = {kListWidth, 0, client.right, kButtonBarHeight};
  FillRect(dc, &bar, GetSysColorBrush(COLOR_BTNFACE));
  EndPaint(m_hWnd, &paint);
  return 0;
}

// ---- application ----

bool CGuiApp::CreateWindows() {
  NONCLIENTMETRICSW metrics = {};
  metrics.cbSize = sizeof metrics;
  if (SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0)) {
    mhFont = CreateFontIndirectW(&metrics.lfMessageFont);
    metrics.lfMessageFont.lfWeight = FW_BOLD;
    mhBoldFont = CreateFontIndirectW(&metrics.lfMessageFont);
  }
  if (mhFont == nullptr)
    mhFont = static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
  if (mhBoldFont == nullptr)
    mhBoldFont = mhFont;

  const RECT frame = {CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT + 960, CW_USEDEFAULT + 620};
  if (!mFrame.Create(nullptr, L"pluginhost", WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN, frame, nullptr, 0)) {
    Console::PrintError(L"pluginhost: the frame window could not be created.");
    return false;
  }
  m_pMainWnd = &mFrame;
  mhAppIcon = LoadIconW(nullptr, reinterpret_cast<LPCWSTR>(IDI_APPLICATION));
  mFrame.SetIcon(mhAppIcon, TRUE);
  mFrame.SetIcon(mhAppIcon, FALSE);
  const RECT child = {0, 0, 100, 100};
  if (!mList.Create(nullptr, L"", WS_CHILD | WS_VISIBLE, child, &mFrame, 1) ||
      !mView.Create(nullptr, L"", WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN, child, &mFrame, 2)) {
    Console::PrintError(L"pluginhost: the plug-in list or the view could not be created.");
    return false;
  }
  const wchar_t* labels[4] = {L"Load", L"Start", L"Stop", L"Unload"};
  for (int i = 0; i < 4; ++i) {
    mhButtons[i] = CreateWindowExW(0, L"BUTTON", labels[i], WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON, 0, 0, 80, 28,
                                   mFrame.GetSafeHwnd(), reinterpret_cast<HMENU>(static_cast<UINT_PTR>(ID_LOAD + i)),
                                   GetModuleHandleW(nullptr), nullptr);
    if (mhButtons[i] == nullptr) {
      Console::PrintError(L"pluginhost: the buttons could not be created.");
      return false;
    }
    SendMessageW(mhButtons[i], WM_SETFONT, reinterpret_cast<WPARAM>(mhFont), TRUE);
  }
  Layout();
  return true;
}

void CGuiApp::Layout() {
  RECT client;
  if (!GetClientRect(mFrame.GetSafeHwnd(), &client))
    return;
  const int height = client.bottom - kStatusHeight;
  MoveWindow(mList.GetSafeHwnd(), 0, 0, kListWidth, height, TRUE);
  MoveWindow(mView.GetSafeHwnd(), kListWidth, kButtonBarHeight, client.right - kListWidth,
             height - kButtonBarHeight, TRUE);
  for (int i = 0; i < 4; ++i)
    if (mhButtons[i] != nullptr)
      MoveWindow(mhButtons[i], kListWidth + 8 + i * 88, 6, 80, 28, TRUE);
  InvalidateRect(mFrame.GetSafeHwnd(), nullptr, TRUE);
}

void CGuiApp::FitPluginWindow() {
  RECT view;
  HWND window = mCore.LoadedWindow();
  if (window != nullptr && IsWindow(window) && GetClientRect(mView.GetSafeHwnd(), &view))
    MoveWindow(window, 0, 0, view.right, view.bottom, TRUE);
}

bool CGuiApp::StartFramework() {
  PluginManager* manager = mCore.StartFramework();
  if (manager == nullptr)
    return false;
  mOrder.clear();
  for (const CString& id : manager->GetPluginOrder())
    if (manager->GetPluginMetadata(id) != nullptr)
      mOrder.push_back(id);
  if (mCore.IsLoaded())
    FitPluginWindow();
  return true;
}

void CGuiApp::Select(int row) {
  if (row < 0 || row >= static_cast<int>(mOrder.size()))
    return;
  mnSelected = row;
  InvalidateRect(mList.GetSafeHwnd(), nullptr, FALSE);
}

int CGuiApp::Load(const CString& id) {
  if (mCore.IsLoaded())
    Unload();
  msCaption.Empty();
  msProgress.Empty();
  const int result = mCore.Load(id);
  if (result == ErrorLibrary::SUCCESSFUL)
    FitPluginWindow();
  int row = 0;
  for (const CString& each : mOrder) {
    if (each == id)
      mnSelected = row;
    ++row;
  }
  InvalidateRect(mList.GetSafeHwnd(), nullptr, FALSE);
  InvalidateRect(mFrame.GetSafeHwnd(), nullptr, FALSE);
  return result;
}

void CGuiApp::Unload() {
  mCore.Unload();
  ForgetPlugin();
  InvalidateRect(mView.GetSafeHwnd(), nullptr, TRUE);
}

void CGuiApp::ForgetPlugin() {
  mbRunning = false;
  msProgress.Empty();
  // A plug-in's icon in the title bar went with it.
  mFrame.SetIcon(mhAppIcon, FALSE);
  InvalidateRect(mList.GetSafeHwnd(), nullptr, FALSE);
}

void CGuiApp::OnButton(UINT id) {
  PluginManager* manager = mCore.Manager();
  if (manager == nullptr)
    return;
  msNotice.Empty();
  if (id == ID_LOAD) {
    if (mnSelected < 0) {
      msNotice = L"Select a plug-in in the list first.";
    } else {
      auto it = mOrder.begin();
      std::advance(it, mnSelected);
      if (Load(*it) != ErrorLibrary::SUCCESSFUL)
        msNotice = manager->GetPluginName(*it) + L" could not be loaded.";
    }
  } else if (!mCore.IsLoaded()) {
    msNotice = L"Nothing is loaded; load a plug-in first.";
  } else if (id == ID_START) {
    mCore.Start();
  } else if (id == ID_STOP) {
    mCore.Stop();
  } else if (id == ID_UNLOAD) {
    Unload();
  }
  InvalidateRect(mFrame.GetSafeHwnd(), nullptr, FALSE);
}

void CGuiApp::OnCaption(const CString& text) {
  msCaption = text;
  mFrame.SetWindowText(text.IsEmpty() ? CString(L"pluginhost") : L"pluginhost - " + text);
  InvalidateRect(mFrame.GetSafeHwnd(), nullptr, FALSE);
}

void CGuiApp::OnProgress(int done, int total) {
  msProgress.Format(L"progress %d of %d", done, total);
  InvalidateRect(mFrame.GetSafeHwnd(), nullptr, FALSE);
}

void CGuiApp::OnIconChanged(HICON) { InvalidateRect(mFrame.GetSafeHwnd(), nullptr, FALSE); }

void CGuiApp::OnRunning(bool running) {
  mbRunning = running;
  InvalidateRect(mList.GetSafeHwnd(), nullptr, FALSE);
}

void CGuiApp::OnGrantedRequest(const wchar_t* what) {
  // A box's own loop serves the next request: that one waits for the box before it, so they
  // come one after the other, in the order they arrived.
  mAnnouncements.push_back(what);
  if (mbAnnouncing)
    return;
  mbAnnouncing = true;
  while (!mAnnouncements.empty()) {
    const CString next = mAnnouncements.front();
    mAnnouncements.pop_front();
    MessageBoxW(mFrame.GetSafeHwnd(),
                L"The plug-in's request was granted: an application would now " + next + L". pluginhost never does.",
                L"pluginhost", MB_OK | MB_ICONINFORMATION);
  }
  mbAnnouncing = false;
}

CString CGuiApp::StatusText() const {
  CString text = !mCore.IsLoaded() ? CString(L"Nothing loaded.") : L"Caption: " + msCaption;
  if (!msNotice.IsEmpty())
    text += L"   |   " + msNotice;
  if (!msProgress.IsEmpty())
    text += L"   |   " + msProgress;
  text += L"   |   Last error: " + (msLastError.IsEmpty() ? CString(L"none") : msLastError);
  return text;
}

void CGuiApp::CheckPluginGone() {
  // A plug-in that unloaded itself took its window with it.
  if (!mCore.IsLoaded() || !mCore.LoadedPluginGone())
    return;
  mCore.ForgetLoaded();
  ForgetPlugin();
  InvalidateRect(mFrame.GetSafeHwnd(), nullptr, FALSE);
}

void CGuiApp::OnTimer(UINT_PTR id) {
  if (id == TIMER_SCREENSHOT) {
    KillTimer(mFrame.GetSafeHwnd(), TIMER_SCREENSHOT);
    mnStatus = SaveScreenshot() ? 0 : 1;
    mbCloseAsked = true;
    return;
  }
  CheckPluginGone();
  if (PluginManager* manager = mCore.Manager()) {
    const CString error = manager->GetLastPluginFramworkError();
    if (!error.IsEmpty() && error != msLastError) {
      msLastError = error;
      InvalidateRect(mFrame.GetSafeHwnd(), nullptr, FALSE);
    }
  }
}

bool CGuiApp::SaveScreenshot() {
  RECT client;
  HWND frame = mFrame.GetSafeHwnd();
  if (!GetClientRect(frame, &client) || client.right <= 0 || client.bottom <= 0)
    return false;
  const int width = client.right;
  const int height = client.bottom;
  // Everything on the screen is drawn before it is read back.
  RedrawWindow(frame, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
  HDC source = GetDC(frame);
  HDC memory = CreateCompatibleDC(source);
  BITMAPINFO info = {};
  info.bmiHeader.biSize = sizeof info.bmiHeader;
  info.bmiHeader.biWidth = width;
  info.bmiHeader.biHeight = -height;  // top row first
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  HBITMAP bitmap = CreateDIBSection(memory, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  bool saved = false;
  if (bitmap != nullptr && bits != nullptr) {
    HGDIOBJ previous = SelectObject(memory, bitmap);
    if (BitBlt(memory, 0, 0, width, height, source, 0, 0, SRCCOPY)) {
      GdiFlush();
      const auto* bgra = static_cast<const std::uint8_t*>(bits);
      std::vector<std::uint8_t> rgb(static_cast<std::size_t>(width) * height * 3);
      for (std::size_t i = 0, n = static_cast<std::size_t>(width) * height; i < n; ++i) {
        rgb[i * 3] = bgra[i * 4 + 2];
        rgb[i * 3 + 1] = bgra[i * 4 + 1];
        rgb[i * 3 + 2] = bgra[i * 4];
      }
      saved = WritePng(mOptions.screenshot, width, height, rgb);
    }
    SelectObject(memory, previous);
    DeleteObject(bitmap);
  }
  DeleteDC(memory);
  ReleaseDC(frame, source);
  if (saved)
    Console::Print(L"pluginhost: the frame is saved in " + CString::FromUtf8(mOptions.screenshot) + L".");
  else
    Console::PrintError(L"pluginhost: the frame could not be saved in " + CString::FromUtf8(mOptions.screenshot) +
                        L".");
  return saved;
}

void CGuiApp::Dispatch(MSG& msg) {
  if (msg.hwnd == nullptr) {
    DispatchThreadMessage(&msg);
  } else if (!IsWindow(msg.hwnd)) {
    FreeUndeliveredSampleText(msg);
  } else {
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
}

int CGuiApp::TearDown() {
  KillTimer(mFrame.GetSafeHwnd(), TIMER_STATE);
  // The libraries of every record, to check that none stays loaded once the manager is gone; by
  // file name, so that a copy loaded from anywhere counts.
  std::vector<CString> libraries;
  if (PluginManager* manager = mCore.Manager())
    for (const CString& id : mOrder)
      if (const PluginMetadata* record = manager->GetPluginMetadata(id))
        for (const CString& name : record->GetDLLNames())
          libraries.push_back(PathFindFileNameW(name));
  // Unloads the plug-in (its stop sequence first) and ends the manager's thread.
  mCore.StopFramework();
  MSG msg;
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE))
    if (msg.message != WM_QUIT)
      Dispatch(msg);
  if (IsWindow(mFrame.GetSafeHwnd()))
    mFrame.DestroyWindow();
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE))
    if (msg.message != WM_QUIT)
      Dispatch(msg);
  int status = mnStatus;
  for (const CString& library : libraries) {
    HMODULE module = nullptr;
    if (GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT, library, &module)) {
      Console::PrintError(L"pluginhost: the plug-in library " + library + L" is still loaded after the manager ended.");
      status = 1;
    }
  }
  if (mhBoldFont != nullptr && mhBoldFont != mhFont)
    DeleteObject(mhBoldFont);
  if (mhFont != nullptr && mhFont != GetStockObject(DEFAULT_GUI_FONT))
    DeleteObject(mhFont);
  return status;
}

int CGuiApp::Execute() {
  if (!CreateWindows() || !StartFramework()) {
    TearDown();
    return 1;
  }
  Layout();
  ShowWindow(mFrame.GetSafeHwnd(), SW_SHOW);
  UpdateWindow(mFrame.GetSafeHwnd());
  if (!mOptions.load.empty()) {
    const CString id = CString::FromUtf8(mOptions.load);
    if (mCore.Manager()->GetPluginMetadata(id) == nullptr) {
      Console::PrintError(L"pluginhost: there is no registered plug-in with the id \"" + id + L"\".");
      TearDown();
      return 1;
    }
    const int result = Load(id);
    if (result != ErrorLibrary::SUCCESSFUL) {
      Console::PrintError(L"pluginhost: the plug-in \"" + id + L"\" could not be loaded: " +
                          mCore.Manager()->GetLastPluginFramworkError());
      TearDown();
      return 1;
    }
    if (mOptions.start)
      mCore.Start();
  }
  SetTimer(mFrame.GetSafeHwnd(), TIMER_STATE, 200, nullptr);
  if (!mOptions.screenshot.empty())
    SetTimer(mFrame.GetSafeHwnd(), TIMER_SCREENSHOT,
             mOptions.after > 0 ? static_cast<UINT>(mOptions.after) * 1000u : USER_TIMER_MINIMUM, nullptr);
  MSG msg;
  while (!mbCloseAsked) {
    const BOOL got = GetMessageW(&msg, nullptr, 0, 0);
    if (got <= 0)
      break;
    Dispatch(msg);
  }
  return TearDown();
}

}  // namespace

int RunDesktopHost(const GuiOptions& options) {
  CGuiApp app(options);
  return app.Execute();
}
