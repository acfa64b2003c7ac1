// CWnd and CView: message routing, the default handlers, CreateEx's checks, Attach and Detach,
// and the members that only need the plain window calls. Making the window (CreateOsWindow) and the members that keep
// a window's record are the backend's (Window.<os>.cpp in the OS folder).

#include "Platform/Window.h"

#include "Os.h"
#include "WindowAttachments.h"

#include "Platform/Error.h"
#include "Platform/Thread.h"

// Routes each window message through WindowProc to OnWndMsg, which tries the message map, then the
// built-in handlers, and leaves the rest to DefWindowProc. An object holds at most one window in
// m_hWnd, gained by CreateEx or Attach. The last message, WM_NCDESTROY, clears the handle, and
// ends the message loop if the window was its thread's main window.
IMPLEMENT_DYNAMIC(CWnd, CCmdTarget)

BEGIN_MESSAGE_MAP(CWnd, CCmdTarget)
END_MESSAGE_MAP()

CWnd::CWnd() : m_hWnd(nullptr) {}

BOOL CWnd::Create(LPCWSTR lpszClassName, LPCWSTR lpszWindowName, DWORD dwStyle, const RECT& rect,
                  CWnd* pParentWnd, UINT nID) {
  return CreateEx(0, lpszClassName, lpszWindowName, dwStyle, rect, pParentWnd, nID);
}

BOOL CWnd::CreateEx(DWORD dwExStyle, LPCWSTR lpszClassName, LPCWSTR lpszWindowName, DWORD dwStyle,
                    const RECT& rect, CWnd* pParentWnd, UINT nID) {
  if (m_hWnd != nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  const HWND parent = pParentWnd ? pParentWnd->m_hWnd : nullptr;
  // A parent object without a live window is an error; passing its null handle on would ask for a
  // window with no parent.
  if (pParentWnd != nullptr && !::IsWindow(parent)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  return Platform::Detail::CreateOsWindow(
      *this, {dwExStyle, lpszClassName, lpszWindowName, dwStyle, rect, parent, nID});
}

BOOL CWnd::Attach(HWND hWndNew) {
  // Tested before the object's own state, so a dead handle is reported as such even when this
  // object already has a window.
  if (hWndNew == nullptr || !::IsWindow(hWndNew)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  if (m_hWnd != nullptr || !Platform::Detail::AddAttachment(hWndNew, *this)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  return TRUE;
}

HWND CWnd::Detach() { return Platform::Detail::RemoveAttachment(*this); }

CWnd* CWnd::GetParent() const { return FromHandle(::GetParent(m_hWnd)); }

void CWnd::SetWindowText(LPCWSTR lpszString) { ::SetWindowTextW(m_hWnd, lpszString); }

int CWnd::GetWindowText(LPWSTR lpszStringBuf, int nMaxCount) const {
  return ::GetWindowTextW(m_hWnd, lpszStringBuf, nMaxCount);
}

int CWnd::GetWindowTextLength() const { return ::GetWindowTextLengthW(m_hWnd); }

HICON CWnd::SetIcon(HICON hIcon, BOOL bBigIcon) {
  // WM_SETICON returns the previous icon of that size, which becomes the result.
  return reinterpret_cast<HICON>(SendMessage(WM_SETICON, bBigIcon ? ICON_BIG : ICON_SMALL,
                                             reinterpret_cast<LPARAM>(hIcon)));
}

BOOL CWnd::PostMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  return ::PostMessageW(m_hWnd, message, wParam, lParam);
}

LRESULT CWnd::SendMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  return ::SendMessageW(m_hWnd, message, wParam, lParam);
}

LRESULT CWnd::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  LRESULT result = 0;
  if (OnWndMsg(message, wParam, lParam, &result)) return result;
  return DefWindowProc(message, wParam, lParam);
}

BOOL CWnd::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) {
  // A map entry wins over the handlers below. A class that maps WM_NCDESTROY therefore bypasses
  // OnNcDestroy and its clearing of m_hWnd.
  if (const AFX_MSGMAP_ENTRY* entry = AfxFindMessageEntry(GetMessageMap(), message, AfxSig_lwl)) {
    *pResult = (static_cast<CCmdTarget*>(this)->*entry->pfnLwl)(wParam, lParam);
    return TRUE;
  }
  switch (message) {
    // The handler's value is the message result: 0 lets creation go on, -1 makes it fail.
    case WM_CREATE:
      *pResult = OnCreate();
      return TRUE;
    case WM_CLOSE:
      OnClose();
      *pResult = 0;
      return TRUE;
    case WM_DESTROY:
      OnDestroy();
      *pResult = 0;
      return TRUE;
    case WM_NCDESTROY:
      OnNcDestroy();
      *pResult = 0;
      return TRUE;
    default:
      return FALSE;
  }
}

int CWnd::OnCreate() { return 0; }

// The default handling destroys the window, so an override that does not call this keeps it open.
void CWnd::OnClose() { DefWindowProc(WM_CLOSE, 0, 0); }

void CWnd::OnDestroy() {}

void CWnd::OnNcDestroy() {
  CWinThread* thread = AfxGetThread();
  if (thread != nullptr && thread->m_pMainWnd == this) {
    // Cleared so that AfxGetMainWnd does not return a destroyed window. The quit message then
    // makes PumpMessage return FALSE, and Run ends with exit code 0 by default.
    thread->m_pMainWnd = nullptr;
    PostQuitMessage(0);
  }
  // The handle goes first and PostNcDestroy comes last, because an override may delete the object
  // there; nothing may use this afterwards.
  m_hWnd = nullptr;
  PostNcDestroy();
}

void CWnd::PostNcDestroy() {}

IMPLEMENT_DYNAMIC(CView, CWnd)

BEGIN_MESSAGE_MAP(CView, CWnd)
END_MESSAGE_MAP()

CView::CView() = default;
CView::~CView() = default;
