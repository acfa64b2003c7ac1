// The desktop host's frame: its children (the plug-in list, the view, the buttons, the status
// line), where they go, and what it hands on to the application.

#include "GuiApp.win32.h"
#include "GuiTextIds.h"

#include "Console.h"

namespace {

const int kOutputTextHeight = 18;  // the view's font for a plug-in's output
// Posted to the frame: read the framework's state now.
const UINT WM_GUI_REFRESH = WM_APP + 1;

}  // namespace

BEGIN_MESSAGE_MAP(CGuiFrame, CHostMainWindow)
  ON_MESSAGE(WM_SIZE, OnSize)
  ON_MESSAGE(WM_PAINT, OnPaint)
  ON_MESSAGE(WM_COMMAND, OnCommand)
  ON_MESSAGE(WM_TIMER, OnTimer)
  ON_MESSAGE(WM_MEASUREITEM, OnMeasureItem)
  ON_MESSAGE(WM_DRAWITEM, OnDrawItem)
  ON_MESSAGE(DM_GETDEFID, OnGetDefaultId)
  ON_MESSAGE(WM_ACTIVATE, OnActivate)
  ON_MESSAGE(WM_SETFOCUS, OnSetFocus)
  ON_MESSAGE(WM_GUI_REFRESH, OnRefresh)
END_MESSAGE_MAP()

void CGuiFrame::OnGrantedRequest(Request request) { mApp.OnGrantedRequest(request); }

// Only plug-ins whose thread has a main window send these, so the frame shows the framework's
// own state instead and takes them as a hint to read it soon: the sender waits meanwhile, and
// may not have set its status yet.
void CGuiFrame::OnPluginRunning(bool) { PostMessage(WM_GUI_REFRESH); }

LRESULT CGuiFrame::OnRefresh(WPARAM, LPARAM) {
  mApp.OnTimer(TIMER_STATE);
  return 0;
}

void CGuiFrame::OnIconChanged(HICON icon) { mApp.OnIconChanged(icon); }

LRESULT CGuiFrame::OnSize(WPARAM, LPARAM) {
  mApp.Layout();
  return 0;
}

// The buttons' clicks and the list's notices; the map has no entry kind for one control's
// notification. Enter comes here as the default button's click (DM_GETDEFID).
LRESULT CGuiFrame::OnCommand(WPARAM wParam, LPARAM) {
  if (LOWORD(wParam) == ID_LIST)
    mApp.OnListNotice(HIWORD(wParam));
  else if (HIWORD(wParam) == BN_CLICKED)
    mApp.OnButton(LOWORD(wParam));
  return 0;
}

LRESULT CGuiFrame::OnTimer(WPARAM id, LPARAM) {
  mApp.OnTimer(id);
  return 0;
}

LRESULT CGuiFrame::OnMeasureItem(WPARAM, LPARAM lParam) {
  auto* item = reinterpret_cast<MEASUREITEMSTRUCT*>(lParam);
  if (item->CtlType != ODT_LISTBOX || item->CtlID != ID_LIST)
    return FALSE;
  mApp.MeasureRow(*item);
  return TRUE;
}

LRESULT CGuiFrame::OnDrawItem(WPARAM, LPARAM lParam) {
  const auto* item = reinterpret_cast<const DRAWITEMSTRUCT*>(lParam);
  if (item->CtlType != ODT_LISTBOX || item->CtlID != ID_LIST)
    return FALSE;
  mApp.DrawRow(*item);
  return TRUE;
}

// The system's dialog navigation asks the frame for its default button: Enter loads.
LRESULT CGuiFrame::OnGetDefaultId(WPARAM, LPARAM) { return MAKELRESULT(ID_LOAD, DC_HASDEFID); }

// As a dialog does: the focus goes when the frame is left and comes back to the same control.
LRESULT CGuiFrame::OnActivate(WPARAM wParam, LPARAM) {
  if (LOWORD(wParam) == WA_INACTIVE)
    mApp.RememberFocus();
  else if (HIWORD(wParam) == 0)  // not minimised
    mApp.RestoreFocus();
  return 0;
}

// The frame itself takes no keys: the focus goes on to the control that had it.
LRESULT CGuiFrame::OnSetFocus(WPARAM, LPARAM) {
  mApp.RestoreFocus();
  return 0;
}

// The manager goes outside of any message's handling, in the loop.
void CGuiFrame::OnClose() { mApp.OnCloseAsked(); }

// The button bar; the children paint the rest.
LRESULT CGuiFrame::OnPaint(WPARAM, LPARAM) {
  PAINTSTRUCT paint;
  HDC dc = BeginPaint(m_hWnd, &paint);
  RECT client;
  GetClientRect(m_hWnd, &client);
  RECT bar = {kListWidth, 0, client.right, kButtonBarHeight};
  FillRect(dc, &bar, GetSysColorBrush(COLOR_BTNFACE));
  RECT line = {0, client.bottom - kStatusHeight, client.right, client.bottom - kStatusHeight + 1};
  FillRect(dc, &line, GetSysColorBrush(COLOR_BTNSHADOW));
  EndPaint(m_hWnd, &paint);
  return 0;
}

bool CGuiApp::CreateWindows() {
  NONCLIENTMETRICSW metrics = {};
  metrics.cbSize = sizeof metrics;
  if (SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0)) {
    mhFont = CreateFontIndirectW(&metrics.lfMessageFont);
    metrics.lfMessageFont.lfWeight = FW_BOLD;
    mhBoldFont = CreateFontIndirectW(&metrics.lfMessageFont);
    metrics.lfMessageFont.lfWeight = FW_NORMAL;
    metrics.lfMessageFont.lfHeight = -kOutputTextHeight;
    metrics.lfMessageFont.lfWidth = 0;
    mhOutputFont = CreateFontIndirectW(&metrics.lfMessageFont);
  }
  HFONT stock = static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
  if (mhFont == nullptr)
    mhFont = stock;
  if (mhBoldFont == nullptr)
    mhBoldFont = mhFont;
  if (mhOutputFont == nullptr)
    mhOutputFont = mhFont;

  const RECT frame = {CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT + 960, CW_USEDEFAULT + 620};
  if (!mFrame.CreateEx(WS_EX_CONTROLPARENT, nullptr, L"pluginhost", WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN, frame,
                       nullptr, 0)) {
    Console::PrintError(L"pluginhost: the frame window could not be created.");
    return false;
  }
  m_pMainWnd = &mFrame;
  mhAppIcon = LoadIconW(nullptr, reinterpret_cast<LPCWSTR>(IDI_APPLICATION));
  mFrame.SetIcon(mhAppIcon, TRUE);
  mFrame.SetIcon(mhAppIcon, FALSE);
  HINSTANCE instance = GetModuleHandleW(nullptr);
  HWND frameWindow = mFrame.GetSafeHwnd();
  // A system list box, so that arrows, Home, End and the first letter of a name move the
  // selection; the frame draws its rows, each as high as its text needs.
  mhList = CreateWindowExW(0, L"LISTBOX", Text(IDS_GUI_LIST),
                           WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_VSCROLL | LBS_NOTIFY | LBS_HASSTRINGS |
                               LBS_OWNERDRAWVARIABLE | LBS_NOINTEGRALHEIGHT,
                           0, 0, kListWidth, 400, frameWindow, reinterpret_cast<HMENU>(static_cast<UINT_PTR>(ID_LIST)),
                           instance, nullptr);
  const RECT child = {0, 0, 100, 100};
  if (mhList == nullptr ||
      !mView.Create(nullptr, L"", WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN, child, &mFrame, ID_VIEW)) {
    Console::PrintError(L"pluginhost: the plug-in list or the view could not be created.");
    return false;
  }
  SendMessageW(mhList, WM_SETFONT, reinterpret_cast<WPARAM>(mhFont), FALSE);
  mhStatus = CreateWindowExW(0, L"STATIC", L"", WS_CHILD | WS_VISIBLE | SS_LEFTNOWORDWRAP | SS_NOPREFIX | SS_CENTERIMAGE,
                             0, 0, 100, kStatusHeight, frameWindow,
                             reinterpret_cast<HMENU>(static_cast<UINT_PTR>(ID_STATUS)), instance, nullptr);
  if (mhStatus == nullptr) {
    Console::PrintError(L"pluginhost: the status line could not be created.");
    return false;
  }
  SendMessageW(mhStatus, WM_SETFONT, reinterpret_cast<WPARAM>(mhFont), FALSE);
  const UINT labels[4] = {IDS_GUI_LOAD, IDS_GUI_START, IDS_GUI_STOP, IDS_GUI_UNLOAD};
  for (int i = 0; i < 4; ++i) {
    const DWORD style = WS_CHILD | WS_VISIBLE | WS_TABSTOP | (i == 0 ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON);
    mhButtons[i] = CreateWindowExW(0, L"BUTTON", Text(labels[i]), style, 0, 0, kButtonMinWidth, kButtonHeight,
                                   frameWindow, reinterpret_cast<HMENU>(static_cast<UINT_PTR>(ID_LOAD + i)),
                                   instance, nullptr);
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
  MoveWindow(mhList, 0, 0, kListWidth, height, TRUE);
  MoveWindow(mView.GetSafeHwnd(), kListWidth, kButtonBarHeight, client.right - kListWidth,
             height - kButtonBarHeight, TRUE);
  MoveWindow(mhStatus, 8, height + 1, client.right - 16, kStatusHeight - 1, TRUE);
  // Each button as wide as its label needs, in whatever language.
  HDC dc = GetDC(mFrame.GetSafeHwnd());
  HGDIOBJ previous = SelectObject(dc, mhFont);
  int left = kListWidth + 8;
  for (HWND button : mhButtons) {
    if (button == nullptr)
      continue;
    CString label = WindowText(button);
    label.Replace(L"&", L"");
    SIZE size = {};
    GetTextExtentPoint32W(dc, label, label.GetLength(), &size);
    const int width = size.cx + 24 > kButtonMinWidth ? size.cx + 24 : kButtonMinWidth;
    MoveWindow(button, left, (kButtonBarHeight - kButtonHeight) / 2, width, kButtonHeight, TRUE);
    left += width + 8;
  }
  SelectObject(dc, previous);
  ReleaseDC(mFrame.GetSafeHwnd(), dc);
  InvalidateRect(mFrame.GetSafeHwnd(), nullptr, TRUE);
}
