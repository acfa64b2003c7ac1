// CWinThread, AfxBeginThread and the application object on POSIX threads.

#include "Platform/Thread.h"

#include "posix/Kernel.h"
#include "posix/ThreadQueue.h"

#include "Platform/App.h"
#include "Platform/Error.h"
#include "Platform/Window.h"

#include <atomic>
#include <cstring>
#include <cwchar>
#include <pthread.h>

using namespace Platform::Detail;

namespace {

struct StartInfo {
  CWinThread* thread;
  std::shared_ptr<ThreadState> state;
};

void* ThreadMain(void* arg) {
  std::unique_ptr<StartInfo> info(static_cast<StartInfo*>(arg));
  std::shared_ptr<ThreadState> state = std::move(info->state);
  std::shared_ptr<ThreadObject> object = state->threadObject;
  CWinThread* thread = info->thread;
  info.reset();

  AdoptThreadState(state);
  CurrentThreadObject() = thread;
  {
    std::unique_lock<std::mutex> lock(object->mutex);
    object->resumed.wait(lock, [&] { return object->suspendCount == 0; });
  }

  DWORD code;
  if (thread->m_pfnThreadProc != nullptr) {
    code = thread->m_pfnThreadProc(thread->m_pThreadParams);
  } else if (!thread->InitInstance()) {
    code = static_cast<DWORD>(thread->ExitInstance());
  } else {
    code = static_cast<DWORD>(thread->Run());
  }
  thread->Delete();

  // The handle is signalled last, so a waiter that wakes finds the object gone, the queue ended
  // and the thread's mutexes released.
  CurrentThreadObject() = nullptr;
  EndThreadState();
  AbandonOwnedMutexes();
  object->SignalEnd(code);
  return nullptr;
}

std::shared_ptr<ThreadObject> ThreadOf(HANDLE handle) {
  std::shared_ptr<KernelObject> object = LookupHandle(handle);
  if (!object || object->kind != KernelObject::ThreadKind) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  return std::static_pointer_cast<ThreadObject>(object);
}

std::atomic<CWinApp*> gApp{nullptr};

}  // namespace

IMPLEMENT_DYNAMIC(CWinThread, CCmdTarget)

BEGIN_MESSAGE_MAP(CWinThread, CCmdTarget)
END_MESSAGE_MAP()

CWinThread::CWinThread() : CWinThread(nullptr, nullptr) {}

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
  if (CurrentThreadObject() == this) CurrentThreadObject() = nullptr;
}

BOOL CWinThread::CreateThread(DWORD dwCreateFlags, UINT nStackSize, void*) {
  if (m_hThread != nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  std::shared_ptr<ThreadState> state = NewThreadState();
  if (dwCreateFlags & CREATE_SUSPENDED) state->threadObject->suspendCount = 1;
  // Both are set before the thread starts, so the thread and the creator see the same values.
  m_nThreadID = state->id;
  m_hThread = NewHandle(state->threadObject);

  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
  if (nStackSize != 0) pthread_attr_setstacksize(&attr, nStackSize < 65536 ? 65536 : nStackSize);
  auto* info = new StartInfo{this, state};
  pthread_t id;
  const int rc = pthread_create(&id, &attr, ThreadMain, info);
  pthread_attr_destroy(&attr);
  if (rc != 0) {
    delete info;
    DiscardThreadState(state);
    CloseHandle(m_hThread);
    m_hThread = nullptr;
    m_nThreadID = 0;
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return FALSE;
  }
  return TRUE;
}

DWORD CWinThread::ResumeThread() { return ::ResumeThread(m_hThread); }

BOOL CWinThread::SetThreadPriority(int nPriority) {
  if (m_hThread == nullptr) return FALSE;
  m_nPriority = nPriority;
  return TRUE;
}

int CWinThread::GetThreadPriority() const { return m_nPriority; }

BOOL CWinThread::PostThreadMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  return PostThreadMessageW(m_nThreadID, message, wParam, lParam);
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
  if (!GetMessageW(&m_msgCur, nullptr, 0, 0)) return FALSE;
  if (!PreTranslateMessage(&m_msgCur)) {
    if (m_msgCur.hwnd == nullptr) {
      DispatchThreadMessage(&m_msgCur);
    } else {
      TranslateMessage(&m_msgCur);
      DispatchMessageW(&m_msgCur);
    }
  }
  return TRUE;
}

int CWinThread::ExitInstance() {
  return m_msgCur.message == WM_QUIT ? static_cast<int>(m_msgCur.wParam) : 0;
}

void CWinThread::Delete() {
  if (m_bAutoDelete) delete this;
}

BOOL CWinThread::DispatchThreadMessage(MSG* pMsg) {
  const AFX_MSGMAP_ENTRY* entry = AfxFindMessageEntry(GetMessageMap(), pMsg->message, AfxSig_vwl);
  if (entry == nullptr) return FALSE;
  (static_cast<CCmdTarget*>(this)->*entry->pfnVwl)(pMsg->wParam, pMsg->lParam);
  return TRUE;
}

CWinThread* AfxBeginThread(AFX_THREADPROC pfnThreadProc, LPVOID pParam, int nPriority, UINT nStackSize,
                           DWORD dwCreateFlags, void* lpSecurityAttrs) {
  if (pfnThreadProc == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  auto* thread = new CWinThread(pfnThreadProc, pParam);
  if (!thread->CreateThread(dwCreateFlags | CREATE_SUSPENDED, nStackSize, lpSecurityAttrs)) {
    delete thread;
    return nullptr;
  }
  thread->SetThreadPriority(nPriority);
  if (!(dwCreateFlags & CREATE_SUSPENDED)) thread->ResumeThread();
  return thread;
}

CWinThread* AfxBeginThread(const CRuntimeClass* pThreadClass, int nPriority, UINT nStackSize,
                           DWORD dwCreateFlags, void* lpSecurityAttrs) {
  if (pThreadClass == nullptr || !pThreadClass->IsDerivedFrom(RUNTIME_CLASS(CWinThread))) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  CObject* object = pThreadClass->CreateObject();
  if (object == nullptr) return nullptr;
  auto* thread = static_cast<CWinThread*>(object);
  if (!thread->CreateThread(dwCreateFlags | CREATE_SUSPENDED, nStackSize, lpSecurityAttrs)) {
    delete thread;
    return nullptr;
  }
  thread->SetThreadPriority(nPriority);
  if (!(dwCreateFlags & CREATE_SUSPENDED)) thread->ResumeThread();
  return thread;
}

CWinThread* AfxGetThread() { return CurrentThreadObject(); }

BOOL GetExitCodeThread(HANDLE thread, DWORD* exitCode) {
  std::shared_ptr<ThreadObject> object = ThreadOf(thread);
  if (!object || exitCode == nullptr) {
    if (object) SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  std::lock_guard<std::mutex> lock(object->mutex);
  *exitCode = object->ended ? object->exitCode : STILL_ACTIVE;
  return TRUE;
}

DWORD ResumeThread(HANDLE thread) {
  std::shared_ptr<ThreadObject> object = ThreadOf(thread);
  if (!object) return 0xFFFFFFFFu;
  std::lock_guard<std::mutex> lock(object->mutex);
  const DWORD previous = object->suspendCount;
  if (object->suspendCount > 0 && --object->suspendCount == 0) object->resumed.notify_all();
  return previous;
}

IMPLEMENT_DYNAMIC(CWinApp, CWinThread)

CWinApp::CWinApp(LPCWSTR lpszAppName) : m_pszAppName(nullptr), m_appName(nullptr) {
  if (lpszAppName != nullptr) {
    const std::size_t n = std::wcslen(lpszAppName) + 1;
    m_appName = new wchar_t[n];
    std::wmemcpy(m_appName, lpszAppName, n);
    m_pszAppName = m_appName;
  }
  m_bAutoDelete = FALSE;
  ThreadState& state = CurrentState();
  m_nThreadID = state.id;
  m_hThread = NewHandle(state.threadObject);
  CurrentThreadObject() = this;
  gApp.store(this);
}

CWinApp::~CWinApp() {
  CWinApp* self = this;
  gApp.compare_exchange_strong(self, nullptr);
  delete[] m_appName;
}

BOOL CWinApp::InitInstance() { return TRUE; }
int CWinApp::Run() { return CWinThread::Run(); }
int CWinApp::ExitInstance() { return CWinThread::ExitInstance(); }

CWinApp* AfxGetApp() { return gApp.load(); }

CWnd* AfxGetMainWnd() {
  CWinThread* thread = AfxGetThread();
  return thread ? thread->GetMainWnd() : nullptr;
}

int AfxWinMain() {
  CWinApp* app = AfxGetApp();
  if (app == nullptr) return -1;
  if (!app->InitInstance()) return app->ExitInstance();
  return app->Run();
}
