// platformcheck: starts threads, posts and sends between them and prints what happened.
// Exit code 0 when every step behaved as the platform promises.

#include "Platform/App.h"
#include "Platform/Messages.h"
#include "Platform/Sync.h"
#include "Platform/Thread.h"
#include "Platform/Window.h"

#include <cstdio>

namespace {

const UINT UWM_CHECK_PING = RegisterWindowMessageW(L"PlatformCheck.Ping");
const UINT UWM_CHECK_ASK = RegisterWindowMessageW(L"PlatformCheck.Ask");

int gFailures = 0;

void Report(bool ok, const char* what) {
  std::printf("  [%s] %s\n", ok ? " ok " : "FAIL", what);
  if (!ok) ++gFailures;
}

// A window on the main thread that answers sends.
class CAnswerWnd : public CWnd {
public:
  LRESULT OnAsk(WPARAM wParam, LPARAM) { return static_cast<LRESULT>(wParam * 2); }
  DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CAnswerWnd, CWnd)
  ON_REGISTERED_MESSAGE(UWM_CHECK_ASK, OnAsk)
END_MESSAGE_MAP()

// A user-interface thread that counts pings and, on the last one, sends a question to the main
// thread's window and keeps the answer.
class CCheckThread : public CWinThread {
public:
  HWND mhAnswerWnd = nullptr;
  CEvent mDone{FALSE, TRUE};
  int mnPings = 0;
  LRESULT mnAnswer = 0;

protected:
  void OnPing(WPARAM wParam, LPARAM) {
    ++mnPings;
    if (wParam == 3) {
      mnAnswer = ::SendMessageW(mhAnswerWnd, UWM_CHECK_ASK, 21, 0);
      mDone.SetEvent();
    }
  }
  DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CCheckThread, CWinThread)
  ON_REGISTERED_THREAD_MESSAGE(UWM_CHECK_PING, OnPing)
END_MESSAGE_MAP()

UINT Worker(LPVOID param) { return static_cast<UINT>(reinterpret_cast<std::uintptr_t>(param)) + 1; }

}  // namespace

int main() {
  std::printf("platformcheck: threads, queues, posts and sends\n");
  std::printf("  registered messages: ping 0x%04X, ask 0x%04X\n", UWM_CHECK_PING, UWM_CHECK_ASK);
  Report(UWM_CHECK_PING >= 0xC000 && UWM_CHECK_ASK >= 0xC000 && UWM_CHECK_PING != UWM_CHECK_ASK &&
             RegisterWindowMessageW(L"PlatformCheck.Ping") == UWM_CHECK_PING,
         "registered ids are in range, distinct, and stable");

  CAnswerWnd answer;
  answer.Create(nullptr, L"answer", 0, RECT{0, 0, 10, 10}, nullptr, 1);

  auto* thread = new CCheckThread;
  thread->mhAnswerWnd = answer.GetSafeHwnd();
  Report(thread->CreateThread() != FALSE, "user-interface thread created");
  std::printf("  thread id %u, main thread id %u\n", static_cast<unsigned>(thread->m_nThreadID),
              static_cast<unsigned>(GetCurrentThreadId()));
  HANDLE hThread = nullptr;
  DuplicateHandle(GetCurrentProcess(), thread->m_hThread, GetCurrentProcess(), &hThread, 0, FALSE,
                  DUPLICATE_SAME_ACCESS);
  const DWORD id = thread->m_nThreadID;
  bool posted = true;
  for (WPARAM i = 1; i <= 3; ++i) posted = PostThreadMessageW(id, UWM_CHECK_PING, i, 0) && posted;
  Report(posted, "three pings posted right after CreateThread");

  // The thread's send to our window is served while we wait for its event (by the wait itself
  // on POSIX, by the peek after it on Windows, where the wait only reports it).
  DWORD r;
  HANDLE done = thread->mDone;
  while ((r = MsgWaitForMultipleObjects(1, &done, FALSE, 10000, QS_SENDMESSAGE)) == WAIT_OBJECT_0 + 1) {
    MSG msg;
    PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE | PM_QS_SENDMESSAGE);
  }
  Report(r == WAIT_OBJECT_0, "main thread served the thread's send while it waited");
  Report(thread->mnPings == 3 && thread->mnAnswer == 42, "pings handled in order, send answered 21 * 2 = 42");
  std::printf("  pings handled: %d, answer received: %ld\n", thread->mnPings, static_cast<long>(thread->mnAnswer));

  PostThreadMessageW(id, WM_QUIT, 7, 0);
  Report(WaitForSingleObject(hThread, 10000) == WAIT_OBJECT_0, "thread ended on WM_QUIT");
  DWORD code = 0;
  GetExitCodeThread(hThread, &code);
  std::printf("  exit code %u (the thread object deleted itself)\n", static_cast<unsigned>(code));
  Report(code == 7, "exit code is WM_QUIT's wParam");
  Report(!PostThreadMessageW(id, UWM_CHECK_PING, 0, 0), "post to the ended thread fails");
  CloseHandle(hThread);

  CWinThread* worker = AfxBeginThread(Worker, reinterpret_cast<LPVOID>(41), THREAD_PRIORITY_NORMAL, 0,
                                      CREATE_SUSPENDED);
  HANDLE hWorker = nullptr;
  DuplicateHandle(GetCurrentProcess(), worker->m_hThread, GetCurrentProcess(), &hWorker, 0, FALSE,
                  DUPLICATE_SAME_ACCESS);
  worker->ResumeThread();
  WaitForSingleObject(hWorker, 10000);
  GetExitCodeThread(hWorker, &code);
  CloseHandle(hWorker);
  Report(code == 42, "worker thread returned 41 + 1 as its exit code");

  const HWND hAnswer = answer.GetSafeHwnd();
  answer.DestroyWindow();
  Report(!IsWindow(hAnswer), "destroyed window is no longer a window");
  std::printf("platformcheck: %s\n", gFailures == 0 ? "all checks passed" : "FAILURES");
  return gFailures == 0 ? 0 : 1;
}
