// Windows as message targets: sends within and across threads, destruction, text and icons.

#include "Platform/Error.h"
#include "Platform/Sync.h"
#include "Platform/Thread.h"
#include "Platform/Window.h"

#include "TestSupport/SystemFacts.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <thread>

namespace {

const UINT UWM_TEST_CALL = RegisterWindowMessageW(L"PlatformTest.Window.Call");
const UINT UWM_TEST_SENDBACK = RegisterWindowMessageW(L"PlatformTest.Window.SendBack");

const RECT kRect{0, 0, 10, 10};

// A window whose handler for UWM_TEST_CALL runs a function given in lParam and returns wParam + 1.
class CTargetWnd : public CWnd {
public:
  std::atomic<int> mnCalls{0};
  std::atomic<DWORD> mnHandlerThread{0};

protected:
  LRESULT OnCall(WPARAM wParam, LPARAM lParam) {
    ++mnCalls;
    mnHandlerThread = GetCurrentThreadId();
    if (lParam != 0) (*reinterpret_cast<std::function<void()>*>(lParam))();
    return static_cast<LRESULT>(wParam + 1);
  }
  DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CTargetWnd, CWnd)
  ON_REGISTERED_MESSAGE(UWM_TEST_CALL, OnCall)
END_MESSAGE_MAP()

// A thread that owns one CTargetWnd, runs its message loop and ends on WM_QUIT.
class COwnerThread {
public:
  COwnerThread() {
    mThread = std::thread([this] {
      CTargetWnd wnd;
      wnd.Create(nullptr, L"target", WS_CHILD, kRect, nullptr, 7);
      mWnd = &wnd;
      mhWnd = wnd.GetSafeHwnd();
      mId = GetCurrentThreadId();
      mReady.SetEvent();
      MSG msg;
      while (GetMessageW(&msg, nullptr, 0, 0)) DispatchMessageW(&msg);
      mnCallsAtEnd = wnd.mnCalls;
      if (!mKeepWindow) wnd.DestroyWindow();
      mWnd = nullptr;
    });
    EXPECT_EQ(WaitForSingleObject(mReady, 10000), WAIT_OBJECT_0);
  }
  void Quit() { PostThreadMessageW(mId, WM_QUIT, 0, 0); }
  void Join() {
    if (mThread.joinable()) mThread.join();
  }
  ~COwnerThread() {
    Quit();
    Join();
  }

  std::thread mThread;
  CEvent mReady{FALSE, TRUE};
  CTargetWnd* mWnd = nullptr;
  HWND mhWnd = nullptr;
  DWORD mId = 0;
  int mnCallsAtEnd = 0;
  bool mKeepWindow = false;
};

}  // namespace

TEST(Windows, SendOnOwnerThreadCallsDirectlyAndAcrossThreadsWaitsForOwner) {
  CTargetWnd local;
  ASSERT_TRUE(local.Create(nullptr, L"local", 0, kRect, nullptr, 1));
  EXPECT_EQ(local.SendMessage(UWM_TEST_CALL, 1, 0), 2);
  EXPECT_EQ(local.mnHandlerThread.load(), GetCurrentThreadId());

  COwnerThread owner;
  EXPECT_EQ(SendMessageW(owner.mhWnd, UWM_TEST_CALL, 10, 0), 11);
  EXPECT_EQ(owner.mWnd->mnHandlerThread.load(), owner.mId);
  DWORD pid = 0;
  EXPECT_EQ(GetWindowThreadProcessId(owner.mhWnd, &pid), owner.mId);
  EXPECT_EQ(pid, GetCurrentProcessId());
  EXPECT_EQ(GetWindowThreadProcessId(nullptr, nullptr), 0u);
}

TEST(Windows, PostsGoToTheOwnerThreadInOrder) {
  COwnerThread owner;
  for (int i = 0; i < 100; ++i) ASSERT_TRUE(PostMessageW(owner.mhWnd, UWM_TEST_CALL, i, 0));
  owner.Quit();
  owner.Join();
  EXPECT_EQ(owner.mnCallsAtEnd, 100);
  EXPECT_FALSE(PostMessageW(owner.mhWnd, UWM_TEST_CALL, 0, 0));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_WINDOW_HANDLE);
}

// Each thread's window handler sends to the other thread's window while the other is itself
// blocked in a send: both complete because a blocked sender serves sends to itself.
TEST(Windows, TwoThreadsSendingToEachOtherBothComplete) {
  COwnerThread a, b;
  CEvent aSending(FALSE, TRUE), bSending(FALSE, TRUE);
  std::atomic<LRESULT> aResult{0}, bResult{0};
  std::function<void()> fromA = [&] {
    aSending.SetEvent();
    WaitForSingleObject(bSending, 10000);
    aResult = SendMessageW(b.mhWnd, UWM_TEST_CALL, 100, 0);
  };
  std::function<void()> fromB = [&] {
    bSending.SetEvent();
    WaitForSingleObject(aSending, 10000);
    bResult = SendMessageW(a.mhWnd, UWM_TEST_CALL, 200, 0);
  };
  PostMessageW(a.mhWnd, UWM_TEST_CALL, 0, reinterpret_cast<LPARAM>(&fromA));
  PostMessageW(b.mhWnd, UWM_TEST_CALL, 0, reinterpret_cast<LPARAM>(&fromB));
  a.Quit();
  b.Quit();
  a.Join();
  b.Join();
  EXPECT_EQ(aResult.load(), 101);
  EXPECT_EQ(bResult.load(), 201);
}

TEST(Windows, SendToWindowWhoseThreadEndedReturnsAtOnce) {
  HWND gone;
  {
    COwnerThread owner;
    owner.mKeepWindow = true;  // the thread ends with its window still there
    gone = owner.mhWnd;
  }
  EXPECT_FALSE(IsWindow(gone));
  EXPECT_EQ(SendMessageW(gone, UWM_TEST_CALL, 1, 0), 0);
  EXPECT_FALSE(PostMessageW(gone, UWM_TEST_CALL, 1, 0));
}

TEST(Windows, SendWaitingWhileOwnerThreadEndsReturnsZero) {
  // The owner never serves: it sits in a plain wait and then ends. Whether the send is queued
  // before the end (answered 0 as the queue ends) or arrives after it (refused at once), the
  // sender gets 0 and the handler never runs.
  CEvent ready(FALSE, TRUE), release(FALSE, TRUE);
  HWND hwnd = nullptr;
  std::atomic<int> calls{0};
  std::thread owner([&] {
    CTargetWnd wnd;
    wnd.Create(nullptr, L"silent", 0, kRect, nullptr, 0);
    hwnd = wnd.GetSafeHwnd();
    ready.SetEvent();
    WaitForSingleObject(release, INFINITE);
    calls = wnd.mnCalls.load();
    wnd.m_hWnd = nullptr;  // leave the window to the thread's end
  });
  ASSERT_EQ(WaitForSingleObject(ready, 10000), WAIT_OBJECT_0);
  std::atomic<LRESULT> result{-1};
  std::thread sender([&] { result = SendMessageW(hwnd, UWM_TEST_CALL, 5, 0); });
  release.SetEvent();
  sender.join();
  owner.join();
  EXPECT_EQ(result.load(), 0);
  EXPECT_EQ(calls.load(), 0);
  EXPECT_FALSE(IsWindow(hwnd));
}

// The owner waits for a thread to end; that thread sends to the owner's window first. The
// waiting thread serves it from MsgWaitForMultipleObjects (on Windows, which only reports it,
// from the PeekMessageW after it, as the framework's waits do).
TEST(Windows, MsgWaitServesSendFromTheThreadItWaitsFor) {
  CTargetWnd wnd;
  ASSERT_TRUE(wnd.Create(nullptr, L"waiting owner", 0, kRect, nullptr, 1));
  const HWND hwnd = wnd.GetSafeHwnd();
  static HWND sTarget;
  sTarget = hwnd;
  CWinThread* worker = AfxBeginThread(
      [](LPVOID) -> UINT { return static_cast<UINT>(SendMessageW(sTarget, UWM_TEST_CALL, 30, 0)); }, nullptr,
      THREAD_PRIORITY_NORMAL, 0, CREATE_SUSPENDED);
  ASSERT_NE(worker, nullptr);
  HANDLE h = nullptr;
  DuplicateHandle(GetCurrentProcess(), worker->m_hThread, GetCurrentProcess(), &h, 0, FALSE, DUPLICATE_SAME_ACCESS);
  worker->ResumeThread();
  DWORD r;
  int rounds = 0;
  while ((r = MsgWaitForMultipleObjects(1, &h, FALSE, 10000, QS_SENDMESSAGE)) == WAIT_OBJECT_0 + 1) {
    ++rounds;
    if (!TestSupport::MsgWaitServesSends()) {
      MSG msg;
      PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE | PM_QS_SENDMESSAGE);
    }
  }
  EXPECT_EQ(r, WAIT_OBJECT_0);
  EXPECT_GE(rounds, 1);
  EXPECT_EQ(wnd.mnCalls.load(), 1);
  DWORD code = 0;
  GetExitCodeThread(h, &code);
  EXPECT_EQ(code, 31u);
  CloseHandle(h);
}

TEST(Windows, PeekWithSendMessageFlagServesPendingSends) {
  CTargetWnd wnd;
  ASSERT_TRUE(wnd.Create(nullptr, L"peek owner", 0, kRect, nullptr, 1));
  std::atomic<LRESULT> result{0};
  std::thread sender([&] { result = SendMessageW(wnd.GetSafeHwnd(), UWM_TEST_CALL, 3, 0); });
  MSG msg;
  for (int i = 0; i < 10000 && wnd.mnCalls == 0; ++i) {
    EXPECT_FALSE(PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE | PM_QS_SENDMESSAGE));
    if (wnd.mnCalls == 0) Sleep(1);
  }
  sender.join();
  EXPECT_EQ(result.load(), 4);
}

namespace {

// Records the destruction hooks; a heap window deletes itself in PostNcDestroy.
class CHookWnd : public CWnd {
public:
  explicit CHookWnd(std::string* log, bool heap = false) : mLog(log), mHeap(heap) {}
  ~CHookWnd() override { *mLog += "~"; }

protected:
  void OnDestroy() override { *mLog += IsWindow(m_hWnd) ? "D" : "d"; }
  void OnNcDestroy() override {
    *mLog += IsWindow(m_hWnd) ? "N" : "n";
    CWnd::OnNcDestroy();
  }
  void PostNcDestroy() override {
    *mLog += "P";
    if (mHeap) delete this;
  }

private:
  std::string* mLog;
  bool mHeap;
};

}  // namespace

TEST(Windows, DestroyRunsHooksInOrderChildrenFirstAndHandlesStayInvalid) {
  std::string log, childLog;
  auto* parent = new CHookWnd(&log, true);
  ASSERT_TRUE(parent->Create(nullptr, L"parent", 0, kRect, nullptr, 0));
  CHookWnd child(&childLog);
  ASSERT_TRUE(child.Create(nullptr, L"child", WS_CHILD, kRect, parent, 5));
  EXPECT_EQ(child.GetParent(), parent);
  EXPECT_EQ(child.GetDlgCtrlID(), 5u);
  EXPECT_EQ(CWnd::FromHandle(child.GetSafeHwnd()), &child);
  const HWND hParent = parent->GetSafeHwnd();
  const HWND hChild = child.GetSafeHwnd();
  EXPECT_TRUE(DestroyWindow(hParent));
  // WM_DESTROY while still a window, WM_NCDESTROY as the handle goes, then self-delete.
  const std::string ncDestroy = TestSupport::WindowDuringNcDestroy() ? "N" : "n";
  EXPECT_EQ(log, "D" + ncDestroy + "P~");
  EXPECT_EQ(childLog, "D" + ncDestroy + "P");
  EXPECT_FALSE(IsWindow(hParent));
  EXPECT_FALSE(IsWindow(hChild));
  EXPECT_EQ(child.GetSafeHwnd(), nullptr);
  EXPECT_EQ(CWnd::FromHandle(hChild), nullptr);
  EXPECT_FALSE(DestroyWindow(hParent));

  CWnd next;  // a new window never gets an old handle
  ASSERT_TRUE(next.Create(nullptr, nullptr, 0, kRect, nullptr, 0));
  EXPECT_NE(next.GetSafeHwnd(), hParent);
  EXPECT_NE(next.GetSafeHwnd(), hChild);
}

TEST(Windows, OnlyTheOwnerThreadDestroysAndCloseDestroys) {
  COwnerThread owner;
  owner.mKeepWindow = true;
  std::atomic<BOOL> destroyed{TRUE};
  std::thread other([&] { destroyed = DestroyWindow(owner.mhWnd); });
  other.join();
  EXPECT_FALSE(destroyed.load());
  EXPECT_TRUE(IsWindow(owner.mhWnd));
  EXPECT_EQ(SendMessageW(owner.mhWnd, WM_CLOSE, 0, 0), 0);
  EXPECT_FALSE(IsWindow(owner.mhWnd));
}

TEST(Windows, TextAndIconsFromAnyThread) {
  COwnerThread owner;
  CWnd* wnd = CWnd::FromHandle(owner.mhWnd);
  ASSERT_NE(wnd, nullptr);
  EXPECT_EQ(wnd->GetWindowTextLength(), 6);
  wnd->SetWindowText(L"Caption");
  wchar_t buffer[4];
  EXPECT_EQ(wnd->GetWindowText(buffer, 4), 3);
  EXPECT_STREQ(buffer, L"Cap");
  CString text;
  wnd->GetWindowText(text);
  EXPECT_TRUE(text == L"Caption");

  HICON small = reinterpret_cast<HICON>(0x1234), big = reinterpret_cast<HICON>(0x5678);
  EXPECT_EQ(wnd->SetIcon(small, FALSE), nullptr);  // sent to the owner thread
  EXPECT_EQ(SendMessageW(owner.mhWnd, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(big)), 0);
  EXPECT_EQ(wnd->GetIcon(FALSE), small);
  EXPECT_EQ(wnd->GetIcon(TRUE), big);
  EXPECT_EQ(wnd->SetIcon(big, FALSE), small);
  EXPECT_EQ(reinterpret_cast<HICON>(SendMessageW(owner.mhWnd, WM_GETICON, ICON_SMALL, 0)), big);
}

namespace {

class CFailCreateWnd : public CWnd {
protected:
  int OnCreate() override { return -1; }
};

}  // namespace

TEST(Windows, CreateFailsWhenCreateHandlerRefuses) {
  CFailCreateWnd wnd;
  EXPECT_FALSE(wnd.Create(nullptr, L"no", 0, kRect, nullptr, 0));
  EXPECT_EQ(wnd.GetSafeHwnd(), nullptr);
  CView view;
  EXPECT_TRUE(view.IsKindOf(RUNTIME_CLASS(CWnd)));
  EXPECT_TRUE(view.Create(nullptr, L"view", WS_CHILD, kRect, nullptr, 0));
  EXPECT_FALSE(view.Create(nullptr, L"again", WS_CHILD, kRect, nullptr, 0));
}
