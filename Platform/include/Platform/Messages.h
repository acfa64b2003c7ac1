#pragma once
// Message queues, posting and sending, registered messages, timers.
//
// Every thread that uses messages has one queue. A thread started by the platform
// (CWinThread::CreateThread, AfxBeginThread) has it before CreateThread returns. Any other thread
// (the host's main thread, a test's thread) gets it on its first call of GetCurrentThreadId,
// PeekMessageW, GetMessageW, MsgWaitForMultipleObjects, PostQuitMessage, a SendMessageW to another
// thread's window, window creation or CWinApp construction; from then on it can be posted to by
// id. A queue ends with its thread: posts to it fail from then on, its unread posts are dropped,
// and sends waiting on it return 0. Thread ids are never reused within the process.
// On Windows these are the system's queues and ids: GetCurrentThreadId gives no queue (the first
// message call does), registered names are compared ignoring case, the system may give an
// ended thread's id to a later thread, and MsgWaitForMultipleObjects reports sent messages
// without serving them (a PeekMessageW with PM_QS_SENDMESSAGE after it serves them).
//
// Posted messages keep their order per receiving thread. A message sent to a window of another
// thread waits until that thread serves it, which it does inside GetMessageW, PeekMessageW,
// MsgWaitForMultipleObjects (QS_SENDMESSAGE) and while it is itself blocked in SendMessageW; so
// two threads sending to each other both complete. Plain waits (Sync.h) serve nothing.

#include "Platform/Export.h"
#include "Platform/Types.h"

// On Windows all of this is the system's own (<windows.h>).
#ifndef _WIN32
struct MSG {
  HWND hwnd;      // null for a thread message
  UINT message;
  WPARAM wParam;
  LPARAM lParam;
  DWORD time;     // milliseconds of a monotonic clock when posted
};
typedef MSG* LPMSG;

#define PM_NOREMOVE 0x0000u
#define PM_REMOVE 0x0001u
#define PM_NOYIELD 0x0002u

#define QS_POSTMESSAGE 0x0008u
#define QS_TIMER 0x0010u
#define QS_SENDMESSAGE 0x0040u
#define QS_ALLPOSTMESSAGE 0x0100u
#define QS_ALLEVENTS 0x04BFu
#define QS_ALLINPUT 0x04FFu

#define PM_QS_POSTMESSAGE ((QS_POSTMESSAGE | QS_TIMER | QS_ALLPOSTMESSAGE) << 16)
#define PM_QS_SENDMESSAGE (QS_SENDMESSAGE << 16)

// Same string, same id (0xC000..0xFFFF) in every module of the process; strings are compared
// exactly. Null or empty gives 0 (ERROR_INVALID_PARAMETER). Thread-safe.
PLATFORM_API UINT RegisterWindowMessageW(LPCWSTR name);

// The calling thread's id (creates its queue). Any thread.
PLATFORM_API DWORD GetCurrentThreadId();
PLATFORM_API DWORD GetCurrentProcessId();

// FALSE (ERROR_INVALID_THREAD_ID) when the thread is unknown, has no queue or has ended. Any thread.
PLATFORM_API BOOL PostThreadMessageW(DWORD threadId, UINT message, WPARAM wParam, LPARAM lParam);
// Queues to the window's owner thread; FALSE (ERROR_INVALID_WINDOW_HANDLE) for a destroyed
// window or an ended owner. Any thread.
PLATFORM_API BOOL PostMessageW(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
// On the owner thread: calls the window procedure. From another thread: blocks until the owner
// has handled it, serving sends to the caller meanwhile; 0 at once for an invalid window or an
// owner that has ended (also when it ends while the send waits). Any thread.
PLATFORM_API LRESULT SendMessageW(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// Serves pending sends, then waits for a posted message that fits the filter (window null: any;
// (HWND)-1: thread messages only; min = max = 0: any id). FALSE for WM_QUIT, TRUE otherwise.
// Calling thread only (its own queue).
PLATFORM_API BOOL GetMessageW(LPMSG msg, HWND window, UINT filterMin, UINT filterMax);
// Serves pending sends, then looks for a posted message without blocking; PM_REMOVE takes it out.
// With PM_QS_SENDMESSAGE and without PM_QS_POSTMESSAGE it only serves sends and returns FALSE.
// Calling thread only.
PLATFORM_API BOOL PeekMessageW(LPMSG msg, HWND window, UINT filterMin, UINT filterMax, UINT removeFlags);
// Calls the target window's procedure (window messages only; thread messages go through the
// thread's message map in CWinThread). Owner thread of msg->hwnd only.
PLATFORM_API LRESULT DispatchMessageW(const MSG* msg);
PLATFORM_API BOOL TranslateMessage(const MSG* msg);  // no keyboard input here: does nothing, FALSE
// Posts WM_QUIT with exitCode to the calling thread's queue.
PLATFORM_API void PostQuitMessage(int exitCode);

// Waits like WaitForMultipleObjects, and also ends with WAIT_OBJECT_0 + count when input of
// wakeMask is there: with QS_SENDMESSAGE (or QS_ALLINPUT) pending sent messages are served and
// reported, with QS_POSTMESSAGE (or QS_ALLPOSTMESSAGE, QS_ALLINPUT) a non-empty posted queue is
// reported. Calling thread only.
PLATFORM_API DWORD MsgWaitForMultipleObjects(DWORD count, const HANDLE* objects, BOOL waitAll, DWORD milliseconds,
                                             DWORD wakeMask);

// ---- Timers ----
//
// A timer belongs to the thread that sets it and is served by that thread's queue: once it is due
// and no posted message fits the filter, GetMessageW and PeekMessageW give a WM_TIMER for it
// (hwnd the timer's window or null, wParam its id, lParam its TIMERPROC or 0), one at a time, never
// a backlog; the next is due one interval after it was taken. MsgWaitForMultipleObjects with
// QS_TIMER (in QS_ALLINPUT) ends when one is due. DispatchMessageW of a WM_TIMER that carries a
// TIMERPROC calls the procedure (hwnd, WM_TIMER, id, time) instead of a window; CWinThread passes
// thread timers that its message map does not handle to DispatchMessageW. After KillTimer no
// WM_TIMER of that timer is given. A window's timers end with the window, a thread's with its queue.

#define WM_TIMER 0x0113u
#define USER_TIMER_MINIMUM 0x0000000Au
#define USER_TIMER_MAXIMUM 0x7FFFFFFFu

typedef void (*TIMERPROC)(HWND window, UINT message, UINT_PTR id, DWORD time);

// window not null: the timer (window, id) of a window that the calling thread owns; setting it
// again replaces it. Returns id, or 1 for id 0; 0 with ERROR_INVALID_WINDOW_HANDLE for what is not
// a window, ERROR_ACCESS_DENIED for another thread's window.
// window null: a thread timer of the calling thread; id names one of its thread timers to
// replace, otherwise a new one is made. Returns the timer's id, unique in the process.
// milliseconds is kept within USER_TIMER_MINIMUM..USER_TIMER_MAXIMUM. Calling thread only.
PLATFORM_API UINT_PTR SetTimer(HWND window, UINT_PTR id, UINT milliseconds, TIMERPROC proc);
// Ends the calling thread's timer (window, id), null window for a thread timer. FALSE
// (ERROR_INVALID_PARAMETER) when the calling thread has no such timer. Calling thread only.
PLATFORM_API BOOL KillTimer(HWND window, UINT_PTR id);
#endif  // _WIN32
