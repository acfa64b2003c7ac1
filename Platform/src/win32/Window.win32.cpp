// Windows backend: CWnd over real windows of one window class. May contain: CreateOsWindow, the
// CWnd members that destroy and read a window, DefWindowProc, the window class and its procedure;
// the plain window calls are the system's own.
//
// The procedure finds the object of a window in a table rather than in the window itself, so
// that an object that is gone (destroyed while its window stays, or left to its thread's end) is
// never reached: its window falls back to the system's default handling.

#include "Platform/Window.h"

#include "Os.h"
#include "WindowAttachments.h"

#include "Platform/ModuleState.h"

#include <mutex>
#include <unordered_map>

namespace {

struct WindowRecord {
  CWnd* wnd;
  DWORD style;  // as asked for at creation
  RECT rect;
  UINT controlId;
};

struct WindowTable {
  std::mutex lock;
  std::unordered_map<HWND, WindowRecord> records;
};

WindowTable& Table() {
  static WindowTable* table = new WindowTable;  // windows may outlive static destruction
  return *table;
}

bool FindRecord(HWND hwnd, WindowRecord& out) {
  WindowTable& table = Table();
  std::lock_guard<std::mutex> guard(table.lock);
  auto it = table.records.find(hwnd);
  if (it == table.records.end()) return false;
  out = it->second;
  return true;
}

// The record of a window that is still there.
bool FindLiveRecord(HWND hwnd, WindowRecord& out) { return ::IsWindow(hwnd) && FindRecord(hwnd, out); }

CWnd* FindObject(HWND hwnd) {
  WindowRecord record;
  return FindRecord(hwnd, record) ? record.wnd : nullptr;
}

void Forget(HWND hwnd) {
  WindowTable& table = Table();
  std::lock_guard<std::mutex> guard(table.lock);
  table.records.erase(hwnd);
}

// Takes every window of wnd out of the table; true if there was one.
bool ForgetObject(const CWnd* wnd) {
  WindowTable& table = Table();
  std::lock_guard<std::mutex> guard(table.lock);
  bool found = false;
  for (auto it = table.records.begin(); it != table.records.end();) {
    if (it->second.wnd == wnd) {
      it = table.records.erase(it);
      found = true;
    } else {
      ++it;
    }
  }
  return found;
}

// Asks the owner thread to destroy a window whose object went away on another thread.
UINT DestroyOrphanMessage() {
  static const UINT id = RegisterWindowMessageW(L"PluginPlatform.DestroyOrphanWindow");
  return id;
}

// What CreateEx hands to the procedure for WM_NCCREATE.
struct Creation {
  CWnd* wnd;
  WindowRecord record;
};

LRESULT CALLBACK WindowProcedure(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_NCCREATE) {
    auto* creation = static_cast<Creation*>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams);
    creation->wnd->m_hWnd = hwnd;
    WindowTable& table = Table();
    std::lock_guard<std::mutex> guard(table.lock);
    table.records[hwnd] = creation->record;
  }
  CWnd* wnd = FindObject(hwnd);
  if (wnd == nullptr) {
    if (message == DestroyOrphanMessage()) {
      ::DestroyWindow(hwnd);
      return 0;
    }
    return ::DefWindowProcW(hwnd, message, wParam, lParam);
  }
  // The object stops being the window's before its last hooks run, as on every backend.
  if (message == WM_NCDESTROY) Forget(hwnd);
  return wnd->WindowProc(message, wParam, lParam);  // WM_NCDESTROY may delete wnd
}

const wchar_t* WindowClass() {
  static const wchar_t* name = [] {
    static const wchar_t kName[] = L"PluginPlatformWindow";
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof windowClass;
    windowClass.lpfnWndProc = &WindowProcedure;
    windowClass.hInstance = Platform::AcquireModuleOf(kName);
    windowClass.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
    windowClass.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<INT_PTR>(COLOR_WINDOW + 1));
    windowClass.lpszClassName = kName;
    return RegisterClassExW(&windowClass) != 0 ? kName : nullptr;
  }();
  return name;
}

}  // namespace

CWnd::~CWnd() {
  if (Platform::Detail::RemoveAttachment(*this) != nullptr) return;
  const HWND hwnd = m_hWnd;
  if (hwnd != nullptr && FindObject(hwnd) == this) {
    if (GetWindowThreadProcessId(hwnd, nullptr) == GetCurrentThreadId()) {
      ::DestroyWindow(hwnd);
    } else {
      // Only the owner thread may destroy a window; this object is gone before it gets to it.
      ForgetObject(this);
      ::PostMessageW(hwnd, DestroyOrphanMessage(), 0, 0);
    }
  }
  ForgetObject(this);
  m_hWnd = nullptr;
}

BOOL Platform::Detail::CreateOsWindow(CWnd& wnd, const OsWindowCreation& creation) {
  const wchar_t* windowClass = WindowClass();
  if (windowClass == nullptr) return FALSE;
  const DWORD style = creation.style;
  const RECT& rect = creation.rect;
  // A child without a parent is a message target only, as the system allows no such child.
  const HWND parent = creation.parent == nullptr && (style & WS_CHILD) ? HWND_MESSAGE : creation.parent;
  Creation window{&wnd, WindowRecord{&wnd, style, rect, creation.id}};
  const HMENU menu = (style & WS_CHILD) ? reinterpret_cast<HMENU>(static_cast<UINT_PTR>(creation.id)) : nullptr;
  const HWND hwnd = CreateWindowExW(creation.exStyle, windowClass, creation.windowName, style, rect.left, rect.top,
                                    rect.right - rect.left, rect.bottom - rect.top, parent, menu,
                                    Platform::AcquireModuleOf(windowClass), &window);
  if (hwnd == nullptr) {
    // A refused WM_CREATE has destroyed the window with its hooks, which may have deleted the
    // object; only a window that never got that far leaves the object to be reset here.
    const DWORD error = GetLastError();
    if (ForgetObject(&wnd)) wnd.m_hWnd = nullptr;
    SetLastError(error != ERROR_SUCCESS ? error : ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  return TRUE;
}

BOOL CWnd::DestroyWindow() {
  const HWND hwnd = m_hWnd;
  if (hwnd == nullptr || !::IsWindow(hwnd)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  return ::DestroyWindow(hwnd);  // may delete this
}

// A window that ended with its thread got no WM_NCDESTROY here, so its record may still be in
// the table; the system's answer comes first. (The record goes with its object, or with a new
// window that the system gives the same handle.)
CWnd* CWnd::FromHandle(HWND hWnd) {
  if (hWnd == nullptr || !::IsWindow(hWnd)) return nullptr;
  CWnd* attached = Platform::Detail::FindAttachment(hWnd);
  return attached != nullptr ? attached : FindObject(hWnd);
}

// A window of another class (attached) has no record: the system answers for it.
UINT CWnd::GetDlgCtrlID() const {
  WindowRecord record;
  if (FindLiveRecord(m_hWnd, record)) return record.controlId;
  return ::IsWindow(m_hWnd) ? static_cast<UINT>(::GetDlgCtrlID(m_hWnd)) : 0;
}

DWORD CWnd::GetStyle() const {
  WindowRecord record;
  if (FindLiveRecord(m_hWnd, record)) return record.style;
  return ::IsWindow(m_hWnd) ? static_cast<DWORD>(GetWindowLongPtrW(m_hWnd, GWL_STYLE)) : 0;
}

void CWnd::GetWindowRect(LPRECT lpRect) const {
  if (lpRect == nullptr) return;
  WindowRecord record;
  if (FindLiveRecord(m_hWnd, record)) {
    *lpRect = record.rect;
  } else if (::IsWindow(m_hWnd) && ::GetWindowRect(m_hWnd, lpRect)) {
    MapWindowPoints(HWND_DESKTOP, GetAncestor(m_hWnd, GA_PARENT), reinterpret_cast<LPPOINT>(lpRect), 2);
  } else {
    *lpRect = RECT{};
  }
}

void CWnd::GetWindowText(CString& rString) const {
  const int length = ::GetWindowTextLengthW(m_hWnd);
  if (length <= 0) {
    rString.Empty();
    return;
  }
  const int copied = ::GetWindowTextW(m_hWnd, rString.GetBuffer(length), length + 1);
  rString.ReleaseBuffer(copied > 0 ? copied : 0);
}

HICON CWnd::GetIcon(BOOL bBigIcon) const {
  return reinterpret_cast<HICON>(::SendMessageW(m_hWnd, WM_GETICON, bBigIcon ? ICON_BIG : ICON_SMALL, 0));
}

LRESULT CWnd::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  // Closing goes through the object, so that an overridden DestroyWindow runs.
  if (message == WM_CLOSE) {
    DestroyWindow();
    return 0;
  }
  return ::DefWindowProcW(m_hWnd, message, wParam, lParam);
}
