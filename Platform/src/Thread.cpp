// CWinThread, AfxBeginThread and the application object, over StartOsThread and the plain
// thread calls.

#include "Platform/Thread.h"

#include "Os.h"

#include "Platform/App.h"
#include "Platform/Error.h"
#include "Platform/Window.h"

#include <atomic>
#include <cstring>
#include <cwchar>

namespace {

// The CWinThread of the calling thread (trivially destructible, safe at any time).
CWinThread*& CurrentThreadObject() {
  // Starts as null in each thread, so AfxGetThread gives null on a thread where neither ThreadMain
  // nor the CWinApp constructor has stored an object.
  thread_local CWinThread* current = nullptr;
  return current;
}

// The object is stored first so that AfxGetThread works in everything called from here. A thread
// procedure replaces InitInstance and Run altogether. Without one, ExitInstance is called here
// only when InitInstance fails, because Run ends with that call itself.
DWORD ThreadMain(void* param) {
  auto* thread = static_cast<CWinThread*>(param);
  CurrentThreadObject() = thread;
  DWORD code;
  if (thread->m_pfnThreadProc != nullptr) {
    code = thread->m_pfnThreadProc(thread->m_pThreadParams);
  } else if (!thread->InitInstance()) {
    code = static_cast<DWORD>(thread->ExitInstance());
  } else {
    code = static_cast<DWORD>(thread->Run());
  }
  // With m_bAutoDelete set this frees the object, so the exit code is already in a local and
  // thread must not be used below.
  thread->Delete();
  // The object is gone before the thread's handle is signalled (StartOsThread).
  CurrentThreadObject() = nullptr;
  return code;
}

std::atomic<CWinApp*> gApp{nullptr};

}  // namespace

IMPLEMENT_DYNAMIC(CWinThread, CCmdTarget)

BEGIN_MESSAGE_MAP(CWinThread, CCmdTarget)
END_MESSAGE_MAP()

CWinThread::CWinThread() : CWinThread(nullptr, nullptr) {}

// A null m_hThread marks a thread not yet started, which CreateThread relies on. The zeroed
// m_msgCur lets ExitInstance return 0 when no message was ever fetched.
CWinThread::CWinThread(AFX_THREADPROC pfnThreadProc, LPVOID pParam)
    : m_hThread(nullptr),
      m_nThreadID(0),
      m_bAutoDelete(TRUE),
      m_pMainWnd(nullptr),
      m_pfnThreadProc(pfnThreadProc),
      m_pThreadParams(pParam),
      m_msgCur{},
      m_nPriority(THREAD_PRIORITY_NORMAL) {}

CWinThread::~CWinThread() {
  if (m_hThread != nullptr) CloseHandle(m_hThread);
  // The comparison matters when one thread deletes the object of another: the caller's own entry
  // must then stay.
  if (CurrentThreadObject() == this) CurrentThreadObject() = nullptr;
}

BOOL CWinThread::CreateThread(DWORD dwCreateFlags, UINT nStackSize, void*) {
  // An object starts one thread at most; a second call would overwrite the handle that the
  // destructor has to close.
  if (m_hThread != nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // Both are stored before the thread starts, so the thread and the creator see the same values.
  return Platform::Detail::StartOsThread(&ThreadMain, this, nStackSize, (dwCreateFlags & CREATE_SUSPENDED) != 0,
                                         &m_hThread, &m_nThreadID)
             ? TRUE
             : FALSE;
}

DWORD CWinThread::ResumeThread() { return ::ResumeThread(m_hThread); }

BOOL CWinThread::SetThreadPriority(int nPriority) {
  if (m_hThread == nullptr) return FALSE;
  // The value is only recorded for GetThreadPriority; no system call is made here.
  m_nPriority = nPriority;
  return TRUE;
}

int CWinThread::GetThreadPriority() const { return m_nPriority; }

BOOL CWinThread::PostThreadMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  return ::PostThreadMessageW(m_nThreadID, message, wParam, lParam);
}

CWnd* CWinThread::GetMainWnd() { return m_pMainWnd; }

BOOL CWinThread::InitInstance() { return TRUE; }

int CWinThread::Run() {
  while (PumpMessage()) {
  }
  return ExitInstance();
}

BOOL CWinThread::PreTranslateMessage(MSG*) { return FALSE; }

BOOL CWinThread::PumpMessage() {
  // WM_QUIT makes GetMessageW return 0 and stays in m_msgCur, where ExitInstance finds the exit
  // code.
  if (!GetMessageW(&m_msgCur, nullptr, 0, 0)) return FALSE;
  if (!PreTranslateMessage(&m_msgCur)) {
    // Messages without a window go to this thread's own message map first, since no window
    // procedure would receive them.
    if (m_msgCur.hwnd == nullptr) {
      // A thread timer's procedure runs from DispatchMessageW.
      if (!DispatchThreadMessage(&m_msgCur)) DispatchMessageW(&m_msgCur);
    } else {
      TranslateMessage(&m_msgCur);
      DispatchMessageW(&m_msgCur);
    }
  }
  return TRUE;
}

int CWinThread::ExitInstance() {
  // After PostQuitMessage(3) wParam is 3, and so is the result. If the loop never met WM_QUIT, as
  // after a failed InitInstance, the result is 0.
  return m_msgCur.message == WM_QUIT ? static_cast<int>(m_msgCur.wParam) : 0;
}

void CWinThread::Delete() {
  if (m_bAutoDelete) delete this;
}

BOOL CWinThread::DispatchThreadMessage(MSG* pMsg) {
  // The signature asked for must match the member used in the call below: AfxSig_vwl goes with
  // pfnVwl.
  const AFX_MSGMAP_ENTRY* entry = AfxFindMessageEntry(GetMessageMap(), pMsg->message, AfxSig_vwl);
  if (entry == nullptr) return FALSE;
  (static_cast<CCmdTarget*>(this)->*entry->pfnVwl)(pMsg->wParam, pMsg->lParam);
  return TRUE;
}

namespace {

// The tail of both AfxBeginThread forms: the thread starts suspended so that its priority is set
// before it runs; a thread object that could not start is deleted.
CWinThread* StartThreadObject(CWinThread* thread, int priority, UINT stackSize, DWORD createFlags,
                              void* securityAttributes) {
  if (!thread->CreateThread(createFlags | CREATE_SUSPENDED, stackSize, securityAttributes)) {
    // Deleted directly and not through Delete, which would keep an object whose m_bAutoDelete is
    // FALSE; the caller gets only null and could not free it.
    delete thread;
    return nullptr;
  }
  thread->SetThreadPriority(priority);
  // Once resumed, the thread may finish and delete its object at any time, so only the pointer
  // value is used after this. A caller that needs the object later should pass CREATE_SUSPENDED
  // and clear m_bAutoDelete before resuming.
  if (!(createFlags & CREATE_SUSPENDED)) thread->ResumeThread();
  return thread;
}

}  // namespace

CWinThread* AfxBeginThread(AFX_THREADPROC pfnThreadProc, LPVOID pParam, int nPriority, UINT nStackSize,
                           DWORD dwCreateFlags, void* lpSecurityAttrs) {
  if (pfnThreadProc == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  return StartThreadObject(new CWinThread(pfnThreadProc, pParam), nPriority, nStackSize, dwCreateFlags,
                           lpSecurityAttrs);
}

CWinThread* AfxBeginThread(const CRuntimeClass* pThreadClass, int nPriority, UINT nStackSize,
                           DWORD dwCreateFlags, void* lpSecurityAttrs) {
  // The check of the base class is what makes the static_cast to CWinThread below valid.
  if (pThreadClass == nullptr || !pThreadClass->IsDerivedFrom(RUNTIME_CLASS(CWinThread))) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  CObject* object = pThreadClass->CreateObject();
  if (object == nullptr) return nullptr;
  return StartThreadObject(static_cast<CWinThread*>(object), nPriority, nStackSize, dwCreateFlags, lpSecurityAttrs);
}

CWinThread* AfxGetThread() { return CurrentThreadObject(); }

IMPLEMENT_DYNAMIC(CWinApp, CWinThread)

CWinApp::CWinApp(LPCWSTR lpszAppName) : m_pszAppName(nullptr), m_appName(nullptr) {
  if (lpszAppName != nullptr) {
    // The count includes the terminator. The name is copied, so the caller's text need not outlive
    // the constructor.
    const std::size_t n = std::wcslen(lpszAppName) + 1;
    m_appName = new wchar_t[n];
    std::wmemcpy(m_appName, lpszAppName, n);
    m_pszAppName = m_appName;
  }
  // The application object is not freed by Delete; its owner decides how long it lives.
  m_bAutoDelete = FALSE;
  Platform::Detail::EnsureOsMessageQueue();
  m_nThreadID = GetCurrentThreadId();
  // GetCurrentThread returns a pseudo handle that means whichever thread uses it. The duplicate is
  // a real handle to this thread, valid from other threads, and ~CWinThread closes it.
  DuplicateHandle(GetCurrentProcess(), GetCurrentThread(), GetCurrentProcess(), &m_hThread, 0, FALSE,
                  DUPLICATE_SAME_ACCESS);
  // The constructing thread becomes the application's thread, so the object must be created on the
  // thread that will run AfxWinMain.
  CurrentThreadObject() = this;
  gApp.store(this);
}

CWinApp::~CWinApp() {
  CWinApp* self = this;
  // Clears the global only while it still names this object. A failed exchange writes the current
  // value into its first argument, hence the local copy of this.
  gApp.compare_exchange_strong(self, nullptr);
  delete[] m_appName;
}

BOOL CWinApp::InitInstance() { return TRUE; }
int CWinApp::Run() { return CWinThread::Run(); }
int CWinApp::ExitInstance() { return CWinThread::ExitInstance(); }

CWinApp* AfxGetApp() { return gApp.load(); }

CWnd* AfxGetMainWnd() {
  // This is the main window of the calling thread, not of the application: a worker thread gets
  // its own m_pMainWnd, or null.
  CWinThread* thread = AfxGetThread();
  return thread ? thread->GetMainWnd() : nullptr;
}

// Follows the same order as ThreadMain: ExitInstance directly after a failed InitInstance,
// otherwise through Run. Without an application object the result is -1.
int AfxWinMain() {
  CWinApp* app = AfxGetApp();
  if (app == nullptr) return -1;
  if (!app->InitInstance()) return app->ExitInstance();
  return app->Run();
}
