// The desktop host's view: the loaded plug-in's window fills it, and for a plug-in whose window
// shows nothing the view draws that plug-in's output itself.

#include "GuiApp.win32.h"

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

void CGuiApp::FitPluginWindow() {
  RECT view;
  HWND window = mCore.LoadedWindow();
  if (window != nullptr && IsWindow(window) && GetClientRect(mView.GetSafeHwnd(), &view))
    MoveWindow(window, 0, 0, view.right, view.bottom, TRUE);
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
