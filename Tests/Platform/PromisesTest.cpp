// The promises of the messaging core that both backends keep, one row each: what the framework
// builds on, whatever system is underneath.

#include "Platform/Messages.h"
#include "Platform/Sync.h"
#include "Platform/Thread.h"
#include "Platform/Window.h"


#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

namespace {

// Checks the rules for posted and sent messages, one function per rule, each returning an
// AssertionResult that the parameterised test at the end evaluates. Posts go to CRecorder threads,
// which log them; sends go to CRelayWnd windows, which answer or pass the message on.
// CWindowThread gives such a window a thread and message loop of its own. Data written by another
// thread is read only after that thread has ended or signalled an event.
const UINT UWM_PROMISE_RECORD = RegisterWindowMessageW(L"PlatformTest.Promise.Record");
const UINT UWM_PROMISE_RELAY = RegisterWindowMessageW(L"PlatformTest.Promise.Relay");
const RECT kRect{0, 0, 10, 10};

// Records the wParam of every UWM_PROMISE_RECORD in arrival order.
class CRecorder : public CWinThread {
public:
  // The recorders live on the stack and are read after their threads end, so the thread must not
  // delete its object.
  CRecorder() { m_bAutoDelete = FALSE; }
  std::vector<WPARAM> mSeen;  // read after the thread has ended

protected:
  void OnRecord(WPARAM wParam, LPARAM) { mSeen.push_back(wParam); }
  DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CRecorder, CWinThread)
  ON_REGISTERED_THREAD_MESSAGE(UWM_PROMISE_RECORD, OnRecord)
END_MESSAGE_MAP()

// UWM_PROMISE_RELAY(n, other window): 1 for n == 0, else one more than the same message with n - 1
// sent back to the other window, whose thread is blocked in its own send meanwhile.
class CRelayWnd : public CWnd {
protected:
  LRESULT OnRelay(WPARAM wParam, LPARAM lParam) {
    if (wParam == 0) return 1;
    // Passing its own window as the new lParam tells the receiver where to send the next step.
    return 1 + ::SendMessageW(reinterpret_cast<HWND>(lParam), UWM_PROMISE_RELAY, wParam - 1,
                              reinterpret_cast<LPARAM>(m_hWnd));
  }
  DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CRelayWnd, CWnd)
  ON_REGISTERED_MESSAGE(UWM_PROMISE_RELAY, OnRelay)
END_MESSAGE_MAP()

// A thread owning one CRelayWnd and running a message loop until WM_QUIT.
class CWindowThread {
public:
  // The thread starts in the body because it uses mReady, which is declared after mThread and
  // would not exist yet in the initialiser list.
  CWindowThread() {
    mThread = std::thread([this] {
      CRelayWnd wnd;
      wnd.Create(nullptr, L"relay", WS_CHILD, kRect, nullptr, 0);
      mhWnd = wnd.GetSafeHwnd();
      mId = GetCurrentThreadId();
      // Set only after the handle and id are stored, since the constructor's caller uses both as
      // soon as the wait returns.
      mReady.SetEvent();
      MSG msg;
      while (GetMessageW(&msg, nullptr, 0, 0)) DispatchMessageW(&msg);
    });
    WaitForSingleObject(mReady, 10000);
  }
  // The loop ends on WM_QUIT, and the join must come before the members go, because the thread
  // works on this object.
  ~CWindowThread() {
    PostThreadMessageW(mId, WM_QUIT, 0, 0);
    mThread.join();
  }
  CWindowThread(const CWindowThread&) = delete;
  CWindowThread& operator=(const CWindowThread&) = delete;

  HWND mhWnd = nullptr;
  DWORD mId = 0;

private:
  std::thread mThread;
  CEvent mReady{FALSE, TRUE};
};

// A worker that deletes itself closes its own handle, so a wait for its end needs a copy. The
// caller closes it; a failed duplication gives null.
HANDLE Duplicate(HANDLE h) {
  HANDLE copy = nullptr;
  DuplicateHandle(GetCurrentProcess(), h, GetCurrentProcess(), &copy, 0, FALSE, DUPLICATE_SAME_ACCESS);
  return copy;
}

// Waits for a thread while serving the sends it makes, as the framework's waits do: on POSIX
// the wait serves them, on Windows the peek after it.
DWORD WaitServingSends(HANDLE thread) {
  for (;;) {
    const DWORD r = MsgWaitForMultipleObjects(1, &thread, FALSE, 10000, QS_SENDMESSAGE);
    // With one handle in the list, WAIT_OBJECT_0 + 1 means a send is pending. Any other result,
    // the thread's end or a timeout, goes to the caller. Each round starts a new 10 second limit.
    if (r != WAIT_OBJECT_0 + 1) return r;
    MSG msg;
    PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE | PM_QS_SENDMESSAGE);
  }
}

::testing::AssertionResult PostsKeepTheirOrderPerReceiver() {
  CRecorder first, second;
  if (!first.CreateThread() || !second.CreateThread()) return ::testing::AssertionFailure() << "no thread";
  constexpr WPARAM kPosts = 300;
  // The receivers get opposite sequences, 0 to 299 and 300 down to 1, so a message delivered to
  // the wrong thread shows as well as a swapped one.
  for (WPARAM i = 0; i < kPosts; ++i) {
    ::PostThreadMessageW(first.m_nThreadID, UWM_PROMISE_RECORD, i, 0);
    ::PostThreadMessageW(second.m_nThreadID, UWM_PROMISE_RECORD, kPosts - i, 0);
  }
  // Posted after the records, so that the threads handle them before they leave their loops.
  first.PostThreadMessage(WM_QUIT, 0, 0);
  second.PostThreadMessage(WM_QUIT, 0, 0);
  HANDLE both[] = {first.m_hThread, second.m_hThread};
  if (WaitForMultipleObjects(2, both, TRUE, 10000) != WAIT_OBJECT_0) return ::testing::AssertionFailure() << "no end";
  for (WPARAM i = 0; i < kPosts; ++i) {
    // The size is compared first, which keeps the index within the vector.
    if (first.mSeen.size() != kPosts || first.mSeen[i] != i)
      return ::testing::AssertionFailure() << "first receiver out of order at " << i;
    if (second.mSeen.size() != kPosts || second.mSeen[i] != kPosts - i)
      return ::testing::AssertionFailure() << "second receiver out of order at " << i;
  }
  return ::testing::AssertionSuccess();
}

::testing::AssertionResult PostToAnEndedThreadFails() {
  // Created suspended so that the id and a copy of the handle can be taken before the worker can
  // run, end and delete itself.
  CWinThread* worker = AfxBeginThread([](LPVOID) -> UINT { return 0; }, nullptr, THREAD_PRIORITY_NORMAL, 0,
                                      CREATE_SUSPENDED);
  if (worker == nullptr) return ::testing::AssertionFailure() << "no thread";
  const DWORD id = worker->m_nThreadID;
  HANDLE h = Duplicate(worker->m_hThread);
  worker->ResumeThread();
  const DWORD waited = WaitForSingleObject(h, 10000);
  CloseHandle(h);
  if (waited != WAIT_OBJECT_0) return ::testing::AssertionFailure() << "no end";
  if (::PostThreadMessageW(id, UWM_PROMISE_RECORD, 0, 0)) return ::testing::AssertionFailure() << "post accepted";
  return ::testing::AssertionSuccess();
}

::testing::AssertionResult SendToAWindowWhoseThreadEndedReturnsZero() {
  // The object outlives its thread, so the window goes with the thread alone.
  auto* wnd = new CRelayWnd;
  HWND hwnd = nullptr;
  std::thread owner([&] {
    wnd->Create(nullptr, L"left behind", WS_CHILD, kRect, nullptr, 0);
    hwnd = wnd->GetSafeHwnd();
  });
  owner.join();
  // A live window would answer 1 to a relay of 0, so a result of 0 shows that the handler did not
  // run.
  const LRESULT result = ::SendMessageW(hwnd, UWM_PROMISE_RELAY, 0, 0);
  // Asked before the delete, which could otherwise be what removed the window.
  const BOOL stillWindow = IsWindow(hwnd);
  delete wnd;
  // The verdicts wait until the object is deleted, so no early return leaks it. The missing window
  // comes first, as the other results mean nothing without one.
  if (hwnd == nullptr) return ::testing::AssertionFailure() << "no window";
  if (result != 0) return ::testing::AssertionFailure() << "send gave " << result;
  if (stillWindow) return ::testing::AssertionFailure() << "still a window";
  return ::testing::AssertionSuccess();
}

::testing::AssertionResult MutualSendsComplete() {
  // Six sends back and forth, each made while the other thread is blocked in its own send.
  CWindowThread a, b;
  // Window a gets 5, b 4, a 3, b 2, a 1 and b 0. The last answers 1 and each of the five before it
  // adds 1, which gives 6.
  const LRESULT result =
      ::SendMessageW(a.mhWnd, UWM_PROMISE_RELAY, 5, reinterpret_cast<LPARAM>(b.mhWnd));
  if (result != 6) return ::testing::AssertionFailure() << "relay gave " << result;
  return ::testing::AssertionSuccess();
}

::testing::AssertionResult WaitsServeSends() {
  CRelayWnd wnd;
  if (!wnd.Create(nullptr, L"waiting", WS_CHILD, kRect, nullptr, 0)) return ::testing::AssertionFailure() << "no window";
  // Static because a lambda that becomes a plain function pointer cannot capture a local.
  static HWND sTarget;
  sTarget = wnd.GetSafeHwnd();
  CWinThread* worker = AfxBeginThread(
      [](LPVOID) -> UINT { return static_cast<UINT>(::SendMessageW(sTarget, UWM_PROMISE_RELAY, 0, 0)); }, nullptr,
      THREAD_PRIORITY_NORMAL, 0, CREATE_SUSPENDED);
  if (worker == nullptr) return ::testing::AssertionFailure() << "no thread";
  HANDLE h = Duplicate(worker->m_hThread);
  worker->ResumeThread();
  // The window belongs to this thread, so the worker's send can finish only if this wait serves
  // it.
  const DWORD waited = WaitServingSends(h);
  DWORD code = 0;
  // The worker returns the send's result as its exit code, so 1 means that the relay handler
  // answered.
  GetExitCodeThread(h, &code);
  CloseHandle(h);
  if (waited != WAIT_OBJECT_0) return ::testing::AssertionFailure() << "wait gave " << waited;
  if (code != 1) return ::testing::AssertionFailure() << "the send gave " << code;
  return ::testing::AssertionSuccess();
}

// The name becomes part of the test's name, so it must be unique and made of letters and digits.
struct Promise {
  const char* name;
  ::testing::AssertionResult (*check)();
};

void PrintTo(const Promise& promise, std::ostream* out) { *out << promise.name; }

class SharedPromises : public ::testing::TestWithParam<Promise> {};

// The check runs inside EXPECT_TRUE, which prints the message of a failed AssertionResult.
TEST_P(SharedPromises, Hold) { EXPECT_TRUE(GetParam().check()); }

INSTANTIATE_TEST_SUITE_P(BothBackends, SharedPromises,
                         ::testing::Values(Promise{"PostOrderPerReceiver", &PostsKeepTheirOrderPerReceiver},
                                           Promise{"PostToEndedThreadFails", &PostToAnEndedThreadFails},
                                           Promise{"SendToWindowOfEndedThreadGivesZero",
                                                   &SendToAWindowWhoseThreadEndedReturnsZero},
                                           Promise{"MutualSendsComplete", &MutualSendsComplete},
                                           Promise{"WaitsServeSends", &WaitsServeSends}),
                         [](const ::testing::TestParamInfo<Promise>& info) { return std::string(info.param.name); });

}  // namespace
