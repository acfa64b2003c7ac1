#pragma once
// POSIX backend: kernel objects behind HANDLEs and the wait machinery shared by Kernel.posix.cpp,
// Messages.posix.cpp and Thread.posix.cpp.

#include "Platform/Types.h"

#include <chrono>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace Platform::Detail {

// What a thread sleeps on while it waits for kernel objects. Objects that change state set
// woken and notify, holding their own mutex, so a waiter can never be gone while notified.
// Every sleep on cv goes through Wait/WaitUntil. They count the sleepers and check ready() once
// more after counting, so a poster that adds its message without the lock and then finds no
// sleeper can skip the wake-up: a sleeper counted after the message was added sees it.
struct Waiter {
  std::mutex mutex;
  std::condition_variable cv;
  bool woken = false;             // guarded by mutex
  std::atomic<int> sleepers{0};   // threads blocked on cv; changed with mutex held

  template <typename Ready>
  void Wait(std::unique_lock<std::mutex>& lock, Ready ready) {
    sleepers.fetch_add(1, std::memory_order_seq_cst);
    if (!ready()) cv.wait(lock);
    sleepers.fetch_sub(1, std::memory_order_relaxed);
  }
  template <typename TimePoint, typename Ready>
  std::cv_status WaitUntil(std::unique_lock<std::mutex>& lock, const TimePoint& deadline, Ready ready) {
    sleepers.fetch_add(1, std::memory_order_seq_cst);
    const std::cv_status status = ready() ? std::cv_status::no_timeout : cv.wait_until(lock, deadline);
    sleepers.fetch_sub(1, std::memory_order_relaxed);
    return status;
  }
  // For a change made without the lock: wakes a sleeper, if there is one.
  void WakeSleeper() {
    if (sleepers.load(std::memory_order_seq_cst) == 0) return;
    // A counted sleeper holds the mutex until it is inside cv.wait; notifying after the lock is
    // released lets it run at once instead of waking into a held mutex.
    { std::lock_guard<std::mutex> lock(mutex); }
    cv.notify_one();
  }

  void Wake() {
    std::lock_guard<std::mutex> lock(mutex);
    woken = true;
    if (sleepers.load(std::memory_order_relaxed) > 0) cv.notify_one();
  }
};

class KernelObject {
public:
  enum Kind { EventKind, MutexKind, ThreadKind };
  explicit KernelObject(Kind k) : kind(k) {}
  virtual ~KernelObject() = default;

  // Both called with mutex held. token identifies the waiting thread (see ThreadToken).
  virtual bool IsSignalled(std::uint64_t token) const = 0;
  virtual DWORD Acquire(std::uint64_t token) = 0;  // WAIT_OBJECT_0 or WAIT_ABANDONED

  void WakeWaiters() {  // mutex held
    for (Waiter* w : waiters) w->Wake();
  }

  const Kind kind;
  std::mutex mutex;
  std::vector<Waiter*> waiters;  // guarded by mutex
};

class ThreadObject : public KernelObject {
public:
  explicit ThreadObject(DWORD id) : KernelObject(ThreadKind), threadId(id) {}
  bool IsSignalled(std::uint64_t) const override { return ended; }
  DWORD Acquire(std::uint64_t) override { return 0; }

  // Marks the thread as ended with its exit code and releases every waiter.
  void SignalEnd(DWORD code) {
    std::lock_guard<std::mutex> lock(mutex);
    exitCode = code;
    ended = true;
    WakeWaiters();
  }

  const DWORD threadId;
  // Guarded by mutex.
  bool ended = false;
  DWORD exitCode = 0;
  DWORD suspendCount = 0;
  std::condition_variable resumed;
};

// A new handle referring to object.
HANDLE NewHandle(std::shared_ptr<KernelObject> object);
// The object of a handle, or null (GetCurrentThread() gives the calling thread's object).
std::shared_ptr<KernelObject> LookupHandle(HANDLE handle);

// A number unique to the calling thread for the life of the process (mutex ownership).
std::uint64_t ThreadToken();
// Releases, as abandoned, the mutexes the calling thread still owns. Called when a thread ends.
void AbandonOwnedMutexes();

// Checked under the waiter's mutex by a wait that also ends on message input.
struct InputCheck {
  virtual bool Ready() = 0;
};

// Resolves handles for a wait; false (and the last error) for an invalid list.
bool ResolveWaitList(DWORD count, const HANDLE* handles, BOOL waitAll,
                     std::vector<std::shared_ptr<KernelObject>>& objects);

// The wait behind WaitForSingleObject/WaitForMultipleObjects/MsgWaitForMultipleObjects, with
// waiter as the calling thread's sleeping place. Returns WAIT_OBJECT_0 + i, WAIT_ABANDONED + i,
// WAIT_TIMEOUT, or WAIT_OBJECT_0 + objects.size() when input->Ready().
DWORD WaitObjects(const std::vector<std::shared_ptr<KernelObject>>& objects, bool waitAll,
                  DWORD milliseconds, Waiter& waiter, InputCheck* input);

}  // namespace Platform::Detail
