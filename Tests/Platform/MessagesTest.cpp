// Registered messages, thread queues and posts.

#include "Platform/Error.h"
#include "Platform/Messages.h"
#include "Platform/Sync.h"
#include "Platform/Thread.h"

#include "TestSupport/Modules.h"
#include "TestSupport/SystemFacts.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace {

// The same string as in the separately loaded message module, whose id is compared with this one
// below.
const UINT UWM_TEST_SHARED = RegisterWindowMessageW(L"PlatformTest.Shared");

// A thread that records the wParam of every UWM_TEST_RECORD in arrival order.
const UINT UWM_TEST_RECORD = RegisterWindowMessageW(L"PlatformTest.Record");

// Auto-delete is off, so the object can live on the stack and its handle stays usable after the
// thread ends. mSeen has no lock: the running thread alone appends to it, and tests read it after
// waiting for the thread's end.
class CRecordThread : public CWinThread {
public:
  CRecordThread() { m_bAutoDelete = FALSE; }
  std::vector<WPARAM> mSeen;  // read after the thread has ended

protected:
  void OnRecord(WPARAM wParam, LPARAM) { mSeen.push_back(wParam); }
  DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CRecordThread, CWinThread)
  ON_REGISTERED_THREAD_MESSAGE(UWM_TEST_RECORD, OnRecord)
END_MESSAGE_MAP()

// Takes the next posted message within a generous limit.
bool NextMessage(MSG* msg, DWORD timeoutMs = 10000) {
  // Looks in the queue first and waits only when it is empty. A wake-up need not leave a message
  // to take, so it looks again. The limit applies to each wait, not to the whole call.
  for (;;) {
    if (PeekMessageW(msg, nullptr, 0, 0, PM_REMOVE)) return true;
    if (MsgWaitForMultipleObjects(0, nullptr, FALSE, timeoutMs, QS_ALLINPUT) == WAIT_TIMEOUT) return false;
  }
}

}  // namespace

TEST(RegisteredMessages, SameStringSameIdDifferentStringsDiffer) {
  const UINT a = RegisterWindowMessageW(L"PlatformTest.A");
  const UINT b = RegisterWindowMessageW(L"PlatformTest.B");
  const UINT a2 = RegisterWindowMessageW(L"PlatformTest.A");
  const UINT upper = RegisterWindowMessageW(L"PLATFORMTEST.A");
  // Registered ids lie in 0xC000 to 0xFFFF, above the WM_USER and WM_APP ranges, so they cannot
  // collide with those constants.
  for (UINT id : {a, b, upper}) {
    EXPECT_GE(id, 0xC000u);
    EXPECT_LE(id, 0xFFFFu);
  }
  EXPECT_EQ(a, a2);
  EXPECT_NE(a, b);
  if (TestSupport::RegisteredNamesIgnoreCase())
    EXPECT_EQ(a, upper);
  else
    EXPECT_NE(a, upper);
  // 0 is the failure value and never a valid id.
  EXPECT_EQ(RegisterWindowMessageW(L""), 0u);
  EXPECT_EQ(RegisterWindowMessageW(nullptr), 0u);
}

// Each thread writes its own element of a vector that is not resized, so no lock is needed, and
// the joins come before the ids are read.
TEST(RegisteredMessages, SameIdFromRegistrationsOnManyThreads) {
  std::vector<UINT> ids(8);
  std::vector<std::thread> threads;
  for (std::size_t i = 0; i < ids.size(); ++i)
    threads.emplace_back([&ids, i] { ids[i] = RegisterWindowMessageW(L"PlatformTest.Concurrent"); });
  for (auto& t : threads) t.join();
  for (UINT id : ids) EXPECT_EQ(id, ids[0]);
}

// A library loaded later, with its own static registration and a thread class whose message map
// lives in the library; the library is unloaded at the end.
TEST(RegisteredMessages, AnotherModuleGetsTheSameIdAndItsMapWorks) {
  std::string error;
  void* module = TestSupport::OpenLibrary(MESSAGE_MODULE_PATH, &error);
  ASSERT_NE(module, nullptr) << error;
  auto sharedId = reinterpret_cast<UINT (*)()>(TestSupport::FindLibrarySymbol(module, "ModuleSharedId"));
  auto onlyId = reinterpret_cast<UINT (*)()>(TestSupport::FindLibrarySymbol(module, "ModuleOnlyId"));
  auto create = reinterpret_cast<CWinThread* (*)()>(TestSupport::FindLibrarySymbol(module, "ModuleCreateThread"));
  ASSERT_TRUE(sharedId && onlyId && create);
  // Equal ids in two separately loaded modules show that the registration is shared by string and
  // not kept per module.
  EXPECT_EQ(sharedId(), UWM_TEST_SHARED);
  EXPECT_NE(onlyId(), UWM_TEST_SHARED);
  EXPECT_EQ(onlyId(), RegisterWindowMessageW(L"PlatformTest.ModuleOnly"));

  CWinThread* thread = create();
  ASSERT_TRUE(thread->CreateThread());
  HANDLE h = nullptr;
  // The thread object deletes itself when the thread ends, and its own handle goes with it. The
  // duplicate stays valid for the wait below.
  ASSERT_TRUE(DuplicateHandle(GetCurrentProcess(), thread->m_hThread, GetCurrentProcess(), &h, 0, FALSE,
                              DUPLICATE_SAME_ACCESS));
  // The module's handler answers to the thread id passed in lParam with wParam + 1, so 41 comes
  // back as 42.
  ASSERT_TRUE(PostThreadMessageW(thread->m_nThreadID, UWM_TEST_SHARED, 41, GetCurrentThreadId()));
  MSG msg;
  ASSERT_TRUE(NextMessage(&msg));
  EXPECT_EQ(msg.message, UWM_TEST_SHARED);
  EXPECT_EQ(msg.wParam, 42u);
  EXPECT_TRUE(PostThreadMessageW(thread->m_nThreadID, WM_QUIT, 0, 0));
  EXPECT_EQ(WaitForSingleObject(h, 10000), WAIT_OBJECT_0);  // the object deleted itself, in the module
  CloseHandle(h);
  // Unloading has to come after the wait: until the thread has ended it may still run code that
  // lives in the library.
  EXPECT_TRUE(TestSupport::CloseLibrary(module));
}

TEST(ThreadQueues, PostsKeepTheirOrderFromSeveralSenders) {
  CRecordThread thread;
  ASSERT_TRUE(thread.CreateThread());
  constexpr int kSenders = 4;
  constexpr WPARAM kPerSender = 500;
  std::vector<std::thread> senders;
  // Each value carries its sender and position: 20003 is post 3 of sender 2. With 500 posts per
  // sender the position stays below 10000, so the two parts never overlap.
  for (int s = 0; s < kSenders; ++s) {
    senders.emplace_back([&thread, s] {
      for (WPARAM i = 0; i < kPerSender; ++i)
        ASSERT_TRUE(PostThreadMessageW(thread.m_nThreadID, UWM_TEST_RECORD, s * 10000 + i, 0));
    });
  }
  for (auto& t : senders) t.join();
  // Posted after the senders have been joined, so it is last in the queue and the thread handles
  // the 2000 records before it quits.
  ASSERT_TRUE(thread.PostThreadMessage(WM_QUIT, 0, 0));
  ASSERT_EQ(WaitForSingleObject(thread.m_hThread, 10000), WAIT_OBJECT_0);
  ASSERT_EQ(thread.mSeen.size(), kSenders * kPerSender);
  // Holds the next position expected from each sender. How the senders' posts interleave is left
  // open; only the order within one sender is checked.
  std::vector<WPARAM> next(kSenders, 0);
  for (WPARAM v : thread.mSeen) {
    const int s = static_cast<int>(v / 10000);
    EXPECT_EQ(v % 10000, next[s]) << "sender " << s;
    // Continues from the value seen, so a single lost post gives one failure and not one for each
    // later value.
    next[s] = v % 10000 + 1;
  }
}

// Posts at once, when the new thread may not have reached its message loop yet. The order of
// events varies from run to run, so it is tried 20 times, and each round must record exactly one
// 7.
TEST(ThreadQueues, PostRightAfterCreateThreadIsNeverLost) {
  for (int round = 0; round < 20; ++round) {
    CRecordThread thread;
    ASSERT_TRUE(thread.CreateThread());
    ASSERT_TRUE(PostThreadMessageW(thread.m_nThreadID, UWM_TEST_RECORD, 7, 0));
    ASSERT_TRUE(PostThreadMessageW(thread.m_nThreadID, WM_QUIT, 0, 0));
    ASSERT_EQ(WaitForSingleObject(thread.m_hThread, 10000), WAIT_OBJECT_0);
    ASSERT_EQ(thread.mSeen, std::vector<WPARAM>{7});
  }
}

TEST(ThreadQueues, PostToEndedOrUnknownThreadFailsAndIdsAreNotReused) {
  DWORD endedId = 0;
  {
    CRecordThread thread;
    ASSERT_TRUE(thread.CreateThread());
    // The id is copied because the thread object is gone when the posts below are made.
    endedId = thread.m_nThreadID;
    thread.PostThreadMessage(WM_QUIT, 0, 0);
    ASSERT_EQ(WaitForSingleObject(thread.m_hThread, 10000), WAIT_OBJECT_0);
  }
  EXPECT_FALSE(PostThreadMessageW(endedId, UWM_TEST_RECORD, 0, 0));
  EXPECT_FALSE(PostThreadMessageW(0xFFFFFFF0u, UWM_TEST_RECORD, 0, 0));

  // If the new thread had been given the old id, the second post would reach it. The different id,
  // the failed post and the empty record together rule that out.
  CRecordThread newer;
  ASSERT_TRUE(newer.CreateThread());
  EXPECT_NE(newer.m_nThreadID, endedId);
  EXPECT_FALSE(PostThreadMessageW(endedId, UWM_TEST_RECORD, 1, 0));
  newer.PostThreadMessage(WM_QUIT, 0, 0);
  ASSERT_EQ(WaitForSingleObject(newer.m_hThread, 10000), WAIT_OBJECT_0);
  EXPECT_TRUE(newer.mSeen.empty());
}

TEST(ThreadQueues, PostToEndedThreadOrThreadZeroFailsWithInvalidThreadId) {
  if (TestSupport::RunningUnderWine())
    GTEST_SKIP() << "Wine gives ERROR_INVALID_PARAMETER for an ended thread and accepts posts to thread 0";
  DWORD endedId = 0;
  {
    CRecordThread thread;
    ASSERT_TRUE(thread.CreateThread());
    endedId = thread.m_nThreadID;
    thread.PostThreadMessage(WM_QUIT, 0, 0);
    ASSERT_EQ(WaitForSingleObject(thread.m_hThread, 10000), WAIT_OBJECT_0);
  }
  // Cleared so that the code read below comes from the failed post and not from an earlier call.
  SetLastError(0);
  EXPECT_FALSE(PostThreadMessageW(endedId, UWM_TEST_RECORD, 0, 0));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_THREAD_ID);
  EXPECT_FALSE(PostThreadMessageW(0, UWM_TEST_RECORD, 0, 0));
}

// A thread the platform did not create gets its queue lazily (on GetCurrentThreadId on POSIX, on
// its first message call on Windows) and can then be posted to by id; when it ends, posts to it
// fail.
TEST(ThreadQueues, ForeignThreadGetsQueueLazily) {
  std::atomic<DWORD> id{0};
  // Starts unsignalled. The foreign thread waits for it before it reads, so the message is posted
  // while nobody is receiving and must be kept in the queue.
  CEvent posted(FALSE, TRUE);
  MSG received{};
  std::thread foreign([&] {
    id = TestSupport::ThreadIdWithQueue();
    WaitForSingleObject(posted, INFINITE);
    GetMessageW(&received, nullptr, 0, 0);
  });
  while (id == 0) std::this_thread::yield();
  EXPECT_TRUE(PostThreadMessageW(id, WM_APP + 3, 5, 6));
  posted.SetEvent();
  foreign.join();
  EXPECT_EQ(received.message, WM_APP + 3);
  EXPECT_EQ(received.wParam, 5u);
  EXPECT_EQ(received.lParam, 6);
  EXPECT_FALSE(PostThreadMessageW(id, WM_APP + 3, 0, 0));
}

TEST(ThreadQueues, PeekRemoveNoRemoveAndFilters) {
  MSG msg;
  // Tests share this thread's queue, so leftovers from earlier ones are removed before messages
  // are counted.
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
  }
  const DWORD self = GetCurrentThreadId();
  ASSERT_TRUE(PostThreadMessageW(self, WM_APP + 1, 1, 0));
  ASSERT_TRUE(PostThreadMessageW(self, WM_APP + 2, 2, 0));
  ASSERT_TRUE(PostThreadMessageW(self, WM_APP + 3, 3, 0));

  // Leaves message 1 in the queue, which is why the first GetMessageW below still returns it, even
  // after message 3 has been taken ahead of it.
  ASSERT_TRUE(PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE));
  EXPECT_EQ(msg.message, WM_APP + 1);
  EXPECT_FALSE(PeekMessageW(&msg, nullptr, 0, 0, PM_QS_SENDMESSAGE | PM_REMOVE));  // sends only
  ASSERT_TRUE(PeekMessageW(&msg, nullptr, WM_APP + 3, WM_APP + 3, PM_REMOVE));    // out of order by filter
  EXPECT_EQ(msg.wParam, 3u);
  ASSERT_TRUE(GetMessageW(&msg, nullptr, 0, 0));
  EXPECT_EQ(msg.wParam, 1u);
  // A window handle of -1 asks only for messages without a window, which posts to a thread are.
  ASSERT_TRUE(GetMessageW(&msg, reinterpret_cast<HWND>(static_cast<std::intptr_t>(-1)), 0, 0));
  EXPECT_EQ(msg.wParam, 2u);
  EXPECT_FALSE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));

  // GetMessageW returns FALSE for WM_QUIT, which is what ends a message loop, and the exit code
  // arrives in wParam.
  PostQuitMessage(9);
  EXPECT_FALSE(GetMessageW(&msg, nullptr, 0, 0));
  EXPECT_EQ(msg.message, WM_QUIT);
  EXPECT_EQ(msg.wParam, 9u);
}

TEST(ThreadQueues, MsgWaitReportsPostedInputAndTimesOut) {
  MSG msg;
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
  }
  CEvent never(FALSE, TRUE);
  HANDLE h = never;
  EXPECT_EQ(MsgWaitForMultipleObjects(1, &h, FALSE, 20, QS_ALLINPUT), WAIT_TIMEOUT);
  PostThreadMessageW(GetCurrentThreadId(), WM_APP, 0, 0);
  // With one handle, WAIT_OBJECT_0 means the event and WAIT_OBJECT_0 + 1 means input in the queue.
  // The event is still unsignalled here, so only the post can end the wait.
  EXPECT_EQ(MsgWaitForMultipleObjects(1, &h, FALSE, 0, QS_POSTMESSAGE), WAIT_OBJECT_0 + 1);
  EXPECT_EQ(MsgWaitForMultipleObjects(1, &h, FALSE, 0, QS_SENDMESSAGE), WAIT_TIMEOUT);  // posts do not count
  never.SetEvent();
  EXPECT_EQ(MsgWaitForMultipleObjects(1, &h, FALSE, 0, QS_SENDMESSAGE), WAIT_OBJECT_0);
  // Waiting takes nothing out of the queue, so the message is still there, and removing it leaves
  // the queue empty for later tests.
  EXPECT_TRUE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));
}
