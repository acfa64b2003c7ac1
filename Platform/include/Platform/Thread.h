#pragma once
// Threads with message queues. A CWinThread is either a user-interface thread (InitInstance,
// then the message loop of Run, then ExitInstance) or a worker that runs one function.
//
// Life of a thread created by CreateThread:
//   1. CreateThread gives the object its handle (m_hThread) and id (m_nThreadID) and creates its
//      queue, then starts the thread; posts made after it returns are never lost.
//   2. On the new thread: InitInstance; if it answers FALSE, ExitInstance runs and the thread ends,
//      otherwise Run runs the message loop until WM_QUIT and returns ExitInstance's result.
//      A worker runs its function instead; the function's result is the exit code.
//   3. With m_bAutoDelete the object deletes itself (closing m_hThread).
//   4. The queue ends (posts fail from then on, waiting sends return), then the thread's handle
//      becomes signalled with the exit code. A handle duplicated before stays valid for waits
//      and GetExitCodeThread after the object is gone.
// Threads are never joined: the platform detaches them and signals their handle as the very
// last step, after all code of the thread object has run.

#include "Platform/Export.h"
#include "Platform/MessageMap.h"
#include "Platform/Messages.h"
#include "Platform/Sync.h"

class CWnd;

typedef UINT (*AFX_THREADPROC)(LPVOID);

#ifndef _WIN32
#define CREATE_SUSPENDED 0x00000004u
#define STILL_ACTIVE 259u

#define THREAD_PRIORITY_LOWEST (-2)
#define THREAD_PRIORITY_BELOW_NORMAL (-1)
#define THREAD_PRIORITY_NORMAL 0
#define THREAD_PRIORITY_ABOVE_NORMAL 1
#define THREAD_PRIORITY_HIGHEST 2
#endif  // _WIN32

class PLATFORM_API CWinThread : public CCmdTarget {
  DECLARE_DYNAMIC(CWinThread)
public:
  CWinThread();
  // A worker thread that runs pfnThreadProc(pParam).
  CWinThread(AFX_THREADPROC pfnThreadProc, LPVOID pParam);
  virtual ~CWinThread();

  // Starts the thread (suspended with CREATE_SUSPENDED until ResumeThread). The stack size 0
  // means the default; security is not modelled. FALSE if the thread cannot be created or the
  // object already has one. Any thread, once per object.
  BOOL CreateThread(DWORD dwCreateFlags = 0, UINT nStackSize = 0, void* lpSecurityAttrs = nullptr);
  // Lets a thread created suspended run; returns the previous suspend count (1, then 0), or
  // 0xFFFFFFFF without a thread. Any thread.
  DWORD ResumeThread();
  // Priorities are recorded only: all threads run at the same priority here. Any thread.
  BOOL SetThreadPriority(int nPriority);
  int GetThreadPriority() const;

  // Posts to this thread's queue. Any thread.
  BOOL PostThreadMessage(UINT message, WPARAM wParam, LPARAM lParam);

  operator HANDLE() const { return m_hThread; }

  // The thread's main window (m_pMainWnd). Any thread; the window belongs to its own thread.
  virtual CWnd* GetMainWnd();

  // Overridables, all called on the thread itself.
  virtual BOOL InitInstance();            // default: TRUE for a user-interface thread
  virtual int Run();                      // message loop; returns ExitInstance()
  virtual BOOL PreTranslateMessage(MSG* pMsg);  // TRUE: handled, do not dispatch; default FALSE
  virtual BOOL PumpMessage();             // one GetMessageW and dispatch; FALSE on WM_QUIT
  virtual int ExitInstance();             // default: the WM_QUIT exit code (0 without one)
  virtual void Delete();                  // deletes the object if m_bAutoDelete

  // Routes a thread message (hwnd null) through the message map. Calling thread only.
  BOOL DispatchThreadMessage(MSG* pMsg);

  HANDLE m_hThread;
  DWORD m_nThreadID;
  BOOL m_bAutoDelete;     // TRUE: the object deletes itself when its thread ends
  CWnd* m_pMainWnd;
  AFX_THREADPROC m_pfnThreadProc;
  LPVOID m_pThreadParams;

protected:
  MSG m_msgCur;           // the message being dispatched by the loop
  int m_nPriority;

  DECLARE_MESSAGE_MAP()
};

// Creates and starts a worker thread running pfnThreadProc(pParam); with CREATE_SUSPENDED it
// waits for ResumeThread. The object deletes itself when the thread ends. Null on failure.
// Any thread.
PLATFORM_API CWinThread* AfxBeginThread(AFX_THREADPROC pfnThreadProc, LPVOID pParam,
                                        int nPriority = THREAD_PRIORITY_NORMAL, UINT nStackSize = 0,
                                        DWORD dwCreateFlags = 0, void* lpSecurityAttrs = nullptr);
// Creates an object of a dynamically creatable CWinThread class and starts it as a user-interface
// thread. Null (and ERROR_INVALID_PARAMETER) if the class cannot make a CWinThread. Any thread.
PLATFORM_API CWinThread* AfxBeginThread(const CRuntimeClass* pThreadClass, int nPriority = THREAD_PRIORITY_NORMAL,
                                        UINT nStackSize = 0, DWORD dwCreateFlags = 0, void* lpSecurityAttrs = nullptr);

// The calling thread's CWinThread: the object of a platform thread, the application object on
// the thread that constructed it, null on other threads.
PLATFORM_API CWinThread* AfxGetThread();

#ifndef _WIN32
// STILL_ACTIVE while the thread runs, then its exit code. Any thread.
PLATFORM_API BOOL GetExitCodeThread(HANDLE thread, DWORD* exitCode);
// As CWinThread::ResumeThread, for a thread handle.
PLATFORM_API DWORD ResumeThread(HANDLE thread);
#endif  // _WIN32
