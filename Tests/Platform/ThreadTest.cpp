// CWinThread life cycle, worker threads, exit codes, the application object.

#include "Platform/App.h"
#include "Platform/Sync.h"
#include "Platform/Thread.h"
#include "Platform/Window.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

// Runs CWinThread objects, worker functions and an application object from start to exit, checking
// exit codes and what AfxGetThread and AfxGetApp return. Thread objects here can delete themselves
// when they finish, taking their own handle along. Tests therefore call Duplicate while the object
// surely exists, usually while it is suspended, then resume it, wait on the copy and close it. The
// application tests use a separate std::thread, because the application object is bound to the
// thread that constructs it.
HANDLE Duplicate(HANDLE h) {
  HANDLE copy = nullptr;
  EXPECT_TRUE(DuplicateHandle(GetCurrentProcess(), h, GetCurrentProcess(), &copy, 0, FALSE, DUPLICATE_SAME_ACCESS));
  return copy;
}

// Shared by the tests that use CLifeThread, so a check for 0 also relies on earlier instances
// being gone. It is atomic because an object is created on the test's thread and deleted on its
// own.
std::atomic<int> gAlive{0};

// A self-deleting user-interface thread that counts its instances and records what ran.
class CLifeThread : public CWinThread {
public:
  // The counter behind exits must outlive the thread, since ExitInstance writes to it. Tests keep
  // it on the stack and wait for the thread before returning.
  CLifeThread(BOOL init, std::atomic<int>* exits) : mInit(init), mExits(exits) { ++gAlive; }
  ~CLifeThread() override { --gAlive; }
  // Returning FALSE skips the message loop and goes straight to ExitInstance.
  BOOL InitInstance() override {
    mSawSelf = AfxGetThread() == this;
    return mInit;
  }
  int ExitInstance() override {
    ++*mExits;
    // A wrong AfxGetThread result in InitInstance surfaces as exit code -100, which the exit code
    // checks would catch.
    return mSawSelf ? CWinThread::ExitInstance() : -100;
  }

private:
  BOOL mInit;
  std::atomic<int>* mExits;
  bool mSawSelf = false;
};

// The pointer value itself is the exit code, cut to 32 bits, so no memory has to outlive the
// caller.
UINT ReturnParam(LPVOID p) { return static_cast<UINT>(reinterpret_cast<std::uintptr_t>(p)); }

}  // namespace

TEST(Threads, AutoDeleteObjectIsGoneAfterQuitWhileDuplicatedHandleStillWaits) {
  std::atomic<int> exits{0};
  auto* thread = new CLifeThread(TRUE, &exits);
  ASSERT_TRUE(thread->CreateThread());
  // No suspension is needed here: InitInstance returns TRUE, so the object stays in its message
  // loop until WM_QUIT arrives.
  HANDLE h = Duplicate(thread->m_hThread);
  const DWORD id = thread->m_nThreadID;
  DWORD code = 0;
  ASSERT_TRUE(GetExitCodeThread(h, &code));
  EXPECT_EQ(code, STILL_ACTIVE);
  EXPECT_EQ(WaitForSingleObject(h, 0), WAIT_TIMEOUT);
  // The wParam of WM_QUIT becomes the exit code, so 5 is expected below.
  ASSERT_TRUE(PostThreadMessageW(id, WM_QUIT, 5, 0));
  ASSERT_EQ(WaitForSingleObject(h, 10000), WAIT_OBJECT_0);
  EXPECT_EQ(gAlive.load(), 0);  // deleted before its handle was signalled
  EXPECT_EQ(exits.load(), 1);
  ASSERT_TRUE(GetExitCodeThread(h, &code));
  EXPECT_EQ(code, 5u);
  EXPECT_EQ(WaitForSingleObject(h, 0), WAIT_OBJECT_0);  // stays signalled
  EXPECT_FALSE(PostThreadMessageW(id, WM_APP, 0, 0));
  EXPECT_TRUE(CloseHandle(h));
}

TEST(Threads, InitInstanceFalseRunsExitInstanceAndEnds) {
  std::atomic<int> exits{0};
  auto* thread = new CLifeThread(FALSE, &exits);
  // Suspended, so the object cannot delete itself before its handle is duplicated.
  ASSERT_TRUE(thread->CreateThread(CREATE_SUSPENDED));
  HANDLE h = Duplicate(thread->m_hThread);
  // From here on the object may delete itself at any moment, so only the duplicated handle is
  // used.
  thread->ResumeThread();
  ASSERT_EQ(WaitForSingleObject(h, 10000), WAIT_OBJECT_0);
  EXPECT_EQ(exits.load(), 1);
  EXPECT_EQ(gAlive.load(), 0);
  // Starts at 1 so that the expected 0 must come from the call.
  DWORD code = 1;
  GetExitCodeThread(h, &code);
  EXPECT_EQ(code, 0u);
  CloseHandle(h);
}

TEST(Threads, WorkerExitCodesIncludingMinusOne) {
  // The last value is 0xFFFFFFFF, which ResumeThread uses to report failure but which is an
  // ordinary exit code for a thread.
  for (UINT value : {0u, 42u, static_cast<UINT>(-1)}) {
    CWinThread* worker = AfxBeginThread(ReturnParam, reinterpret_cast<LPVOID>(static_cast<std::uintptr_t>(value)),
                                        THREAD_PRIORITY_NORMAL, 0, CREATE_SUSPENDED);
    ASSERT_NE(worker, nullptr);
    HANDLE h = Duplicate(worker->m_hThread);
    EXPECT_EQ(WaitForSingleObject(h, 50), WAIT_TIMEOUT);  // suspended
    // The return value is the previous suspend count, so 1 means this call set the thread running.
    EXPECT_EQ(worker->ResumeThread(), 1u);
    ASSERT_EQ(WaitForSingleObject(h, 10000), WAIT_OBJECT_0);
    DWORD code = 0;
    ASSERT_TRUE(GetExitCodeThread(h, &code));
    EXPECT_EQ(code, static_cast<DWORD>(value));
    CloseHandle(h);
  }
  EXPECT_EQ(ResumeThread(nullptr), 0xFFFFFFFFu);
}

TEST(Threads, WorkerHasNoThreadObjectOfItsOwnAndForeignThreadsHaveNone) {
  std::atomic<CWinThread*> seen{nullptr};
  // A lambda converts to a plain thread function only if it captures nothing, so it reaches the
  // local through this static pointer.
  static std::atomic<CWinThread*>* sSeen;
  sSeen = &seen;
  CWinThread* worker = AfxBeginThread(
      [](LPVOID) -> UINT {
        sSeen->store(AfxGetThread());
        return 0;
      },
      nullptr, THREAD_PRIORITY_NORMAL, 0, CREATE_SUSPENDED);
  ASSERT_NE(worker, nullptr);
  CWinThread* expected = worker;
  HANDLE h = Duplicate(worker->m_hThread);
  worker->ResumeThread();
  ASSERT_EQ(WaitForSingleObject(h, 10000), WAIT_OBJECT_0);
  CloseHandle(h);
  EXPECT_EQ(seen.load(), expected);  // compared as an address only; the object is gone
  std::thread foreign([] { EXPECT_EQ(AfxGetThread(), nullptr); });
  foreign.join();
}

namespace {

class CDynThread : public CWinThread {
  DECLARE_DYNCREATE(CDynThread)
public:
  static std::atomic<int> sRuns;
  // Returning FALSE ends the thread right after this one counted run.
  BOOL InitInstance() override {
    ++sRuns;
    return FALSE;
  }
};
std::atomic<int> CDynThread::sRuns{0};
IMPLEMENT_DYNCREATE(CDynThread, CWinThread)

}  // namespace

TEST(Threads, BeginThreadFromRuntimeClass) {
  CDynThread::sRuns = 0;
  CWinThread* thread = AfxBeginThread(RUNTIME_CLASS(CDynThread), THREAD_PRIORITY_NORMAL, 0, CREATE_SUSPENDED);
  ASSERT_NE(thread, nullptr);
  // The object is inspected while its thread is suspended, because it may delete itself once
  // resumed.
  EXPECT_TRUE(thread->IsKindOf(RUNTIME_CLASS(CDynThread)));
  HANDLE h = Duplicate(thread->m_hThread);
  thread->ResumeThread();
  ASSERT_EQ(WaitForSingleObject(h, 10000), WAIT_OBJECT_0);
  CloseHandle(h);
  EXPECT_EQ(CDynThread::sRuns.load(), 1);
  // CWnd does not derive from CWinThread, so no thread is started and the result is null.
  EXPECT_EQ(AfxBeginThread(RUNTIME_CLASS(CWnd)), nullptr);
}

TEST(Threads, CreateThreadTwiceFails) {
  std::atomic<int> exits{0};
  auto* thread = new CLifeThread(TRUE, &exits);
  ASSERT_TRUE(thread->CreateThread(CREATE_SUSPENDED));
  // The refused second call leaves the first thread intact, and it can still be resumed and ended
  // below.
  EXPECT_FALSE(thread->CreateThread());
  HANDLE h = Duplicate(thread->m_hThread);
  thread->PostThreadMessage(WM_QUIT, 0, 0);
  thread->ResumeThread();
  ASSERT_EQ(WaitForSingleObject(h, 10000), WAIT_OBJECT_0);
  CloseHandle(h);
}

namespace {

class CTestApp : public CWinApp {
public:
  CTestApp() : CWinApp(L"PlatformTest") {}
};

}  // namespace

// The application object belongs to the thread that constructs it; its loop ends when its main
// window is destroyed.
TEST(Application, BoundToItsThreadAndLoopEndsWithMainWindow) {
  // An ASSERT that fails inside the lambda leaves only the lambda. This flag is set at its very
  // end, so the outer test notices an early exit.
  std::atomic<bool> ok{false};
  std::thread main([&] {
    EXPECT_EQ(AfxGetThread(), nullptr);
    CTestApp app;
    EXPECT_EQ(AfxGetApp(), &app);
    EXPECT_EQ(AfxGetThread(), &app);
    EXPECT_EQ(app.m_nThreadID, GetCurrentThreadId());
    EXPECT_STREQ(app.m_pszAppName, L"PlatformTest");
    CWnd frame;
    ASSERT_TRUE(frame.Create(nullptr, L"main", WS_OVERLAPPEDWINDOW, RECT{0, 0, 100, 100}, nullptr, 0));
    app.m_pMainWnd = &frame;
    EXPECT_EQ(AfxGetMainWnd(), &frame);
    EXPECT_EQ(AfxGetApp()->GetMainWnd(), &frame);
    // Posted rather than sent, so the message waits in the queue until the loop in AfxWinMain
    // takes it.
    EXPECT_TRUE(PostMessageW(frame.GetSafeHwnd(), WM_CLOSE, 0, 0));  // default handling destroys it
    EXPECT_EQ(AfxWinMain(), 0);
    // Destroying the main window clears the pointer to it as well as ending the loop.
    EXPECT_EQ(app.m_pMainWnd, nullptr);
    EXPECT_FALSE(IsWindow(frame.GetSafeHwnd()));
    ok = true;
  });
  main.join();
  EXPECT_TRUE(ok);
  // The application object was a local of the ended thread, so there is no current application any
  // more.
  EXPECT_EQ(AfxGetApp(), nullptr);
}

TEST(Application, ApplicationThreadHandleIsSignalledWhenItsThreadEnds) {
  HANDLE h = nullptr;
  std::thread main([&] {
    CTestApp app;
    // The copy keeps the thread object available for the wait after both app and its thread are
    // gone. The join orders this write before the test reads h.
    h = Duplicate(app.m_hThread);
    DWORD code = 0;
    GetExitCodeThread(h, &code);
    EXPECT_EQ(code, STILL_ACTIVE);
  });
  main.join();
  EXPECT_EQ(WaitForSingleObject(h, 10000), WAIT_OBJECT_0);
  CloseHandle(h);
}
