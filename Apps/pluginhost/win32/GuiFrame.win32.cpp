// pluginhost gui on Windows: the desktop host. A frame window with the registered plug-ins on
// the left, the view on the right into which the manager puts the loaded plug-in's window, the
// buttons that drive it, and a status line. Everything runs on the main thread, which owns the
// windows; the plug-ins reach it through posted and sent messages, as in the terminal host.

#include "GuiOptions.h"
#include "GuiPng.h"
#include "GuiTextIds.h"

#include "Console.h"
#include "HostCore.h"

#include "ErrorLibrary.h"
#include "MessageLibrary.h"
#include "PluginManager.h"
#include "PluginMetadata.h"

#include "Platform/App.h"
#include "Platform/Dialog.h"
#include "Platform/Messages.h"
#include "Platform/Module.h"
#include "Platform/String.h"
#include "Platform/Window.h"

#include <shlwapi.h>

#include <deque>
#include <vector>

namespace {

const int kListWidth = 320;
const int kIconSize = 48;
const int kRowPadding = 6;
const int kTextLeft = kIconSize + 16;  // the name and description column of a row
const int kTextRight = 6;
const int kButtonBarHeight = 40;
const int kButtonHeight = 28;
const int kButtonMinWidth = 80;
const int kStatusHeight = 26;
const int kOutputTextHeight = 18;

// The frame's children; the tests find them by these ids.
enum : UINT { ID_LIST = 1, ID_VIEW = 2, ID_STATUS = 3, ID_LOAD = 100, ID_START, ID_STOP, ID_UNLOAD };
enum : UINT_PTR { TIMER_STATE = 1, TIMER_SCREENSHOT = 2 };
// Posted to the frame: read the framework's state now.
const UINT WM_GUI_REFRESH = WM_APP + 1;
const UINT kStatePollMilliseconds = 100;

class CGuiApp;

// The view: the loaded plug-in's window fills it. A plug-in whose window shows nothing (a hidden
// window, or none) has its output drawn here instead; the view's own window text is that output.
class CGuiView : public CPluginView {
public:
  explicit CGuiView(CGuiApp& app) : mApp(app) {}

private:
  void OnPluginOutput(const CString& text) override;
  void OnPluginCaption(const CString& text) override;
  void OnPluginProgress(int done, int total) override;
  LRESULT OnSize(WPARAM, LPARAM);
  LRESULT OnPaint(WPARAM, LPARAM);
  LRESULT OnEraseBackground(WPARAM, LPARAM);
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
  LRESULT OnMeasureItem(WPARAM, LPARAM);
  LRESULT OnDrawItem(WPARAM, LPARAM);
  LRESULT OnGetDefaultId(WPARAM, LPARAM);
  LRESULT OnActivate(WPARAM, LPARAM);
  LRESULT OnSetFocus(WPARAM, LPARAM);
  LRESULT OnRefresh(WPARAM, LPARAM);
  void OnClose() override;
  CGuiApp& mApp;

  DECLARE_MESSAGE_MAP()
};

class CGuiApp : public CWinApp {
public:
  explicit CGuiApp(const GuiOptions& options)
      : CWinApp(L"pluginhost"), mOptions(options), mFrame(*this), mView(*this), mCore(mView) {}

  int Execute();

  // What the windows ask of the application; main thread.
  void OnButton(UINT id);
  void OnListNotice(UINT code);
  void OnCaption(const CString& text);
  void OnOutput(const CString& text);
  void OnProgress(int done, int total);
  void OnIconChanged(HICON icon);
  void OnGrantedRequest(CHostMainWindow::Request request);
  void OnTimer(UINT_PTR id);
  void OnCloseAsked() { mbCloseAsked = true; }
  void Layout();
  void FitPluginWindow();
  void MeasureRow(MEASUREITEMSTRUCT& item);
  void DrawRow(const DRAWITEMSTRUCT& item);
  void PaintView(HDC dc, const RECT& client);
  void RememberFocus();
  void RestoreFocus();

private:
  // The host's own words, in the language the framework's texts are in.
  void LoadTexts();
  CString Text(UINT id) const;
  bool CreateWindows();
  bool StartFramework();
  int Load(const CString& id);
  void Unload();
  // What the frame showed of a plug-in that is gone: its caption, output, progress and icon.
  void ForgetPlugin();
  void CheckPluginGone();
  // Reads the framework's state (which plug-in is loaded, whether it runs, its last error) and
  // shows what changed: rows, buttons, status line.
  void RefreshState();
  CString RowText(std::size_t row) const;
  void UpdateRow(std::size_t row);
  void UpdateButtons();
  void UpdateStatus();
  void UpdateTitle();
  void UpdateView();
  // The text the view draws itself: empty while the plug-in's window shows.
  CString ViewText() const;
  int SelectedRow() const;
  bool SaveScreenshot();
  void Dispatch(MSG& msg);
  int TearDown();

  GuiOptions mOptions;
  CGuiFrame mFrame;
  CGuiView mView;
  CHostCore mCore;
  HWND mhList = nullptr;
  HWND mhStatus = nullptr;
  HWND mhButtons[4] = {};
  HWND mhFocus = nullptr;  // the child that had the focus when the frame was last deactivated
  HFONT mhFont = nullptr;
  HFONT mhBoldFont = nullptr;
  HFONT mhOutputFont = nullptr;
  HICON mhAppIcon = nullptr;
  HINSTANCE mhTexts = nullptr;  // the satellite of the user's language; null: the executable's own
  std::vector<CString> mOrder;
  // What the frame shows of the framework's state.
  CString msShownLoaded;
  bool mbShownRunning = false;
  CString msCaption;
  CString msOutput;
  CString msLastError;  // the framework's
  CString msNotice;     // what the host says of a load that failed
  CString msProgress;
  CString msStatus;
  bool mbCloseAsked = false;
  std::deque<CHostMainWindow::Request> mAnnouncements;  // granted requests not yet shown
  bool mbAnnouncing = false;
  int mnStatus = 0;
};

CString WindowText(HWND window) {
  CString text;
  const int length = window != nullptr ? GetWindowTextLengthW(window) : 0;
  if (length > 0) {
    GetWindowTextW(window, text.GetBuffer(length + 1), length + 1);
    text.ReleaseBuffer();
  }
  return text;
}

// ---- view ----

BEGIN_MESSAGE_MAP(CGuiView, CPluginView)
  ON_MESSAGE(WM_SIZE, OnSize)
  ON_MESSAGE(WM_PAINT, OnPaint)
  ON_MESSAGE(WM_ERASEBKGND, OnEraseBackground)
END_MESSAGE_MAP()

void CGuiView::OnPluginOutput(const CString& text) { mApp.OnOutput(text); }

void CGuiView::OnPluginCaption(const CString& text) { mApp.OnCaption(text); }

void CGuiView::OnPluginProgress(int done, int total) { mApp.OnProgress(done, total); }

LRESULT CGuiView::OnSize(WPARAM, LPARAM) {
  mApp.FitPluginWindow();
  InvalidateRect(m_hWnd, nullptr, FALSE);
  return 0;
}

// OnPaint covers every pixel.
LRESULT CGuiView::OnEraseBackground(WPARAM, LPARAM) { return 1; }

LRESULT CGuiView::OnPaint(WPARAM, LPARAM) {
  PAINTSTRUCT paint;
  HDC dc = BeginPaint(m_hWnd, &paint);
  RECT client;
  GetClientRect(m_hWnd, &client);
  mApp.PaintView(dc, client);
  EndPaint(m_hWnd, &paint);
  return 0;
}

// ---- frame ----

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

// ---- application ----

void CGuiApp::LoadTexts() {
  // The framework's rule for its satellites, applied to the executable: pluginhost%s.dll beside
  // it, tried in the order of the user's languages, so both speak the same language. Without
  // one (English, or a language with no satellite) the executable's own English texts serve.
  wchar_t path[MAX_PATH];
  const DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH);
  if (length == 0 || length >= MAX_PATH)
    return;
  PathRemoveExtensionW(path);
  CString pattern = CString(path) + L"%s" + Platform::kLibrarySuffix;
  mhTexts = AfxLoadLangResourceDLL(pattern);
}

CString CGuiApp::Text(UINT id) const {
  CString text;
  if (mhTexts == nullptr || !text.LoadString(mhTexts, id) || text.IsEmpty())
    text.LoadString(GetModuleHandleW(nullptr), id);
  return text;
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
  // Each row's height is measured as it goes in (WM_MEASUREITEM), so the records must be there.
  for (std::size_t row = 0; row < mOrder.size(); ++row)
    SendMessageW(mhList, LB_INSERTSTRING, row, reinterpret_cast<LPARAM>(static_cast<LPCWSTR>(RowText(row))));
  if (mCore.IsLoaded()) {
    // A plug-in that force loading kept.
    if (const PluginMetadata* record = manager->GetPluginMetadata(mCore.LoadedID()))
      msCaption = record->GetCaptionText();
    msOutput = WindowText(mCore.LoadedWindow());
    FitPluginWindow();
  }
  RefreshState();
  return true;
}

CString CGuiApp::RowText(std::size_t row) const {
  PluginManager* manager = mCore.Manager();
  const PluginMetadata* record = manager != nullptr ? manager->GetPluginMetadata(mOrder[row]) : nullptr;
  CString text = record != nullptr ? record->GetName() : mOrder[row];
  if (mOrder[row] == msShownLoaded)
    text += L"  " + Text(mbShownRunning ? IDS_GUI_RUNNING : IDS_GUI_LOADED);
  return text;
}

void CGuiApp::UpdateRow(std::size_t row) {
  if (row >= mOrder.size())
    return;
  // A list box changes a row's text only by taking it out and putting it in again.
  const LRESULT selected = SendMessageW(mhList, LB_GETCURSEL, 0, 0);
  const LRESULT top = SendMessageW(mhList, LB_GETTOPINDEX, 0, 0);
  SendMessageW(mhList, WM_SETREDRAW, FALSE, 0);
  SendMessageW(mhList, LB_DELETESTRING, row, 0);
  SendMessageW(mhList, LB_INSERTSTRING, row, reinterpret_cast<LPARAM>(static_cast<LPCWSTR>(RowText(row))));
  if (selected != LB_ERR)
    SendMessageW(mhList, LB_SETCURSEL, static_cast<WPARAM>(selected), 0);
  SendMessageW(mhList, LB_SETTOPINDEX, static_cast<WPARAM>(top), 0);
  SendMessageW(mhList, WM_SETREDRAW, TRUE, 0);
  InvalidateRect(mhList, nullptr, TRUE);
}

void CGuiApp::MeasureRow(MEASUREITEMSTRUCT& item) {
  const std::size_t row = item.itemID;
  PluginManager* manager = mCore.Manager();
  const PluginMetadata* record =
      row < mOrder.size() && manager != nullptr ? manager->GetPluginMetadata(mOrder[row]) : nullptr;
  // As if the scroll bar were there: many rows bring it, and then every row still fits.
  const int width = kListWidth - GetSystemMetrics(SM_CXVSCROLL);
  HDC dc = GetDC(mhList);
  HGDIOBJ previous = SelectObject(dc, mhBoldFont);
  TEXTMETRICW metrics = {};
  GetTextMetricsW(dc, &metrics);
  const int nameHeight = metrics.tmHeight;
  SelectObject(dc, mhFont);
  RECT text = {kTextLeft, 0, width - kTextRight, 0};
  int descriptionHeight = 0;
  if (record != nullptr && !record->GetDescription().IsEmpty())
    descriptionHeight = DrawTextW(dc, record->GetDescription(), -1, &text,
                                  DT_CALCRECT | DT_WORDBREAK | DT_NOPREFIX | DT_EDITCONTROL);
  SelectObject(dc, previous);
  ReleaseDC(mhList, dc);
  const int textHeight = kRowPadding + nameHeight + 2 + descriptionHeight + kRowPadding;
  const int iconHeight = kIconSize + 2 * kRowPadding;
  // A list box row is at most 255 pixels high.
  const int height = textHeight > iconHeight ? textHeight : iconHeight;
  item.itemHeight = static_cast<UINT>(height < 255 ? height : 255);
}

void CGuiApp::DrawRow(const DRAWITEMSTRUCT& item) {
  HDC dc = item.hDC;
  RECT rect = item.rcItem;
  if (item.itemID == static_cast<UINT>(-1) || item.itemID >= mOrder.size()) {
    if ((item.itemState & ODS_FOCUS) != 0)
      DrawFocusRect(dc, &rect);
    return;
  }
  PluginManager* manager = mCore.Manager();
  const PluginMetadata* record = manager != nullptr ? manager->GetPluginMetadata(mOrder[item.itemID]) : nullptr;
  const bool selected = (item.itemState & ODS_SELECTED) != 0;
  FillRect(dc, &rect, GetSysColorBrush(selected ? COLOR_HIGHLIGHT : COLOR_WINDOW));
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, GetSysColor(selected ? COLOR_HIGHLIGHTTEXT : COLOR_WINDOWTEXT));
  if (record != nullptr && record->GetIcon() != nullptr)
    DrawIconEx(dc, rect.left + 8, rect.top + kRowPadding, record->GetIcon(), kIconSize, kIconSize, 0, nullptr,
               DI_NORMAL);
  const int length = static_cast<int>(SendMessageW(mhList, LB_GETTEXTLEN, item.itemID, 0));
  CString name;
  if (length > 0) {
    SendMessageW(mhList, LB_GETTEXT, item.itemID, reinterpret_cast<LPARAM>(name.GetBuffer(length + 1)));
    name.ReleaseBuffer();
  }
  HGDIOBJ previous = SelectObject(dc, mhBoldFont);
  RECT nameRect = {rect.left + kTextLeft, rect.top + kRowPadding, rect.right - kTextRight, rect.bottom};
  const int nameHeight = DrawTextW(dc, name, -1, &nameRect, DT_SINGLELINE | DT_END_ELLIPSIS | DT_NOPREFIX);
  if (record != nullptr) {
    SelectObject(dc, mhFont);
    RECT textRect = {rect.left + kTextLeft, rect.top + kRowPadding + nameHeight + 2, rect.right - kTextRight,
                     rect.bottom};
    DrawTextW(dc, record->GetDescription(), -1, &textRect, DT_WORDBREAK | DT_NOPREFIX | DT_EDITCONTROL);
  }
  SelectObject(dc, previous);
  if ((item.itemState & ODS_FOCUS) != 0)
    DrawFocusRect(dc, &rect);
}

void CGuiApp::PaintView(HDC dc, const RECT& client) {
  FillRect(dc, &client, GetSysColorBrush(COLOR_WINDOW));
  const CString text = ViewText();
  if (text.IsEmpty())
    return;
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, GetSysColor(COLOR_WINDOWTEXT));
  HGDIOBJ previous = SelectObject(dc, mhOutputFont);
  // Word-wrapped, centred as a block.
  RECT body = {client.left + 10, client.top + 10, client.right - 10, client.bottom - 10};
  RECT measure = body;
  const UINT format = DT_CENTER | DT_WORDBREAK | DT_NOPREFIX | DT_EDITCONTROL;
  DrawTextW(dc, text, -1, &measure, format | DT_CALCRECT);
  const int shift = ((body.bottom - body.top) - (measure.bottom - measure.top)) / 2;
  if (shift > 0)
    body.top += shift;
  DrawTextW(dc, text, -1, &body, format);
  SelectObject(dc, previous);
}

CString CGuiApp::ViewText() const {
  if (!mCore.IsLoaded())
    return CString();
  HWND window = mCore.LoadedWindow();
  return window != nullptr && IsWindow(window) && IsWindowVisible(window) ? CString() : msOutput;
}

void CGuiApp::UpdateView() {
  const CString text = ViewText();
  if (WindowText(mView.GetSafeHwnd()) == text)
    return;
  mView.SetWindowText(text);
  InvalidateRect(mView.GetSafeHwnd(), nullptr, FALSE);
}

int CGuiApp::SelectedRow() const {
  const LRESULT row = SendMessageW(mhList, LB_GETCURSEL, 0, 0);
  return row == LB_ERR || row < 0 || static_cast<std::size_t>(row) >= mOrder.size() ? -1 : static_cast<int>(row);
}

int CGuiApp::Load(const CString& id) {
  if (mCore.IsLoaded())
    Unload();
  // What the framework says from here on is about this plug-in.
  PluginManager::msLastError = CString();
  msLastError.Empty();
  const int result = mCore.Load(id);
  if (result == ErrorLibrary::SUCCESSFUL) {
    if (const PluginMetadata* record = mCore.Manager()->GetPluginMetadata(id))
      msCaption = record->GetCaptionText();
    msOutput = WindowText(mCore.LoadedWindow());
    FitPluginWindow();
  }
  for (std::size_t row = 0; row < mOrder.size(); ++row)
    if (mOrder[row] == id)
      SendMessageW(mhList, LB_SETCURSEL, row, 0);
  RefreshState();
  return result;
}

void CGuiApp::Unload() {
  PluginManager::msLastError = CString();
  msLastError.Empty();
  mCore.Unload();
  ForgetPlugin();
}

void CGuiApp::ForgetPlugin() {
  msCaption.Empty();
  msOutput.Empty();
  msProgress.Empty();
  // A plug-in's icon in the title bar went with it.
  mFrame.SetIcon(mhAppIcon, FALSE);
  RefreshState();
}

void CGuiApp::OnButton(UINT id) {
  PluginManager* manager = mCore.Manager();
  if (manager == nullptr || id < ID_LOAD || id > ID_UNLOAD)
    return;
  // A disabled button cannot be pressed; a click that comes anyway (Enter, a message from
  // outside) does nothing either.
  if (!IsWindowEnabled(mhButtons[id - ID_LOAD]))
    return;
  msNotice.Empty();
  if (id == ID_LOAD) {
    const int row = SelectedRow();
    if (row >= 0 && Load(mOrder[row]) != ErrorLibrary::SUCCESSFUL) {
      msNotice.Format(Text(IDS_GUI_NOT_LOADED), static_cast<LPCWSTR>(manager->GetPluginName(mOrder[row])));
    }
  } else if (id == ID_START) {
    mCore.Start();
  } else if (id == ID_STOP) {
    mCore.Stop();
  } else if (id == ID_UNLOAD) {
    Unload();
  }
  RefreshState();
}

void CGuiApp::OnListNotice(UINT code) {
  if (code == LBN_SELCHANGE)
    UpdateButtons();
  else if (code == LBN_DBLCLK)
    OnButton(ID_LOAD);
}

void CGuiApp::OnCaption(const CString& text) {
  msCaption = text;
  UpdateTitle();
  UpdateStatus();
}

void CGuiApp::OnOutput(const CString& text) {
  msOutput = text;
  UpdateView();
}

void CGuiApp::OnProgress(int done, int total) {
  msProgress.Format(Text(IDS_GUI_PROGRESS), done, total);
  UpdateStatus();
}

void CGuiApp::OnIconChanged(HICON) { InvalidateRect(mFrame.GetSafeHwnd(), nullptr, FALSE); }

void CGuiApp::OnGrantedRequest(CHostMainWindow::Request request) {
  // A box's own loop serves the next request: that one waits for the box before it, so they
  // come one after the other, in the order they arrived.
  mAnnouncements.push_back(request);
  if (mbAnnouncing)
    return;
  mbAnnouncing = true;
  while (!mAnnouncements.empty()) {
    const CHostMainWindow::Request next = mAnnouncements.front();
    mAnnouncements.pop_front();
    MessageBoxW(mFrame.GetSafeHwnd(),
                Text(next == CHostMainWindow::RESTART ? IDS_GUI_RESTART_GRANTED : IDS_GUI_SHUTDOWN_GRANTED),
                L"pluginhost", MB_OK | MB_ICONINFORMATION);
  }
  mbAnnouncing = false;
}

void CGuiApp::RefreshState() {
  PluginManager* manager = mCore.Manager();
  CString loaded;
  bool running = false;
  if (manager != nullptr) {
    if (const PluginMetadata* record = manager->GetLoadedPluginMetadata())
      loaded = record->GetID();
    running = !loaded.IsEmpty() && manager->IsAPluginRunning();
    const CString error = manager->GetLastPluginFramworkError();
    if (error != msLastError)
      msLastError = error;
  }
  if (loaded != msShownLoaded || running != mbShownRunning) {
    const CString before = msShownLoaded;
    msShownLoaded = loaded;
    mbShownRunning = running;
    for (std::size_t row = 0; row < mOrder.size(); ++row)
      if (mOrder[row] == before || mOrder[row] == loaded)
        UpdateRow(row);
  }
  UpdateButtons();
  UpdateTitle();
  UpdateStatus();
  UpdateView();
}

void CGuiApp::UpdateButtons() {
  const bool loaded = mCore.IsLoaded() && !msShownLoaded.IsEmpty();
  const bool enabled[4] = {SelectedRow() >= 0, loaded && !mbShownRunning, loaded && mbShownRunning, loaded};
  HWND focus = GetFocus();
  for (int i = 0; i < 4; ++i)
    if ((IsWindowEnabled(mhButtons[i]) != FALSE) != enabled[i])
      EnableWindow(mhButtons[i], enabled[i] ? TRUE : FALSE);
  // A button that goes grey while it has the focus hands it on, as in a dialog.
  if (focus != nullptr && !IsWindowEnabled(focus) && IsChild(mFrame.GetSafeHwnd(), focus)) {
    HWND next = GetNextDlgTabItem(mFrame.GetSafeHwnd(), focus, FALSE);
    SetFocus(next != nullptr ? next : mhList);
  }
}

void CGuiApp::UpdateTitle() {
  const CString title = mCore.IsLoaded() && !msCaption.IsEmpty() ? L"pluginhost - " + msCaption : CString(L"pluginhost");
  if (WindowText(mFrame.GetSafeHwnd()) != title)
    mFrame.SetWindowText(title);
}

void CGuiApp::UpdateStatus() {
  CString text;
  if (!mCore.IsLoaded())
    text = Text(IDS_GUI_NOTHING_LOADED);
  else
    text.Format(Text(IDS_GUI_CAPTION),
                static_cast<LPCWSTR>(msCaption.IsEmpty() ? Text(IDS_GUI_NO_CAPTION) : msCaption));
  if (!msNotice.IsEmpty())
    text += L"   |   " + msNotice;
  if (mCore.IsLoaded() && !msProgress.IsEmpty())
    text += L"   |   " + msProgress;
  CString error;
  error.Format(Text(IDS_GUI_LAST_ERROR),
               static_cast<LPCWSTR>(msLastError.IsEmpty() ? Text(IDS_GUI_NO_ERROR) : msLastError));
  text += L"   |   " + error;
  if (text != msStatus) {
    msStatus = text;
    SetWindowTextW(mhStatus, text);
  }
}

void CGuiApp::RememberFocus() {
  HWND focus = GetFocus();
  if (focus != nullptr && IsChild(mFrame.GetSafeHwnd(), focus))
    mhFocus = focus;
}

void CGuiApp::RestoreFocus() {
  HWND target = mhFocus != nullptr && IsWindow(mhFocus) && IsWindowEnabled(mhFocus) ? mhFocus : mhList;
  if (target != nullptr)
    SetFocus(target);
}

void CGuiApp::CheckPluginGone() {
  // A plug-in that unloaded itself took its window with it.
  if (!mCore.IsLoaded() || !mCore.LoadedPluginGone())
    return;
  mCore.ForgetLoaded();
  ForgetPlugin();
}

void CGuiApp::OnTimer(UINT_PTR id) {
  if (id == TIMER_SCREENSHOT) {
    KillTimer(mFrame.GetSafeHwnd(), TIMER_SCREENSHOT);
    mnStatus = SaveScreenshot() ? 0 : 1;
    mbCloseAsked = true;
    return;
  }
  CheckPluginGone();
  RefreshState();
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
  } else if (!IsDialogMessageW(mFrame.GetSafeHwnd(), &msg)) {
    // The system's dialog navigation takes the frame's keys first: Tab, arrows, Enter, Space and
    // the buttons' access keys.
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
  // The rows read the records while they paint; the records go with the manager.
  if (mhList != nullptr)
    SendMessageW(mhList, LB_RESETCONTENT, 0, 0);
  mOrder.clear();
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
  for (HFONT* font : {&mhOutputFont, &mhBoldFont, &mhFont}) {
    if (*font != nullptr && *font != GetStockObject(DEFAULT_GUI_FONT) && (font == &mhFont || *font != mhFont))
      DeleteObject(*font);
    *font = nullptr;
  }
  if (mhTexts != nullptr) {
    FreeLibrary(mhTexts);
    mhTexts = nullptr;
  }
  return status;
}

int CGuiApp::Execute() {
  LoadTexts();
  if (!CreateWindows() || !StartFramework()) {
    TearDown();
    return 1;
  }
  Layout();
  ShowWindow(mFrame.GetSafeHwnd(), SW_SHOW);
  UpdateWindow(mFrame.GetSafeHwnd());
  SetFocus(mhList);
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
  SetTimer(mFrame.GetSafeHwnd(), TIMER_STATE, kStatePollMilliseconds, nullptr);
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
