// Timers: WM_TIMER through the thread's queue for window and thread timers, TIMERPROC dispatch,
// KillTimer, and timers ending with their window.

#include "Platform/Error.h"
#include "Platform/Messages.h"
#include "Platform/Sync.h"
#include "Platform/Thread.h"
#include "Platform/Window.h"

#include "TestSupport/SystemFacts.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include <vector>

namespace {

const DWORD kLimitMs = 10000;

// Takes the next message of the calling thread's queue, timers included, within a generous limit.
bool NextMessage(MSG* msg, HWND window = nullptr, UINT filterMin = 0, UINT filterMax = 0) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kLimitMs);
  for (;;) {
    if (PeekMessageW(msg, window, filterMin, filterMax, PM_REMOVE)) return true;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    MsgWaitForMultipleObjects(0, nullptr, FALSE, static_cast<DWORD>(left.count()), QS_ALLINPUT);
  }
}

// Takes messages until `count` WM_TIMER of (window, id) arrived; the others are kept in `seen`.
bool TimerMessages(HWND window, UINT_PTR id, int count, std::vector<MSG>& seen) {
  int got = 0;
  MSG msg;
  while (got < count) {
    if (!NextMessage(&msg)) return false;
    seen.push_back(msg);
    if (msg.message == WM_TIMER && msg.hwnd == window && msg.wParam == id) ++got;
  }
  return true;
}

int CountTimer(const std::vector<MSG>& seen, HWND window, UINT_PTR id) {
  int n = 0;
  for (const MSG& msg : seen) n += msg.message == WM_TIMER && msg.hwnd == window && msg.wParam == id;
  return n;
}

// A window that counts the WM_TIMER it receives, by id.
class CTimerWindow : public CWnd {
public:
  std::vector<UINT_PTR> mTimers;

  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
    if (message == WM_TIMER) mTimers.push_back(wParam);
    return CWnd::WindowProc(message, wParam, lParam);
  }

  BOOL Make() {
    const RECT rect = {0, 0, 10, 10};
    return Create(nullptr, L"timer", WS_OVERLAPPED, rect, nullptr, 0);
  }
};

struct ProcCall {
  HWND window;
  UINT message;
  UINT_PTR id;
};
thread_local std::vector<ProcCall> tProcCalls;

void RecordProc(HWND window, UINT message, UINT_PTR id, DWORD) { tProcCalls.push_back({window, message, id}); }

}  // namespace

TEST(Timers, WindowTimerPostsWmTimerToItsWindowWithItsId) {
  CTimerWindow window;
  ASSERT_TRUE(window.Make());
  ASSERT_EQ(SetTimer(window, 7, 10, nullptr), 7u);
  MSG msg;
  ASSERT_TRUE(NextMessage(&msg));
  EXPECT_EQ(msg.message, WM_TIMER);
  EXPECT_EQ(msg.hwnd, window.GetSafeHwnd());
  EXPECT_EQ(msg.wParam, 7u);
  EXPECT_EQ(msg.lParam, 0);
  DispatchMessageW(&msg);
  ASSERT_EQ(window.mTimers.size(), 1u);
  EXPECT_EQ(window.mTimers[0], 7u);

  // It goes on: a timer repeats until it is killed.
  std::vector<MSG> seen;
  ASSERT_TRUE(TimerMessages(window, 7, 3, seen));
  EXPECT_TRUE(KillTimer(window, 7));
  window.DestroyWindow();
}

TEST(Timers, ThreadTimersHaveIdsOfTheirOwnAndReachTheThreadWithNullWindow) {
  const UINT_PTR first = SetTimer(nullptr, 0, 10, nullptr);
  const UINT_PTR second = SetTimer(nullptr, 0, 10, nullptr);
  ASSERT_NE(first, 0u);
  ASSERT_NE(second, 0u);
  EXPECT_NE(first, second);
  // Setting a thread timer again by its id replaces it rather than adding one.
  EXPECT_EQ(SetTimer(nullptr, first, 10, nullptr), first);

  std::vector<MSG> seen;
  ASSERT_TRUE(TimerMessages(nullptr, first, 2, seen));
  ASSERT_TRUE(TimerMessages(nullptr, second, 2, seen));
  for (const MSG& msg : seen) {
    if (msg.message != WM_TIMER) continue;
    EXPECT_EQ(msg.hwnd, nullptr);
    EXPECT_TRUE(msg.wParam == first || msg.wParam == second) << msg.wParam;
  }
  EXPECT_TRUE(KillTimer(nullptr, first));
  EXPECT_TRUE(KillTimer(nullptr, second));
  // Only the setting thread can end them, and only once.
  EXPECT_FALSE(KillTimer(nullptr, first));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
}

TEST(Timers, KillTimerStopsFurtherWmTimer) {
  CTimerWindow window;
  ASSERT_TRUE(window.Make());
  ASSERT_NE(SetTimer(window, 1, 10, nullptr), 0u);
  std::vector<MSG> seen;
  ASSERT_TRUE(TimerMessages(window, 1, 1, seen));
  ASSERT_TRUE(KillTimer(window, 1));

  // A second timer of the same interval is the clock: while it ticks five times, the killed one
  // would have been due as often.
  const UINT_PTR clock = SetTimer(nullptr, 0, 10, nullptr);
  ASSERT_NE(clock, 0u);
  seen.clear();
  ASSERT_TRUE(TimerMessages(nullptr, clock, 5, seen));
  EXPECT_EQ(CountTimer(seen, window, 1), 0);
  EXPECT_TRUE(KillTimer(nullptr, clock));
  EXPECT_FALSE(KillTimer(window, 1));
  EXPECT_FALSE(KillTimer(window, 99));  // never set
}

TEST(Timers, TimersEndWithTheirWindow) {
  CTimerWindow window;
  ASSERT_TRUE(window.Make());
  const HWND handle = window.GetSafeHwnd();
  ASSERT_NE(SetTimer(handle, 3, 10, nullptr), 0u);
  std::vector<MSG> seen;
  ASSERT_TRUE(TimerMessages(handle, 3, 1, seen));
  window.DestroyWindow();

  const UINT_PTR clock = SetTimer(nullptr, 0, 10, nullptr);
  seen.clear();
  ASSERT_TRUE(TimerMessages(nullptr, clock, 5, seen));
  EXPECT_EQ(CountTimer(seen, handle, 3), 0);
  EXPECT_FALSE(KillTimer(handle, 3));
  EXPECT_TRUE(KillTimer(nullptr, clock));
}

TEST(Timers, AWindowDestroyedByItsObjectOnAnotherThreadTakesItsTimersWithIt) {
  auto* window = new CTimerWindow;
  ASSERT_TRUE(window->Make());
  const HWND handle = window->GetSafeHwnd();
  ASSERT_NE(SetTimer(handle, 4, 10, nullptr), 0u);
  std::thread([window] { delete window; }).join();
  // The handle stops being a window: at once on POSIX, on Windows when the owner serves the
  // request that the other thread left in its queue.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kLimitMs);
  while (IsWindow(handle) && std::chrono::steady_clock::now() < deadline) {
    MSG msg;
    if (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      DispatchMessageW(&msg);
    } else {
      MsgWaitForMultipleObjects(0, nullptr, FALSE, 100, QS_ALLINPUT);
    }
  }
  ASSERT_FALSE(IsWindow(handle));

  const UINT_PTR clock = SetTimer(nullptr, 0, 10, nullptr);
  std::vector<MSG> seen;
  ASSERT_TRUE(TimerMessages(nullptr, clock, 5, seen));
  EXPECT_EQ(CountTimer(seen, handle, 4), 0);
  EXPECT_TRUE(KillTimer(nullptr, clock));
}

TEST(Timers, SetTimerRefusesWhatIsNotAWindowOfTheCallingThread) {
  CTimerWindow window;
  ASSERT_TRUE(window.Make());
  const HWND handle = window.GetSafeHwnd();
  UINT_PTR fromOther = 1;
  DWORD otherError = 0;
  BOOL killedFromOther = TRUE;
  ASSERT_NE(SetTimer(handle, 5, 10, nullptr), 0u);
  // Windows leaves the rule to the caller within a process; the POSIX platform checks it.
  if (TestSupport::TimersRefuseWindowsOfOtherThreads()) {
    std::thread([&] {
      fromOther = SetTimer(handle, 6, 10, nullptr);
      otherError = GetLastError();
      killedFromOther = KillTimer(handle, 5);
    }).join();
    EXPECT_EQ(fromOther, 0u);
    EXPECT_EQ(otherError, ERROR_ACCESS_DENIED);
    EXPECT_FALSE(killedFromOther);
  }
  EXPECT_TRUE(KillTimer(handle, 5));  // still there for its own thread

  window.DestroyWindow();
  EXPECT_EQ(SetTimer(handle, 1, 10, nullptr), 0u);
  const DWORD destroyedError = GetLastError();
  EXPECT_EQ(SetTimer(reinterpret_cast<HWND>(0x7777), 1, 10, nullptr), 0u);
  const DWORD unknownError = GetLastError();
  if (TestSupport::RunningUnderWine())
    GTEST_SKIP() << "Wine's SetTimer gives ERROR_INVALID_HANDLE for what is no window "
                    "(Windows: ERROR_INVALID_WINDOW_HANDLE)";
  EXPECT_EQ(destroyedError, ERROR_INVALID_WINDOW_HANDLE);
  EXPECT_EQ(unknownError, ERROR_INVALID_WINDOW_HANDLE);
}

TEST(Timers, DispatchCallsTheTimerProcOnlyForATimerThatNamesIt) {
  tProcCalls.clear();
  const UINT_PTR id = SetTimer(nullptr, 0, 10, RecordProc);
  ASSERT_NE(id, 0u);
  MSG msg;
  ASSERT_TRUE(NextMessage(&msg, nullptr, WM_TIMER, WM_TIMER));
  EXPECT_EQ(msg.wParam, id);
  const LPARAM named = msg.lParam;
  DispatchMessageW(&msg);
  ASSERT_EQ(tProcCalls.size(), 1u);
  EXPECT_EQ(tProcCalls[0].window, nullptr);
  EXPECT_EQ(tProcCalls[0].message, WM_TIMER);
  EXPECT_EQ(tProcCalls[0].id, id);
  ASSERT_TRUE(KillTimer(nullptr, id));
  if (TestSupport::RunningUnderWine())
    GTEST_SKIP() << "Wine names the procedure in WM_TIMER by a handle of its own, and calls the procedure that a "
                    "posted WM_TIMER claims (Windows: the procedure's address; only a timer's procedure is called)";
  EXPECT_EQ(named, reinterpret_cast<LPARAM>(&RecordProc));

  // A posted WM_TIMER that claims a procedure is not a timer: nothing is called.
  ASSERT_TRUE(PostThreadMessageW(GetCurrentThreadId(), WM_TIMER, id, reinterpret_cast<LPARAM>(&RecordProc)));
  ASSERT_TRUE(NextMessage(&msg));
  DispatchMessageW(&msg);
  EXPECT_EQ(tProcCalls.size(), 1u);
}

TEST(Timers, PostedMessagesComeFirstAndADueTimerGivesOneMessageNotABacklog) {
  const UINT_PTR id = SetTimer(nullptr, 0, 200, nullptr);
  // Wait until it is due without taking anything.
  ASSERT_EQ(MsgWaitForMultipleObjects(0, nullptr, FALSE, kLimitMs, QS_TIMER), WAIT_OBJECT_0);
  // A due timer is not posted input.
  EXPECT_EQ(MsgWaitForMultipleObjects(0, nullptr, FALSE, 0, QS_POSTMESSAGE), static_cast<DWORD>(WAIT_TIMEOUT));
  ASSERT_TRUE(PostThreadMessageW(GetCurrentThreadId(), WM_APP + 1, 0, 0));
  MSG msg;
  ASSERT_TRUE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(msg.message, WM_APP + 1);
  ASSERT_TRUE(PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE));
  EXPECT_EQ(msg.message, WM_TIMER);
  ASSERT_TRUE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(msg.message, WM_TIMER);
  EXPECT_EQ(msg.wParam, id);
  // Taken, it is due again one interval later: nothing now.
  EXPECT_FALSE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));
  EXPECT_TRUE(KillTimer(nullptr, id));
}

TEST(Timers, FiltersSelectTimersByWindowAndMessage) {
  CTimerWindow window;
  ASSERT_TRUE(window.Make());
  ASSERT_NE(SetTimer(window, 2, 10, nullptr), 0u);
  const UINT_PTR thread = SetTimer(nullptr, 0, 10, nullptr);
  struct Case {
    HWND filter;
    UINT min, max;
    HWND expected;
    UINT_PTR id;
  } cases[] = {
      {window.GetSafeHwnd(), 0, 0, window.GetSafeHwnd(), 2},
      {reinterpret_cast<HWND>(-1), 0, 0, nullptr, thread},  // thread messages only
      {window.GetSafeHwnd(), WM_TIMER, WM_TIMER, window.GetSafeHwnd(), 2},
  };
  for (const Case& c : cases) {
    MSG msg;
    // Windows gives only posted thread messages to the thread-only filter, never a timer's.
    if (c.filter == reinterpret_cast<HWND>(-1) && !TestSupport::ThreadOnlyFilterGivesThreadTimers()) {
      ASSERT_TRUE(PostThreadMessageW(GetCurrentThreadId(), WM_APP + 2, 0, 0));
      ASSERT_TRUE(NextMessage(&msg, c.filter, c.min, c.max));
      EXPECT_EQ(msg.message, WM_APP + 2);
      EXPECT_EQ(msg.hwnd, nullptr);
      continue;
    }
    ASSERT_TRUE(NextMessage(&msg, c.filter, c.min, c.max));
    EXPECT_EQ(msg.message, WM_TIMER);
    EXPECT_EQ(msg.hwnd, c.expected);
    EXPECT_EQ(msg.wParam, c.id);
  }
  // A range without WM_TIMER never gives one; with nothing posted there is nothing.
  MSG msg;
  ASSERT_EQ(MsgWaitForMultipleObjects(0, nullptr, FALSE, kLimitMs, QS_TIMER), WAIT_OBJECT_0);
  EXPECT_FALSE(PeekMessageW(&msg, nullptr, WM_APP, WM_APP + 10, PM_REMOVE));
  EXPECT_TRUE(KillTimer(nullptr, thread));
  window.DestroyWindow();
}

namespace {

// Threads that end themselves after three ticks of a timer of their own: one serves it in its
// message map, the other through a TIMERPROC, which its loop reaches through DispatchMessageW.
class CMapTickThread : public CWinThread {
public:
  CMapTickThread() { m_bAutoDelete = FALSE; }
  int mTicks = 0;  // read after the thread has ended

  BOOL InitInstance() override {
    mTimer = SetTimer(nullptr, 0, 10, nullptr);
    return mTimer != 0;
  }

protected:
  void OnTimer(WPARAM id, LPARAM) {
    if (id == mTimer && ++mTicks == 3) {
      KillTimer(nullptr, mTimer);
      PostQuitMessage(0);
    }
  }
  UINT_PTR mTimer = 0;
  DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CMapTickThread, CWinThread)
  ON_THREAD_MESSAGE(WM_TIMER, OnTimer)
END_MESSAGE_MAP()

class CProcTickThread : public CWinThread {
public:
  CProcTickThread() { m_bAutoDelete = FALSE; }
  int mTicks = 0;  // read after the thread has ended

  BOOL InitInstance() override {
    tSelf = this;
    return SetTimer(nullptr, 0, 10, OnProc) != 0;
  }

private:
  static void OnProc(HWND, UINT, UINT_PTR id, DWORD) {
    if (++tSelf->mTicks == 3) {
      KillTimer(nullptr, id);
      PostQuitMessage(0);
    }
  }
  static thread_local CProcTickThread* tSelf;
};
thread_local CProcTickThread* CProcTickThread::tSelf = nullptr;

}  // namespace

TEST(Timers, AThreadServesItsTimersInItsMessageMapOrThroughTheirProcedure) {
  CMapTickThread mapThread;
  CProcTickThread procThread;
  ASSERT_TRUE(mapThread.CreateThread());
  ASSERT_TRUE(procThread.CreateThread());
  ASSERT_EQ(WaitForSingleObject(mapThread.m_hThread, kLimitMs), WAIT_OBJECT_0);
  ASSERT_EQ(WaitForSingleObject(procThread.m_hThread, kLimitMs), WAIT_OBJECT_0);
  EXPECT_EQ(mapThread.mTicks, 3);
  EXPECT_EQ(procThread.mTicks, 3);
}
