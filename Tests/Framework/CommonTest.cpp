// The services of the layer below the manager that the other layers rely on: the wait that
// serves sent messages, and the link up to the manager. Their sources are compiled in.

#include "ManagerLink.h"
#include "ThreadWait.h"
#include "TestSupport/Wait.h"

#include "Platform/Messages.h"
#include "Platform/Sync.h"
#include "Platform/Window.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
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
  HWND HostMainWindow() override { return nullptr; }
  bool TakePluginCommand(DWORD) override { return true; }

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

}  // namespace
