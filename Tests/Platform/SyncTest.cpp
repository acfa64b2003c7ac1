// Events, mutexes, critical sections, handles and waits.

#include "Platform/Error.h"
#include "Platform/Sync.h"
#include "Platform/Thread.h"

#include "TestSupport/SystemFacts.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

// Checks events, mutexes, critical sections, duplicated handles and waits, through both raw
// handles and the wrapper classes. Many checks wait with a zero timeout, which polls a state
// without blocking. A successful poll can itself change the object, by consuming an auto-reset
// signal or taking a mutex, so the order of waits within a test matters. Helper threads are joined
// before their results are read.
TEST(Events, ManualResetStaysSignalledAutoResetReleasesOneWait) {
  struct Case { BOOL manual; DWORD secondWait; };
  for (const Case& c : {Case{TRUE, WAIT_OBJECT_0}, Case{FALSE, WAIT_TIMEOUT}}) {
    CEvent event(FALSE, c.manual);
    EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_TIMEOUT);
    EXPECT_TRUE(event.SetEvent());
    EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_OBJECT_0);
    // Both kinds pass the first wait. That wait resets the auto-reset event, so its second wait
    // gives WAIT_TIMEOUT, while the manual one still gives WAIT_OBJECT_0.
    EXPECT_EQ(WaitForSingleObject(event, 0), c.secondWait) << "manual " << c.manual;
    EXPECT_TRUE(event.ResetEvent());
    EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_TIMEOUT);
  }
  // The first argument is the initial state and the second selects manual reset, so this event is
  // signalled without any SetEvent.
  CEvent initially(TRUE, TRUE);
  EXPECT_EQ(WaitForSingleObject(initially, 0), WAIT_OBJECT_0);
}

TEST(Events, FiniteTimeoutElapsesAndInfiniteWaitIsReleasedBySet) {
  CEvent event;
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(WaitForSingleObject(event, 50), WAIT_TIMEOUT);
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(50));

  // Starts at WAIT_FAILED so the final check can pass only if the waiter stored a real result.
  std::atomic<DWORD> result{WAIT_FAILED};
  std::thread waiter([&] { result = WaitForSingleObject(event, INFINITE); });
  // The set may run before the waiter starts waiting. That is harmless, because an auto-reset
  // event stays signalled until a wait takes it.
  event.SetEvent();
  waiter.join();
  EXPECT_EQ(result.load(), WAIT_OBJECT_0);
  EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_TIMEOUT);  // the waiter consumed the signal
}

TEST(Events, AutoResetSetWakesExactlyOneOfManyWaiters) {
  HANDLE event = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  std::atomic<int> woken{0};
  std::vector<std::thread> waiters;
  for (int i = 0; i < 4; ++i)
    waiters.emplace_back([&] {
      if (WaitForSingleObject(event, 10000) == WAIT_OBJECT_0) ++woken;
    });
  // Setting an event that is already signalled adds nothing, so each signal must be consumed
  // before the next one. The spin for i = 0 lasts until woken reaches 1, or gives up after 10000
  // one-millisecond sleeps.
  for (int i = 0; i < 4; ++i) {
    SetEvent(event);
    for (int spin = 0; woken.load() <= i && spin < 10000; ++spin) Sleep(1);
    EXPECT_EQ(woken.load(), i + 1);
  }
  for (auto& t : waiters) t.join();
  CloseHandle(event);
}

TEST(Events, NamedEventsAreShared) {
  HANDLE a = CreateEventW(nullptr, TRUE, FALSE, L"PlatformTest.Named");
  EXPECT_EQ(GetLastError(), ERROR_SUCCESS);
  HANDLE b = CreateEventW(nullptr, TRUE, FALSE, L"PlatformTest.Named");
  // The last error is the only sign that an existing object was opened, since the call succeeds
  // either way. It must be read before another call changes it.
  EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
  ASSERT_NE(a, b);
  SetEvent(a);
  EXPECT_EQ(WaitForSingleObject(b, 0), WAIT_OBJECT_0);
  EXPECT_EQ(CreateMutexW(nullptr, FALSE, L"PlatformTest.Named"), nullptr);  // other kind
  CloseHandle(a);
  CloseHandle(b);
}

TEST(Handles, CloseAndDuplicate) {
  HANDLE event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  HANDLE copy = nullptr;
  // DUPLICATE_SAME_ACCESS makes the call ignore the access argument, which is why 0 is passed.
  ASSERT_TRUE(DuplicateHandle(GetCurrentProcess(), event, GetCurrentProcess(), &copy, 0, FALSE,
                              DUPLICATE_SAME_ACCESS));
  ASSERT_NE(copy, event);
  EXPECT_TRUE(CloseHandle(event));
  EXPECT_FALSE(CloseHandle(event));  // a closed handle stays invalid
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
  EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_FAILED);
  EXPECT_TRUE(SetEvent(copy));  // the object lives on through the copy
  EXPECT_EQ(WaitForSingleObject(copy, 0), WAIT_OBJECT_0);

  HANDLE moved = nullptr;
  // DUPLICATE_CLOSE_SOURCE closes the source handle as part of the call, leaving moved as the only
  // handle to the event.
  ASSERT_TRUE(DuplicateHandle(GetCurrentProcess(), copy, GetCurrentProcess(), &moved, 0, FALSE,
                              DUPLICATE_CLOSE_SOURCE | DUPLICATE_SAME_ACCESS));
  // Where handle values can be reused, the old value of copy might name another live object, so
  // its failure is checked only where reuse is ruled out.
  if (TestSupport::HandleValuesAreNeverReused()) {
    EXPECT_FALSE(SetEvent(copy));
  }
  // The event is manual-reset, so the signal set through copy is still there and the earlier wait
  // did not use it up.
  EXPECT_EQ(WaitForSingleObject(moved, 0), WAIT_OBJECT_0);
  EXPECT_FALSE(DuplicateHandle(GetCurrentProcess(), moved, nullptr, &copy, 0, FALSE, DUPLICATE_SAME_ACCESS));
  EXPECT_TRUE(CloseHandle(moved));
}

TEST(Mutexes, OwnershipRecursionAndAbandonment) {
  // TRUE makes the creating thread the owner at once. The wait below raises its count to 2, so two
  // releases succeed and a third fails.
  HANDLE mutex = CreateMutexW(nullptr, TRUE, nullptr);
  EXPECT_EQ(WaitForSingleObject(mutex, 0), WAIT_OBJECT_0);  // recursive
  // WAIT_OBJECT_0 is 0, so this start value cannot pass for the expected WAIT_TIMEOUT.
  std::atomic<DWORD> other{0};
  std::thread t([&] {
    other = WaitForSingleObject(mutex, 0);
    EXPECT_FALSE(ReleaseMutex(mutex));
    EXPECT_EQ(GetLastError(), ERROR_NOT_OWNER);
  });
  t.join();
  EXPECT_EQ(other.load(), WAIT_TIMEOUT);
  EXPECT_TRUE(ReleaseMutex(mutex));
  EXPECT_TRUE(ReleaseMutex(mutex));
  EXPECT_FALSE(ReleaseMutex(mutex));

  std::thread owner([&] { EXPECT_EQ(WaitForSingleObject(mutex, 0), WAIT_OBJECT_0); });  // ends owning it
  owner.join();
  // WAIT_ABANDONED still grants ownership, so a release must follow. The abandoned state is
  // reported once, and the next wait gives plain WAIT_OBJECT_0.
  EXPECT_EQ(WaitForSingleObject(mutex, 10000), WAIT_ABANDONED);
  EXPECT_TRUE(ReleaseMutex(mutex));
  EXPECT_EQ(WaitForSingleObject(mutex, 0), WAIT_OBJECT_0);
  EXPECT_TRUE(ReleaseMutex(mutex));
  CloseHandle(mutex);
}

TEST(Mutexes, CMutexWithSingleLockExcludesOtherThreads) {
  CMutex mutex;
  // A plain int on purpose: only the mutex protects it, and lost increments would leave it below 4
  // * 500 = 2000.
  int counter = 0;
  std::vector<std::thread> threads;
  for (int i = 0; i < 4; ++i)
    threads.emplace_back([&] {
      for (int n = 0; n < 500; ++n) {
        // The destructor releases the mutex at the end of each pass, which lets the other threads
        // in.
        CSingleLock lock(&mutex, TRUE);
        ASSERT_TRUE(lock.IsLocked());
        ++counter;
      }
    });
  for (auto& t : threads) t.join();
  EXPECT_EQ(counter, 2000);
}

TEST(CriticalSections, SingleLockLocksUnlocksAndIsRecursive) {
  CCriticalSection section;
  // A critical section is not a kernel object, so it has no handle to wait on.
  EXPECT_EQ(section.m_hObject, nullptr);
  long total = 0;
  std::vector<std::thread> threads;
  for (int i = 0; i < 4; ++i)
    threads.emplace_back([&] {
      for (int n = 0; n < 1000; ++n) {
        // Without the second argument the constructor does not lock, so Lock must be called
        // explicitly.
        CSingleLock lock(&section);
        EXPECT_FALSE(lock.IsLocked());
        EXPECT_TRUE(lock.Lock());
        CSingleLock again(&section, TRUE);  // same thread: recursive
        ++total;
        // This gives back one of two levels. The section stays held through again until the end of
        // the pass.
        EXPECT_TRUE(lock.Unlock());
        EXPECT_FALSE(lock.IsLocked());
      }
    });
  for (auto& t : threads) t.join();
  EXPECT_EQ(total, 4000);
}

TEST(Waits, MultipleObjectsAnyAndAll) {
  // a is manual-reset and b is auto-reset, so a successful wait consumes only the signal of b.
  CEvent a(FALSE, TRUE), b(FALSE, FALSE);
  HANDLE both[] = {a, b};
  EXPECT_EQ(WaitForMultipleObjects(2, both, FALSE, 0), WAIT_TIMEOUT);
  b.SetEvent();
  // The result carries the index of the signalled handle, here 1 for b. The wait also resets b, so
  // it is set again below.
  EXPECT_EQ(WaitForMultipleObjects(2, both, FALSE, 0), WAIT_OBJECT_0 + 1);
  b.SetEvent();
  EXPECT_EQ(WaitForMultipleObjects(2, both, TRUE, 0), WAIT_TIMEOUT);
  EXPECT_EQ(WaitForSingleObject(b, 0), WAIT_OBJECT_0);  // the failed wait-all took nothing
  std::thread setter([&] {
    a.SetEvent();
    b.SetEvent();
  });
  // The wait needs both signals at the same time, so it does not matter that the setter raises
  // them one after the other.
  EXPECT_EQ(WaitForMultipleObjects(2, both, TRUE, 10000), WAIT_OBJECT_0);
  setter.join();
  EXPECT_EQ(WaitForSingleObject(a, 0), WAIT_OBJECT_0);
  EXPECT_EQ(WaitForSingleObject(b, 0), WAIT_TIMEOUT);
  // A wait on zero handles is an invalid call, so it fails rather than timing out.
  EXPECT_EQ(WaitForMultipleObjects(0, nullptr, FALSE, 0), WAIT_FAILED);
}

TEST(Waits, WaitForAllRefusesTheSameObjectTwice) {
  if (TestSupport::RunningUnderWine())
    GTEST_SKIP() << "Wine waits for an object listed twice instead of refusing the wait";
  // The event starts signalled and stays so, which means an unmet wait cannot be the reason for
  // the result below.
  CEvent a(TRUE, TRUE);
  HANDLE twice[] = {a, a};
  EXPECT_EQ(WaitForMultipleObjects(2, twice, TRUE, 0), WAIT_FAILED);
}

TEST(Waits, PlainWaitServesNoSentMessages) {
  // A thread blocked in WaitForSingleObject has no queue activity: posts stay queued.
  CEvent go(FALSE, TRUE);
  // Zero means the thread has not published its id yet, and the main thread yields until it
  // changes.
  std::atomic<DWORD> id{0};
  std::atomic<bool> sawPost{false};
  std::thread t([&] {
    id = TestSupport::ThreadIdWithQueue();
    WaitForSingleObject(go, INFINITE);
    MSG msg;
    sawPost = PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE) != FALSE;
  });
  while (id == 0) std::this_thread::yield();
  // Posted before the event is set, so the message is already queued when the waiter wakes and
  // peeks once without blocking.
  PostThreadMessageW(id, WM_APP, 0, 0);
  go.SetEvent();
  t.join();
  EXPECT_TRUE(sawPost);
}

TEST(Sleeping, SleepWaitsAtLeastTheTime) {
  const auto start = std::chrono::steady_clock::now();
  Sleep(20);
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(20));
}
