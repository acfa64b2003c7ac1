// The services of the layer below the manager that the other layers rely on: the wait that
// serves sent messages, the link up to the manager, a C call's reason and the framework's own
// COM thread. Their sources are compiled in.

#include "CallReason.h"
#include "ComThread.h"
#include "ErrorState.h"
#include "ManagerLink.h"
#include "ThreadWait.h"
#include "TestSupport/Wait.h"

#include "Platform/Com.h"
#include "Platform/Messages.h"
#include "Platform/Sync.h"
#include "Platform/Window.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <thread>

namespace {

const UINT UWM_COMMON_ASK = RegisterWindowMessageW(L"FrameworkTest.Common.Ask");
constexpr LRESULT kAnswer = 7;

// A window of the test's thread that answers UWM_COMMON_ASK: a send from another thread reaches
// it only while this thread serves sends.
class CAnswerWnd : public CWnd {
protected:
  LRESULT OnAsk(WPARAM, LPARAM) { return kAnswer; }
  DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CAnswerWnd, CWnd)
  ON_REGISTERED_MESSAGE(UWM_COMMON_ASK, OnAsk)
END_MESSAGE_MAP()

class ThreadWait : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(mWindow.Create(nullptr, L"answers", WS_CHILD, RECT{0, 0, 10, 10}, nullptr, 0));
  }
  // Another thread sends to the window, keeps the answer, then signals.
  void SendFromAnotherThread() {
    mSender = std::thread([this] {
      mAnswer = ::SendMessageW(mWindow.GetSafeHwnd(), UWM_COMMON_ASK, 0, 0);
      mAnswered = true;
      mDone.SetEvent();
    });
  }
  void TearDown() override {
    // A wait that failed to serve leaves the sender blocked: serve it here, so the test ends.
    while (mSender.joinable() && !mAnswered) {
      MSG msg;
      PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE | PM_QS_SENDMESSAGE);
      std::this_thread::yield();
    }
    if (mSender.joinable())
      mSender.join();
  }

  CAnswerWnd mWindow;
  CEvent mDone{FALSE, TRUE};
  std::thread mSender;
  std::atomic<LRESULT> mAnswer{0};
  std::atomic<bool> mAnswered{false};
};

// The sender signals only once its send was answered, so a wait that served nothing would end
// with WAIT_TIMEOUT.
TEST_F(ThreadWait, AWaitForAnObjectServesTheSendsOfTheThreadThatSignalsIt) {
  SendFromAnotherThread();
  EXPECT_EQ(WaitServingSends(mDone, 30000), WAIT_OBJECT_0);
  EXPECT_EQ(mAnswer.load(), kAnswer);
}

TEST_F(ThreadWait, APauseWithoutAnObjectServesSendsAndEndsInTimeout) {
  SendFromAnotherThread();
  DWORD result = WAIT_TIMEOUT;
  EXPECT_TRUE(TestSupport::WaitFor([&] {
    result = WaitServingSends(nullptr, 10);
    return result != WAIT_TIMEOUT || mAnswered;
  })) << "the pauses served no send";
  EXPECT_EQ(result, static_cast<DWORD>(WAIT_TIMEOUT));
  EXPECT_EQ(mAnswer.load(), kAnswer);
}

class NamedLink : public ManagerLink {
public:
  explicit NamedLink(const wchar_t* name) : msName(name) {}
  CString LoadedPluginName() override { return msName; }
  HWND HostMainWindow() override { return reinterpret_cast<HWND>(this); }
  bool TakePluginCommand(DWORD) override { return false; }

private:
  CString msName;
};

// The manager that registered last answers; a manager that is already replaced takes nobody's
// registration away when it goes.
TEST(ManagerLinkTest, TheLastRegisteredManagerAnswersUntilItsOwnUnregistration) {
  NamedLink first(L"first"), second(L"second");
  EXPECT_EQ(LoadedPluginNameOfManager(), CString()) << "no manager is registered";
  RegisterManagerLink(&first);
  EXPECT_EQ(LoadedPluginNameOfManager(), CString(L"first"));
  RegisterManagerLink(&second);
  EXPECT_EQ(LoadedPluginNameOfManager(), CString(L"second"));
  UnregisterManagerLink(&first);
  EXPECT_EQ(LoadedPluginNameOfManager(), CString(L"second"));
  UnregisterManagerLink(&second);
  EXPECT_EQ(LoadedPluginNameOfManager(), CString());
}

// Without a manager there is no main window, and a plug-in serves the commands that reach it;
// with one, its answers come through.
TEST(ManagerLinkTest, WithoutAManagerNoWindowAndEveryCommandIsServed) {
  EXPECT_EQ(HostMainWindowOfManager(), nullptr);
  EXPECT_TRUE(TakePluginCommandOfManager(GetCurrentThreadId()));
  NamedLink link(L"link");
  RegisterManagerLink(&link);
  EXPECT_EQ(HostMainWindowOfManager(), reinterpret_cast<HWND>(&link));
  EXPECT_FALSE(TakePluginCommandOfManager(GetCurrentThreadId()));
  UnregisterManagerLink(&link);
  EXPECT_TRUE(TakePluginCommandOfManager(GetCurrentThreadId()));
}

// ---- the reason of a C call ----

// A failure's reason is the framework's text reported during the call, else the fallback; the
// function's own reason wins over both; a success has none. Report also sets the last error.
TEST(CallReasonTest, AFailureGivesTheTextReportedDuringTheCallOrTheFallback) {
  ErrorState::Report(L"before any call");
  {
    CallReason call;
    call.Fail(L"fallback");
  }
  EXPECT_EQ(CallReason::Last(), CString(L"fallback")) << "a text from before the call is not its own";
  {
    CallReason call;
    ErrorState::Report(L"reported");
    EXPECT_EQ(CString(ErrorState::msLastError), CString(L"reported"));
    EXPECT_EQ(call.Noted(), CString(L"reported"));
    call.Fail(L"fallback");
  }
  EXPECT_EQ(CallReason::Last(), CString(L"reported"));
  {
    CallReason call;
    ErrorState::Report(L"reported");
    call.FailBecause(L"own");
  }
  EXPECT_EQ(CallReason::Last(), CString(L"own"));
  {
    CallReason call;
    call.FailBecause(L"own");
    call.Succeed();
  }
  EXPECT_EQ(CallReason::Last(), CString());
  {
    CallReason call;
  }
  EXPECT_EQ(CallReason::Last(), CString()) << "a call ended without a word succeeded";
}

// A call made inside another notes only its own texts; the one that ends last sets the thread's
// reason. Another thread's calls are its own.
TEST(CallReasonTest, NestedCallsNoteTheirOwnTextsAndThreadsTheirOwnReasons) {
  {
    CallReason outer;
    ErrorState::Report(L"outer's");
    {
      CallReason inner;
      EXPECT_EQ(inner.Noted(), CString());
      ErrorState::Report(L"inner's");
      inner.Fail(L"inner fallback");
    }
    EXPECT_EQ(CallReason::Last(), CString(L"inner's"));
    EXPECT_EQ(outer.Noted(), CString(L"outer's"));
    outer.Fail(L"outer fallback");
  }
  EXPECT_EQ(CallReason::Last(), CString(L"outer's"));
  CString other = L"(unread)";
  std::thread([&] {
    CallReason call;
    call.FailBecause(L"other thread's");
    other = CallReason::Last();
  }).join();
  EXPECT_EQ(other, CString()) << "the other thread's call had not ended when it read";
  EXPECT_EQ(CallReason::Last(), CString(L"outer's"));
}

// ---- the framework's own COM thread ----

// The work runs on a thread of its own in the multithreaded apartment, whatever the caller's;
// the caller's apartment stays; an exception of the work reaches the caller.
TEST(ComThreadTest, WorkRunsInTheMultithreadedApartmentAndTheCallersStays) {
  ASSERT_EQ(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED), S_OK);
  {
    ComThread thread;
    ASSERT_EQ(thread.Result(), S_OK);
    DWORD worker = 0;
    HRESULT there = E_FAIL;
    thread.Run([&] {
      worker = GetCurrentThreadId();
      there = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
      if (SUCCEEDED(there))
        CoUninitialize();
    });
    EXPECT_NE(worker, GetCurrentThreadId());
    EXPECT_EQ(there, S_FALSE) << "the thread is in the multithreaded apartment already";
    EXPECT_THROW(thread.Run([] { throw std::runtime_error("work"); }), std::runtime_error);
    int runs = 0;
    thread.Run([&] { ++runs; });
    EXPECT_EQ(runs, 1) << "the thread serves on after a failed work";
  }
  EXPECT_EQ(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED), S_FALSE) << "the caller is still where it was";
  CoUninitialize();
  CoUninitialize();
}

// RunComWork goes to the thread of the innermost Scope of the calling thread, and runs right
// there without one.
TEST(ComThreadTest, RunComWorkGoesToTheScopesThread) {
  const auto where = [] {
    DWORD id = 0;
    RunComWork([&] { id = GetCurrentThreadId(); });
    return id;
  };
  EXPECT_EQ(where(), GetCurrentThreadId());
  ComThread first, second;
  DWORD firstId = 0, secondId = 0;
  first.Run([&] { firstId = GetCurrentThreadId(); });
  second.Run([&] { secondId = GetCurrentThreadId(); });
  {
    ComThread::Scope outer(first);
    EXPECT_EQ(where(), firstId);
    {
      ComThread::Scope inner(second);
      EXPECT_EQ(where(), secondId);
    }
    EXPECT_EQ(where(), firstId);
    DWORD elsewhere = 0;
    std::thread([&] { elsewhere = where() == GetCurrentThreadId() ? 1 : 2; }).join();
    EXPECT_EQ(elsewhere, 1u) << "a Scope holds for the thread that made it only";
  }
  EXPECT_EQ(where(), GetCurrentThreadId());
}

}  // namespace
