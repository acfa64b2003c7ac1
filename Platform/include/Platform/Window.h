#pragma once
// Windows as message targets (nothing is drawn; on Windows they are real windows, and one without
// a parent that asks for WS_CHILD is a message-only window). A window belongs to the thread that
// creates it: its procedure runs only there, PostMessageW queues to that thread, SendMessageW
// from another thread waits for it (Messages.h). Window handles are never reused, so IsWindow
// answers FALSE for every destroyed handle (on Windows they are the system's, which gives a
// value again only after a long while). When its owner thread ends, a window stops being a
// window (IsWindow FALSE) without any of its handlers running.
//
// DestroyWindow, on the owner thread:
//   1. destroys the window's children that belong to the same thread (children of other threads
//      become top-level windows);
//   2. WM_DESTROY (default: OnDestroy);
//   3. the handle stops being a window; messages still queued for it are dropped (on Windows
//      this comes after step 4: the handle is still a window during WM_NCDESTROY);
//   4. WM_NCDESTROY (default: OnNcDestroy): if the window is the main window of the calling
//      thread's CWinThread, that thread's m_pMainWnd is cleared and WM_QUIT is posted to the
//      thread, so the application's loop ends with its main window; m_hWnd becomes null;
//      then PostNcDestroy, where a window allocated with new may delete itself.
//
// A CWnd may also stand for a window it did not create (Attach): on Windows one of any window
// class, made by the host; elsewhere one made by another CWnd. The window stays its maker's: its
// procedure is not replaced, so messages sent to it reach the maker's procedure and never this
// object's message map or handlers, and the object never destroys it on its own. FromHandle
// gives the attached object, and it serves wherever a CWnd is asked for (a parent, a view, a main
// window). When the maker destroys the window the object is not told: m_hWnd keeps the dead
// handle, IsWindow(m_hWnd) is FALSE and FromHandle null, the members that read or send give 0,
// empty or FALSE, and Detach and the destructor still let go of it cleanly.

#include "Platform/Export.h"
#include "Platform/MessageMap.h"
#include "Platform/Messages.h"
#include "Platform/String.h"

// On Windows these are the system's own (<windows.h>), as are the free functions below.
#ifndef _WIN32
struct RECT {
  LONG left;
  LONG top;
  LONG right;
  LONG bottom;
};
typedef RECT* LPRECT;
typedef const RECT* LPCRECT;

#define WM_CREATE 0x0001u
#define WM_SETTEXT 0x000Cu
#define WM_GETTEXT 0x000Du
#define WM_GETICON 0x007Fu
#define WM_NCDESTROY 0x0082u

#define WS_OVERLAPPED 0x00000000u
#define WS_POPUP 0x80000000u
#define WS_CHILD 0x40000000u
#define WS_VISIBLE 0x10000000u
#define WS_CAPTION 0x00C00000u
#define WS_BORDER 0x00800000u
#define WS_SYSMENU 0x00080000u
#define WS_THICKFRAME 0x00040000u
#define WS_MINIMIZEBOX 0x00020000u
#define WS_MAXIMIZEBOX 0x00010000u
#define WS_OVERLAPPEDWINDOW \
  (WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX)
#endif  // _WIN32

class PLATFORM_API CWnd : public CCmdTarget {
  DECLARE_DYNAMIC(CWnd)
public:
  CWnd();
  // Destroys a window that is still there: properly on the owner thread (the virtual hooks of
  // this class only, as in any destructor); on another thread the handle just stops being a window.
  // An attached window is left alone.
  virtual ~CWnd();

  // Creates the window on the calling thread, as a child of pParentWnd or top-level (null).
  // Then WM_CREATE is sent; a result of -1 destroys the window again and fails. The class name
  // is recorded only. FALSE if the object already has a window. Calling thread becomes owner.
  virtual BOOL Create(LPCWSTR lpszClassName, LPCWSTR lpszWindowName, DWORD dwStyle, const RECT& rect,
                      CWnd* pParentWnd, UINT nID);
  BOOL CreateEx(DWORD dwExStyle, LPCWSTR lpszClassName, LPCWSTR lpszWindowName, DWORD dwStyle,
                const RECT& rect, CWnd* pParentWnd, UINT nID);
  // See the steps above. FALSE without a window, or on a thread that is not the owner
  // (ERROR_ACCESS_DENIED). Owner thread only. For an attached window it asks the window's own
  // procedure, as ::DestroyWindow does; the object stays attached to the dead handle.
  virtual BOOL DestroyWindow();

  // Makes this object stand for hWndNew, a window it did not create (see above). FALSE, nothing
  // changed, for a handle that is no window (ERROR_INVALID_WINDOW_HANDLE), when this object has
  // a window already or hWndNew has an attached object already (ERROR_INVALID_PARAMETER).
  // Any thread.
  BOOL Attach(HWND hWndNew);
  // Ends an Attach: returns the handle and forgets it (m_hWnd null); the window is untouched.
  // Null, nothing changed, when the object is not attached: a window it created stays with it.
  // Any thread.
  HWND Detach();

  HWND GetSafeHwnd() const { return m_hWnd; }
  operator HWND() const { return m_hWnd; }
  // The object of a window handle, or null for anything that is not a window. Any thread; the
  // object may be used from other threads only through the members marked "any thread".
  static CWnd* FromHandle(HWND hWnd);
  CWnd* GetParent() const;             // any thread
  UINT GetDlgCtrlID() const;           // any thread
  DWORD GetStyle() const;              // any thread
  // The rectangle given at creation; any thread. For a window of another window class (Windows),
  // its style, id and rectangle (in its parent's client coordinates) are the system's.
  void GetWindowRect(LPRECT lpRect) const;

  // Window text and icons are stored with the window and may be read and written from any thread
  // (on Windows a call from another thread is sent to the owner thread and waits for it).
  void SetWindowText(LPCWSTR lpszString);
  int GetWindowText(LPWSTR lpszStringBuf, int nMaxCount) const;
  void GetWindowText(CString& rString) const;
  int GetWindowTextLength() const;
  // Sends WM_SETICON, whose default handling stores the icon; returns the previous icon.
  HICON SetIcon(HICON hIcon, BOOL bBigIcon);
  HICON GetIcon(BOOL bBigIcon) const;

  BOOL PostMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0);   // any thread
  LRESULT SendMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0);  // any thread

  // The window procedure: the message map first (OnWndMsg), then DefWindowProc. Owner thread.
  virtual LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam);
  // Default handling: WM_CLOSE destroys the window, WM_SETICON stores the icon (returns the
  // previous one), WM_GETICON returns it, everything else gives 0. Owner thread.
  virtual LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam);

  HWND m_hWnd;

protected:
  // Looks the message up in the message map; the built-in defaults for WM_CREATE (OnCreate),
  // WM_CLOSE (OnClose), WM_DESTROY (OnDestroy) and WM_NCDESTROY (OnNcDestroy) come after the map.
  // TRUE when handled, with the result in *pResult. Owner thread.
  virtual BOOL OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult);
  virtual int OnCreate();        // 0 to go on, -1 to fail Create
  virtual void OnClose();        // default: DestroyWindow
  virtual void OnDestroy();      // default: nothing
  virtual void OnNcDestroy();    // see step 4 above
  virtual void PostNcDestroy();  // default: nothing

  DECLARE_MESSAGE_MAP()
};

// A window that shows a document's content; a plain CWnd here. Like any CWnd it does not delete
// itself: a view allocated with new overrides PostNcDestroy to do so.
class PLATFORM_API CView : public CWnd {
  DECLARE_DYNAMIC(CView)
public:
  CView();
  virtual ~CView();

  DECLARE_MESSAGE_MAP()
};

#ifndef _WIN32
// Any thread.
PLATFORM_API BOOL IsWindow(HWND hWnd);
// Owner thread only (see CWnd::DestroyWindow).
PLATFORM_API BOOL DestroyWindow(HWND hWnd);
// The owner thread's id (0 for an invalid window); *processId gets the process id if not null.
PLATFORM_API DWORD GetWindowThreadProcessId(HWND hWnd, DWORD* processId);
PLATFORM_API HWND GetParent(HWND hWnd);
PLATFORM_API BOOL SetWindowTextW(HWND hWnd, LPCWSTR text);
PLATFORM_API int GetWindowTextW(HWND hWnd, LPWSTR buffer, int maxCount);
PLATFORM_API int GetWindowTextLengthW(HWND hWnd);
#endif  // _WIN32
