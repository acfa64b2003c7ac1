#pragma once
// The application object: a CWinThread bound to the thread that constructs it (the host's main
// thread). There is at most one at a time.

#include "Platform/Export.h"
#include "Platform/Thread.h"

class PLATFORM_API CWinApp : public CWinThread {
  DECLARE_DYNAMIC(CWinApp)
public:
  // Binds the object to the calling thread (which gets its queue): m_nThreadID is that thread's
  // id, m_hThread a waitable handle of it, AfxGetThread() on it gives this object. The object
  // never deletes itself.
  explicit CWinApp(LPCWSTR lpszAppName = nullptr);
  ~CWinApp() override;

  // Called on the application's thread: InitInstance (default TRUE), Run (the message loop of
  // CWinThread; it ends when m_pMainWnd is destroyed or on WM_QUIT), ExitInstance.
  BOOL InitInstance() override;
  int Run() override;
  int ExitInstance() override;

  LPCWSTR m_pszAppName;

private:
  wchar_t* m_appName;
};

// The application object, or null. Any thread.
PLATFORM_API CWinApp* AfxGetApp();
// The main window of the calling thread's CWinThread (AfxGetThread()), or null.
PLATFORM_API CWnd* AfxGetMainWnd();
// Runs the application object on the calling thread: InitInstance, then Run, or ExitInstance
// when InitInstance fails. Returns the exit code, -1 without an application object.
PLATFORM_API int AfxWinMain();
