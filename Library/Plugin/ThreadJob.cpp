#include "ThreadJob.h"

#include "ErrorLibrary.h"
#include "ErrorTexts.h"
#include "ManagerLink.h"
#include "PluginCalls.h"
#include "ThreadWait.h"

#include "Platform/Dialog.h"
#include "Platform/String.h"
#include "Platform/Thread.h"

namespace {

// mbAbort and mpThread keep their plain types; these give each access a well-defined order
// between the threads (the compilers we build with provide the builtins).
template <typename T>
T LoadShared(const T& member) {
  return __atomic_load_n(&member, __ATOMIC_ACQUIRE);
}
template <typename T>
void StoreShared(T& member, T value) {
  __atomic_store_n(&member, value, __ATOMIC_RELEASE);
}

// The job whose body runs on this thread: its Shutdown must not wait for its own thread.
thread_local const CThreadJob* tRunningJob = nullptr;

// Warning box for a failed job, on the worker thread. With no plug-in loaded the caption stays
// empty: the framework has no translated name of its own to show instead.
void ShowFailure(int result) {
  MessageBoxW(nullptr, LoadErrorText(TEXT_JOBFAILED, result), LoadedPluginNameOfManager(), MB_OK | MB_ICONWARNING);
}

}  // namespace

CThreadJob::CThreadJob()
    : mbAbort(FALSE),
      mnProgressMessage(0),
      mnResult(ErrorLibrary::SUCCESSFUL),
      mhProgressWnd(nullptr),
      mpThread(nullptr),
      mhThread(nullptr) {}

CThreadJob::~CThreadJob() {
  if (mhThread != nullptr)
    CloseHandle(mhThread);
}

int CThreadJob::Begin(HWND hWnd, UINT message) {
  // Shutdown holds the lock while it waits, so a new run cannot replace the handle it waits on.
  CSingleLock lock(&mLock, TRUE);
  mhProgressWnd = hWnd;
  mnProgressMessage = message;
  StoreShared(mbAbort, BOOL(FALSE));
  mnResult = ErrorLibrary::SUCCESSFUL;
  if (mhThread != nullptr) {
    CloseHandle(mhThread);
    mhThread = nullptr;
  }

  // Suspended until mpThread and the handle are in place: a body that ends at once would
  // otherwise clear mpThread before it is set, leaving it pointing at a deleted object.
  CWinThread* thread = AfxBeginThread(ThreadProc, this, THREAD_PRIORITY_NORMAL, 0, CREATE_SUSPENDED);
  StoreShared(mpThread, thread);
  if (thread == nullptr)
    return 0;
  // Cannot fail for the handle of a thread just created; without it Shutdown would not wait.
  DuplicateHandle(GetCurrentProcess(), thread->m_hThread, GetCurrentProcess(), &mhThread, 0, FALSE,
                  DUPLICATE_SAME_ACCESS);
  thread->ResumeThread();
  return 1;
}

CWinThread* CThreadJob::GetThread() const { return LoadShared(mpThread); }

void CThreadJob::SetAbort(bool abort) { StoreShared(mbAbort, abort ? BOOL(TRUE) : BOOL(FALSE)); }

BOOL CThreadJob::IsAbortRequested() const { return LoadShared(mbAbort); }

void CThreadJob::Shutdown() {
  // From its own body the job can only be asked; waiting, or taking the lock that another
  // Shutdown holds while it waits for this thread, would never end.
  if (tRunningJob == this) {
    StoreShared(mbAbort, BOOL(TRUE));
    return;
  }
  CSingleLock lock(&mLock, TRUE);
  if (GetThread() == nullptr || mhThread == nullptr || WaitForSingleObject(mhThread, 0) != WAIT_TIMEOUT)
    return;
  StoreShared(mbAbort, BOOL(TRUE));
  // Serving sends: a host's presenter may need this thread's windows to show the failure box.
  WaitServingSends(mhThread);
}

void CThreadJob::OnProgress(UINT wParam, LONG lParam) {
  if (mhProgressWnd != nullptr && mnProgressMessage != 0)
    PostMessageW(mhProgressWnd, mnProgressMessage, wParam, lParam);
}

UINT CThreadJob::ThreadProc(LPVOID param) {
  CThreadJob* job = static_cast<CThreadJob*>(param);
  tRunningJob = job;
  // A body that throws has failed.
  int result = ErrorLibrary::NOTSUCCESSFUL;
  CallPlugin([&] { result = job->Execute(); });
  job->mnResult = result;
  if (result != ErrorLibrary::SUCCESSFUL)
    ShowFailure(result);
  const int exitCode = job->mnResult;
  tRunningJob = nullptr;
  // Last touch of the job: from here on its owner may destroy it.
  StoreShared(job->mpThread, static_cast<CWinThread*>(nullptr));
  return static_cast<UINT>(exitCode);
}
