// POSIX backend: windows as message targets owned by their creating thread, kept in the window
// table (Messages.posix.cpp). May contain: CreateOsWindow, the CWnd members that destroy and read
// a window's record, DefWindowProc, and the plain window calls of Window.h.

#include "Platform/Window.h"

#include "Os.h"
#include "ThreadQueue.posix.h"
#include "WindowAttachments.h"

#include "Platform/Error.h"
#include "Platform/Thread.h"

#include <algorithm>
#include <cwchar>

using namespace Platform::Detail;

namespace {

// The record of a live window owned by the calling thread, or null.
std::shared_ptr<WindowRecord> OwnRecord(HWND hwnd) {
  std::shared_ptr<WindowRecord> record = FindWindowRecord(hwnd);
  // A thread without a queue gets null here and so owns no window; asking does not create a queue
  // for it.
  if (record && record->owner.get() != CurrentStateIfAny()) return nullptr;
  return record;
}

// Copies what fits and always leaves room for the terminator, which the result does not count:
// "Hello" with maxCount 4 gives "Hel" and 3. Without a usable buffer nothing is written.
int CopyText(const std::wstring& text, LPWSTR buffer, int maxCount) {
  if (buffer == nullptr || maxCount <= 0) return 0;
  const int n = std::min(static_cast<int>(text.size()), maxCount - 1);
  std::wmemcpy(buffer, text.data(), static_cast<std::size_t>(n));
  buffer[n] = 0;
  return n;
}

}  // namespace

CWnd::~CWnd() {
  // An object that was merely attached to the window did not make it, so the window lives on.
  if (m_hWnd == nullptr || RemoveAttachment(*this) != nullptr) return;
  std::shared_ptr<WindowRecord> record = FindWindowRecord(m_hWnd);
  if (record && record->owner.get() == CurrentStateIfAny() && !record->destroying) {
    // Derived parts are already destroyed at this point, so CWnd's own version is named.
    CWnd::DestroyWindow();
  } else if (record) {
    // Others may still hold the record, so its pointer to this object is cleared before the handle
    // leaves the table.
    record->wnd = nullptr;
    UnregisterWindow(m_hWnd);
  }
  m_hWnd = nullptr;
}

BOOL Platform::Detail::CreateOsWindow(CWnd& wnd, const OsWindowCreation& creation) {
  auto record = std::make_shared<WindowRecord>();
  record->wnd = &wnd;
  // Creates the calling thread's queue if it has none, so the record has an owner from the start.
  record->owner = CurrentStateShared();
  record->parent = creation.parent;
  record->controlId = creation.id;
  record->style = creation.style;
  record->rect = creation.rect;
  // A class name may be a small integer in pointer form, which must not be read as text; className
  // then stays empty.
  if (!IS_INTRESOURCE(creation.className) && creation.className != nullptr) record->className = creation.className;
  if (creation.windowName != nullptr) record->text = creation.windowName;
  // The record is filled in before this, since other threads can find it once it is registered.
  // The handle is set before WM_CREATE so that the handler can use it.
  wnd.m_hWnd = RegisterWindow(record);
  // A handler refuses the window by returning -1; it then goes through the normal destroy steps,
  // and the error is set after them.
  if (wnd.WindowProc(WM_CREATE, 0, 0) == -1) {
    wnd.DestroyWindow();
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  return TRUE;
}

// Runs on the owner thread only: children go first, then WM_DESTROY while the handle can still be
// looked up, then the table entry and the timers, and WM_NCDESTROY last.
BOOL CWnd::DestroyWindow() {
  if (IsAttached(*this)) return ::DestroyWindow(m_hWnd);  // the maker's object runs the steps
  std::shared_ptr<WindowRecord> record = FindWindowRecord(m_hWnd);
  if (!record) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  if (record->owner.get() != CurrentStateIfAny()) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  // A nested call, such as one from a WM_DESTROY handler, ends here instead of running the steps
  // twice.
  if (record->destroying.exchange(true)) return TRUE;  // already on its way
  // The later steps use this copy, whatever the handlers do to m_hWnd.
  const HWND self = m_hWnd;
  for (auto& child : ChildWindows(self)) {
    // Only its owner thread may destroy a window, so a child of another thread, or one whose
    // object is gone, just loses its parent and lives on.
    if (child->owner == record->owner && child->wnd != nullptr) {
      child->wnd->DestroyWindow();
    } else {
      std::lock_guard<std::mutex> lock(child->mutex);
      child->parent = nullptr;
    }
  }
  WindowProc(WM_DESTROY, 0, 0);
  UnregisterWindow(self);
  EndWindowTimers(self);
  WindowProc(WM_NCDESTROY, 0, 0);  // may delete this
  return TRUE;
}

// An attached object takes precedence over the one that made the window. The result can be null
// for a live window whose object is gone.
CWnd* CWnd::FromHandle(HWND hWnd) {
  std::shared_ptr<WindowRecord> record = FindWindowRecord(hWnd);
  if (!record) return nullptr;
  CWnd* attached = FindAttachment(hWnd);
  return attached != nullptr ? attached : record->wnd;
}

UINT CWnd::GetDlgCtrlID() const {
  std::shared_ptr<WindowRecord> record = FindWindowRecord(m_hWnd);
  return record ? record->controlId : 0;
}

DWORD CWnd::GetStyle() const {
  std::shared_ptr<WindowRecord> record = FindWindowRecord(m_hWnd);
  return record ? record->style : 0;
}

// An unknown window gives an all-zero rectangle, not an error.
void CWnd::GetWindowRect(LPRECT lpRect) const {
  if (lpRect == nullptr) return;
  std::shared_ptr<WindowRecord> record = FindWindowRecord(m_hWnd);
  *lpRect = record ? record->rect : RECT{};
}

void CWnd::GetWindowText(CString& rString) const {
  std::shared_ptr<WindowRecord> record = FindWindowRecord(m_hWnd);
  if (!record) {
    rString.Empty();
    return;
  }
  // SetWindowTextW may replace the text from another thread, so it is copied under the lock.
  std::lock_guard<std::mutex> lock(record->mutex);
  rString = CString(record->text);
}

HICON CWnd::GetIcon(BOOL bBigIcon) const {
  std::shared_ptr<WindowRecord> record = FindWindowRecord(m_hWnd);
  if (!record) return nullptr;
  std::lock_guard<std::mutex> lock(record->mutex);
  return bBigIcon ? record->iconBig : record->iconSmall;
}

LRESULT CWnd::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_CLOSE:
      // A handler that wants to keep the window open must not pass WM_CLOSE on to here.
      DestroyWindow();
      return 0;
    case WM_SETICON:
    case WM_GETICON: {
      std::shared_ptr<WindowRecord> record = FindWindowRecord(m_hWnd);
      if (!record) return 0;
      std::lock_guard<std::mutex> lock(record->mutex);
      // Any wParam other than ICON_BIG selects the small icon.
      HICON& slot = wParam == ICON_BIG ? record->iconBig : record->iconSmall;
      // Both messages return the icon held before the call. Setting a new one does not destroy the
      // old one, whose handle goes back to the sender.
      HICON previous = slot;
      if (message == WM_SETICON) slot = reinterpret_cast<HICON>(lParam);
      return reinterpret_cast<LRESULT>(previous);
    }
    default:
      return 0;
  }
}

BOOL IsWindow(HWND hWnd) { return hWnd != nullptr && FindWindowRecord(hWnd) != nullptr; }

BOOL DestroyWindow(HWND hWnd) {
  std::shared_ptr<WindowRecord> record = FindWindowRecord(hWnd);
  // wnd is null once the destructor has let go of the record.
  if (!record || record->wnd == nullptr) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  if (!OwnRecord(hWnd)) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  // This is the object that made the window, not an attached one, so the call from
  // CWnd::DestroyWindow for an attached object does not come back here in a loop.
  return record->wnd->DestroyWindow();
}

DWORD GetWindowThreadProcessId(HWND hWnd, DWORD* processId) {
  std::shared_ptr<WindowRecord> record = FindWindowRecord(hWnd);
  if (!record) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return 0;
  }
  // The table holds windows of this process, so its own id is the answer.
  if (processId != nullptr) *processId = GetCurrentProcessId();
  return record->owner->id;
}

HWND GetParent(HWND hWnd) {
  std::shared_ptr<WindowRecord> record = FindWindowRecord(hWnd);
  if (!record) return nullptr;
  // Pairs with the lock under which CWnd::DestroyWindow clears the parent of a surviving child.
  std::lock_guard<std::mutex> lock(record->mutex);
  return record->parent;
}

BOOL SetWindowTextW(HWND hWnd, LPCWSTR text) {
  std::shared_ptr<WindowRecord> record = FindWindowRecord(hWnd);
  if (!record) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  std::lock_guard<std::mutex> lock(record->mutex);
  // Null counts as empty text. The text is stored directly, with no message to the window.
  record->text = text ? text : L"";
  return TRUE;
}

int GetWindowTextW(HWND hWnd, LPWSTR buffer, int maxCount) {
  std::shared_ptr<WindowRecord> record = FindWindowRecord(hWnd);
  if (!record) {
    // Even for an unknown window the caller gets a terminated, empty string if there is room for
    // one.
    if (buffer != nullptr && maxCount > 0) buffer[0] = 0;
    return 0;
  }
  std::lock_guard<std::mutex> lock(record->mutex);
  return CopyText(record->text, buffer, maxCount);
}

int GetWindowTextLengthW(HWND hWnd) {
  std::shared_ptr<WindowRecord> record = FindWindowRecord(hWnd);
  if (!record) return 0;
  std::lock_guard<std::mutex> lock(record->mutex);
  // The terminator is not counted: for a length of 5, GetWindowTextW needs a maxCount of 6 to
  // return the whole text.
  return static_cast<int>(record->text.size());
}
