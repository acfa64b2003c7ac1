#include "LoadLocks.h"

#include "ThreadWait.h"

#include "Platform/Sync.h"

namespace {

// A recursive lock whose waiters serve sent messages. Taking it when it is free, or again, and
// giving it back with nobody waiting make no system call: every request of a plug-in takes it,
// and on Windows each wait for a kernel mutex and each release is a round trip to the system
// (under Wine, to its server). A waiter sleeps on an auto-reset event that a release sets.
class ServingLock {
public:
  void Lock() {
    const DWORD self = GetCurrentThreadId();
    std::unique_lock<std::mutex> guard(mState);
    while (mOwner != 0 && mOwner != self) {
      ++mWaiters;
      guard.unlock();
      // Without its event (it could not be made) a waiter polls.
      if (WaitServingSends(mWake) == WAIT_FAILED)
        Sleep(1);
      guard.lock();
      --mWaiters;
    }
    mOwner = self;
    ++mDepth;
  }

  void Unlock() {
    {
      std::lock_guard<std::mutex> guard(mState);
      if (--mDepth > 0)
        return;
      mOwner = 0;
      if (mWaiters == 0)
        return;
    }
    // A waiter that has not started its wait yet finds the event set and tries again.
    SetEvent(mWake);
  }

private:
  std::mutex mState;
  DWORD mOwner = 0;  // thread ids are never 0
  unsigned mDepth = 0;
  unsigned mWaiters = 0;
  HANDLE mWake = CreateEventW(nullptr, FALSE, FALSE, nullptr);
};

ServingLock& TheLoadUnloadLock() {
  // Never destroyed: a plug-in thread may still be ending while the library's statics go.
  static ServingLock* lock = new ServingLock;
  return *lock;
}

}  // namespace

std::mutex& LoadedSlotLock() {
  static std::mutex* lock = new std::mutex;
  return *lock;
}

LoadUnloadLock::LoadUnloadLock() { TheLoadUnloadLock().Lock(); }

LoadUnloadLock::~LoadUnloadLock() { TheLoadUnloadLock().Unlock(); }
