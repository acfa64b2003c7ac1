// POSIX backend: thread message queues, posts and sends, the window table and registered
// messages, which the system provides natively elsewhere. May contain: the queue registry and
// window table, the plain calls of Messages.h (timers included), thread and process ids, the
// message clock.

#include "Platform/Messages.h"

#include "Kernel.posix.h"
#include "ThreadQueue.posix.h"

#include "HandleTable.h"

#include "Platform/Error.h"
#include "Platform/Thread.h"
#include "Platform/Window.h"

#include <algorithm>
#include <mutex>
#include <time.h>
#include <unistd.h>
#include <unordered_map>

namespace Platform::Detail {
namespace {

// The coarse clock is enough for a message time stamp and costs a few nanoseconds per post.
DWORD TickCount() {
  timespec now;
  clock_gettime(CLOCK_MONOTONIC_COARSE, &now);
  return static_cast<DWORD>(static_cast<std::uint64_t>(now.tv_sec) * 1000u + static_cast<std::uint64_t>(now.tv_nsec) / 1000000u);
}

// Thread queues by thread id.
using QueueTable = HandleTable<std::shared_ptr<ThreadState>>;
using WindowTable = HandleTable<std::shared_ptr<WindowRecord>>;

// The process-wide tables are never destroyed: threads may still post while the process exits.
QueueTable& Queues() {
  static auto* table = new QueueTable(0x100, 1);
  return *table;
}

WindowTable& Windows() {
  static auto* table = new WindowTable(0x10000, 2);
  return *table;
}

struct RegisteredMessages {
  std::mutex mutex;
  std::unordered_map<std::wstring, UINT> ids;
  UINT next = 0xC000;
};

RegisteredMessages& Registered() {
  static RegisteredMessages* table = new RegisteredMessages;
  return *table;
}

// The calling thread's queue. A thread started by the platform ends its queue itself
// (EndThreadState); any other thread's queue ends when the thread's thread-locals are destroyed.
thread_local ThreadState* tState = nullptr;

struct ForeignQueue {
  std::shared_ptr<ThreadState> state;
  ~ForeignQueue() {
    if (state && tState == state.get()) {
      EndThreadState();
      state->threadObject->SignalEnd(0);
    }
  }
};

struct PlatformQueue {
  std::shared_ptr<ThreadState> state;
};

thread_local PlatformQueue tPlatform;  // keeps a platform thread's queue alive while it runs

std::shared_ptr<ThreadState> RegisterNew() {
  std::shared_ptr<ThreadState> state;
  Queues().Exclusive()->InsertWith([&](std::uintptr_t id) {
    state = std::make_shared<ThreadState>(static_cast<DWORD>(id));
    return state;
  });
  return state;
}

// The last reference, if this was it, goes after the table's lock.
void Unregister(DWORD id) { Queues().Take(id); }

void Reply(SendRecord* record, LRESULT result) {
  ThreadState* sender = record->sender;
  std::lock_guard<std::mutex> lock(sender->waiter.mutex);
  record->result = result;
  record->done = true;
  sender->waiter.cv.notify_one();  // under the lock: the record dies once the sender sees done
}

// Calls the window procedure of a live window owned by the calling thread; 0 otherwise.
LRESULT CallOwnWindow(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  std::shared_ptr<WindowRecord> record = FindWindowRecord(hwnd);
  if (!record || record->owner.get() != tState || record->wnd == nullptr) return 0;
  return record->wnd->WindowProc(message, wParam, lParam);
}

// Serves every message sent to the calling thread; lock holds the thread's waiter mutex and is
// held again on return. Returns whether anything was served.
bool ServeSends(ThreadState& self, std::unique_lock<std::mutex>& lock) {
  bool served = false;
  while (SendRecord* record = self.sendHead) {
    self.sendHead = record->next;
    if (self.sendHead == nullptr) {
      self.sendTail = nullptr;
      self.hasSends.store(false, std::memory_order_relaxed);
    }
    lock.unlock();
    Reply(record, CallOwnWindow(record->hwnd, record->message, record->wParam, record->lParam));
    served = true;
    lock.lock();
  }
  return served;
}

// Moves the shared posts to the owner's own ring; waiter.mutex held.
void TakePosted(ThreadState& self) {
  PostStack::Node* newestFirst = self.posted.TakeAll();
  if (newestFirst == nullptr) return;
  PostStack::Node* oldestFirst = nullptr;
  while (newestFirst != nullptr) {
    PostStack::Node* next = newestFirst->next;
    newestFirst->next = oldestFirst;
    oldestFirst = newestFirst;
    newestFirst = next;
  }
  for (PostStack::Node* node = oldestFirst; node != nullptr; node = node->next) self.taken.Push(node->msg);
  PostStack::Free(oldestFirst);
}

// Any thread. A post that races with the end of the target's queue may be accepted and then
// dropped with the queue, as if the thread had ended just after taking it.
bool PostTo(ThreadState& target, const MSG& msg) {
  if (target.ended.load(std::memory_order_acquire)) return false;
  target.posted.Push(msg);
  target.waiter.WakeSleeper();
  return true;
}

using TimerClock = std::chrono::steady_clock;

// Thread timer ids come from one counter, so they are unique in the process and never 0.
std::atomic<UINT_PTR> gNextThreadTimerId{1};

bool TimerFits(const TimerRecord& timer, HWND window, UINT filterMin, UINT filterMax) {
  if (!(filterMin == 0 && filterMax == 0) && (WM_TIMER < filterMin || WM_TIMER > filterMax)) return false;
  if (window == nullptr) return true;
  if (window == reinterpret_cast<HWND>(-1)) return timer.hwnd == nullptr;
  return timer.hwnd == window;
}

// The WM_TIMER of the calling thread's earliest due timer that fits the filter. Owner thread,
// without its waiter mutex: the window table is locked here, and posters lock it before the
// waiter. A window that stopped being a window on another thread takes its timers with it here.
bool TakeDueTimer(ThreadState& self, MSG* msg, HWND window, UINT filterMin, UINT filterMax, bool remove) {
  const TimerClock::time_point now = TimerClock::now();
  for (;;) {
    auto due = self.timers.end();
    for (auto it = self.timers.begin(); it != self.timers.end(); ++it) {
      if (it->due <= now && TimerFits(*it, window, filterMin, filterMax) && (due == self.timers.end() || it->due < due->due))
        due = it;
    }
    if (due == self.timers.end()) return false;
    if (due->hwnd != nullptr && !FindWindowRecord(due->hwnd)) {
      self.timers.erase(due);
      continue;
    }
    *msg = MSG{due->hwnd, WM_TIMER, due->id, reinterpret_cast<LPARAM>(due->proc), TickCount()};
    if (remove) due->due = now + due->interval;
    return true;
  }
}

// When the calling thread's next timer that fits the filter is due.
bool NextTimerDue(const ThreadState& self, TimerClock::time_point& next, HWND window = nullptr, UINT filterMin = 0,
                  UINT filterMax = 0) {
  bool found = false;
  for (const TimerRecord& timer : self.timers) {
    if (TimerFits(timer, window, filterMin, filterMax) && (!found || timer.due < next)) {
      next = timer.due;
      found = true;
    }
  }
  return found;
}

std::vector<TimerRecord>::iterator FindTimer(ThreadState& self, HWND window, UINT_PTR id) {
  return std::find_if(self.timers.begin(), self.timers.end(),
                      [&](const TimerRecord& timer) { return timer.hwnd == window && timer.id == id; });
}

}  // namespace

ThreadState* CurrentStateIfAny() { return tState; }

void EndWindowTimers(HWND hwnd) {
  ThreadState* self = tState;
  if (self == nullptr) return;
  self->timers.erase(std::remove_if(self->timers.begin(), self->timers.end(),
                                    [&](const TimerRecord& timer) { return timer.hwnd == hwnd; }),
                     self->timers.end());
}

ThreadState& CurrentState() {
  if (tState == nullptr) {
    thread_local ForeignQueue foreign;
    foreign.state = RegisterNew();
    tState = foreign.state.get();
  }
  return *tState;
}

std::shared_ptr<ThreadState> CurrentStateShared() { return Queues().Find(CurrentState().id); }

std::shared_ptr<ThreadState> NewThreadState() { return RegisterNew(); }

void AdoptThreadState(const std::shared_ptr<ThreadState>& state) {
  tPlatform.state = state;
  tState = state.get();
}

void DiscardThreadState(const std::shared_ptr<ThreadState>& state) {
  {
    std::lock_guard<std::mutex> lock(state->waiter.mutex);
    state->ended.store(true, std::memory_order_release);
    PostStack::Free(state->posted.TakeAll());
  }
  Unregister(state->id);
}

void EndThreadState() {
  ThreadState* self = tState;
  if (self == nullptr) return;
  // 1. No new post can find the queue.
  Unregister(self->id);
  // 2. Sends that arrive later see the end; those waiting are answered with 0.
  SendRecord* pending;
  {
    std::lock_guard<std::mutex> lock(self->waiter.mutex);
    self->ended.store(true, std::memory_order_release);
    PostStack::Free(self->posted.TakeAll());
    pending = self->sendHead;
    self->sendHead = self->sendTail = nullptr;
    self->hasSends.store(false, std::memory_order_relaxed);
  }
  self->taken.Clear();
  self->timers.clear();
  while (pending) {
    SendRecord* next = pending->next;
    Reply(pending, 0);
    pending = next;
  }
  // 3. The thread's windows stop being windows.
  std::vector<std::shared_ptr<WindowRecord>> gone;
  {
    auto windows = Windows().Exclusive();
    for (auto it = windows->begin(); it != windows->end();) {
      if (it->second->owner.get() == self) {
        gone.push_back(std::move(it->second));
        it = windows->Erase(it);
      } else {
        ++it;
      }
    }
  }
  tState = nullptr;
  tPlatform.state.reset();
}

HWND RegisterWindow(const std::shared_ptr<WindowRecord>& record) {
  Windows().Exclusive()->InsertWith([&](std::uintptr_t value) {
    record->handle = reinterpret_cast<HWND>(value);
    return record;
  });
  return record->handle;
}

std::shared_ptr<WindowRecord> FindWindowRecord(HWND hwnd) { return Windows().Find(HandleValue(hwnd)); }

// The last reference, if this was it, goes after the table's lock.
void UnregisterWindow(HWND hwnd) { Windows().Take(HandleValue(hwnd)); }

std::vector<std::shared_ptr<WindowRecord>> ChildWindows(HWND hwnd) {
  std::vector<std::shared_ptr<WindowRecord>> children;
  auto windows = Windows().Shared();
  for (auto& entry : *windows) {
    std::lock_guard<std::mutex> recordLock(entry.second->mutex);
    if (entry.second->parent == hwnd) children.push_back(entry.second);
  }
  return children;
}

}  // namespace Platform::Detail

using namespace Platform::Detail;

UINT RegisterWindowMessageW(LPCWSTR name) {
  if (name == nullptr || *name == 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  RegisteredMessages& table = Registered();
  std::lock_guard<std::mutex> lock(table.mutex);
  auto it = table.ids.find(name);
  if (it != table.ids.end()) return it->second;
  if (table.next > 0xFFFF) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return 0;
  }
  const UINT id = table.next++;
  table.ids.emplace(name, id);
  return id;
}

DWORD GetCurrentThreadId() { return CurrentState().id; }

DWORD GetCurrentProcessId() { return static_cast<DWORD>(getpid()); }

BOOL PostThreadMessageW(DWORD threadId, UINT message, WPARAM wParam, LPARAM lParam) {
  const MSG msg{nullptr, message, wParam, lParam, TickCount()};
  auto threads = Queues().Shared();  // keeps the target alive during the post
  const std::shared_ptr<ThreadState>* target = threads->Find(threadId);
  if (target == nullptr || !PostTo(**target, msg)) {
    SetLastError(ERROR_INVALID_THREAD_ID);
    return FALSE;
  }
  return TRUE;
}

BOOL PostMessageW(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  const MSG msg{window, message, wParam, lParam, TickCount()};
  auto windows = Windows().Shared();
  const std::shared_ptr<WindowRecord>* target = windows->Find(HandleValue(window));
  if (target == nullptr || !PostTo(*(*target)->owner, msg)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  return TRUE;
}

LRESULT SendMessageW(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  std::shared_ptr<WindowRecord> record = FindWindowRecord(window);
  if (!record) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return 0;
  }
  ThreadState& self = CurrentState();
  ThreadState& owner = *record->owner;
  if (&owner == &self) return record->wnd ? record->wnd->WindowProc(message, wParam, lParam) : 0;

  SendRecord send{window, message, wParam, lParam, &self};
  bool asleep;
  {
    std::lock_guard<std::mutex> lock(owner.waiter.mutex);
    if (owner.ended) return 0;
    if (owner.sendTail) owner.sendTail->next = &send;
    else owner.sendHead = &send;
    owner.sendTail = &send;
    owner.hasSends.store(true, std::memory_order_release);
    asleep = owner.waiter.sleepers.load(std::memory_order_relaxed) > 0;
  }
  // After the unlock, so that the owner does not wake into a held mutex; record keeps it alive.
  if (asleep) owner.waiter.cv.notify_one();
  // Serve sends to this thread until the owner answers (or ends, which answers 0).
  std::unique_lock<std::mutex> lock(self.waiter.mutex);
  while (!send.done) {
    if (!ServeSends(self, lock)) self.waiter.Wait(lock, [] { return false; });
  }
  return send.result;
}

BOOL GetMessageW(LPMSG msg, HWND window, UINT filterMin, UINT filterMax) {
  ThreadState& self = CurrentState();
  // Fast path: no send waiting and a message already taken from the shared ring.
  if (!self.hasSends.load(std::memory_order_acquire) && self.taken.Take(msg, window, filterMin, filterMax, true))
    return msg->message == WM_QUIT ? FALSE : TRUE;
  std::unique_lock<std::mutex> lock(self.waiter.mutex);
  for (;;) {
    ServeSends(self, lock);
    TakePosted(self);
    if (self.taken.Take(msg, window, filterMin, filterMax, true)) break;
    TimerClock::time_point next;
    if (!NextTimerDue(self, next, window, filterMin, filterMax)) {
      self.waiter.Wait(lock, [&] { return !self.posted.Empty(); });
      continue;
    }
    lock.unlock();
    const bool timer = TakeDueTimer(self, msg, window, filterMin, filterMax, true);
    lock.lock();
    if (timer) break;
    if (NextTimerDue(self, next, window, filterMin, filterMax))
      self.waiter.WaitUntil(lock, next, [&] { return !self.posted.Empty(); });
  }
  return msg->message == WM_QUIT ? FALSE : TRUE;
}

BOOL PeekMessageW(LPMSG msg, HWND window, UINT filterMin, UINT filterMax, UINT removeFlags) {
  ThreadState& self = CurrentState();
  std::unique_lock<std::mutex> lock(self.waiter.mutex);
  const UINT kinds = removeFlags & 0xFFFF0000u;
  if (kinds == 0 || (kinds & PM_QS_SENDMESSAGE)) ServeSends(self, lock);
  if (kinds != 0 && !(kinds & PM_QS_POSTMESSAGE)) return FALSE;
  TakePosted(self);
  const bool remove = (removeFlags & PM_REMOVE) != 0;
  if (self.taken.Take(msg, window, filterMin, filterMax, remove)) return TRUE;
  if (self.timers.empty() || (kinds != 0 && !(kinds & (QS_TIMER << 16)))) return FALSE;
  lock.unlock();
  return TakeDueTimer(self, msg, window, filterMin, filterMax, remove) ? TRUE : FALSE;
}

LRESULT DispatchMessageW(const MSG* msg) {
  if (msg == nullptr) return 0;
  ThreadState& self = CurrentState();
  if (msg->message == WM_TIMER && msg->lParam != 0) {
    // Only a procedure that one of this thread's timers names is called, not whatever a posted
    // message claims.
    auto timer = FindTimer(self, msg->hwnd, msg->wParam);
    if (timer != self.timers.end() && reinterpret_cast<LPARAM>(timer->proc) == msg->lParam)
      timer->proc(msg->hwnd, WM_TIMER, msg->wParam, TickCount());
    return 0;
  }
  if (msg->hwnd == nullptr) return 0;
  return CallOwnWindow(msg->hwnd, msg->message, msg->wParam, msg->lParam);
}

BOOL TranslateMessage(const MSG*) { return FALSE; }

void PostQuitMessage(int exitCode) {
  ThreadState& self = CurrentState();
  PostTo(self, MSG{nullptr, WM_QUIT, static_cast<WPARAM>(static_cast<std::intptr_t>(exitCode)), 0, TickCount()});
}

namespace {

struct QueueInput : InputCheck {
  ThreadState& self;
  DWORD mask;
  QueueInput(ThreadState& s, DWORD m) : self(s), mask(m) {}
  bool Ready() override {  // self.waiter.mutex held
    if ((mask & QS_SENDMESSAGE) && self.sendHead) return true;
    return (mask & (QS_POSTMESSAGE | QS_ALLPOSTMESSAGE)) && !(self.posted.Empty() && self.taken.Empty());
  }
};

}  // namespace

DWORD MsgWaitForMultipleObjects(DWORD count, const HANDLE* objects, BOOL waitAll, DWORD milliseconds,
                                DWORD wakeMask) {
  std::vector<std::shared_ptr<KernelObject>> list;
  if (!ResolveWaitList(count, objects, waitAll, list)) return WAIT_FAILED;
  ThreadState& self = CurrentState();
  QueueInput input(self, wakeMask);
  // With timers, the wait is cut at the next one that is due, which counts as input.
  const bool timers = (wakeMask & QS_TIMER) && !self.timers.empty();
  const TimerClock::time_point deadline = TimerClock::now() + std::chrono::milliseconds(milliseconds);
  DWORD r;
  for (;;) {
    DWORD slice = milliseconds;
    TimerClock::time_point next;
    if (timers && NextTimerDue(self, next)) {
      const TimerClock::time_point now = TimerClock::now();
      if (next <= now) return WAIT_OBJECT_0 + count;
      const TimerClock::time_point until = milliseconds == INFINITE ? next : std::min(next, deadline);
      const auto left = std::chrono::ceil<std::chrono::milliseconds>(until - now).count();
      slice = static_cast<DWORD>(std::max<long long>(left, 0));
    }
    r = WaitObjects(list, waitAll != FALSE, slice, self.waiter, &input);
    if (r != WAIT_TIMEOUT || slice == milliseconds) break;
    if (milliseconds != INFINITE && TimerClock::now() >= deadline) break;
  }
  if (r == WAIT_OBJECT_0 + count && (wakeMask & QS_SENDMESSAGE)) {
    std::unique_lock<std::mutex> lock(self.waiter.mutex);
    ServeSends(self, lock);
  }
  return r;
}

UINT_PTR SetTimer(HWND window, UINT_PTR id, UINT milliseconds, TIMERPROC proc) {
  ThreadState& self = CurrentState();
  if (window != nullptr) {
    std::shared_ptr<WindowRecord> record = FindWindowRecord(window);
    if (!record) {
      SetLastError(ERROR_INVALID_WINDOW_HANDLE);
      return 0;
    }
    if (record->owner.get() != &self) {
      SetLastError(ERROR_ACCESS_DENIED);
      return 0;
    }
  }
  const std::chrono::milliseconds interval(std::clamp<UINT>(milliseconds, USER_TIMER_MINIMUM, USER_TIMER_MAXIMUM));
  const TimerClock::time_point due = TimerClock::now() + interval;
  auto existing = FindTimer(self, window, id);
  if (existing != self.timers.end() && (window != nullptr || id != 0)) {
    existing->proc = proc;
    existing->interval = interval;
    existing->due = due;
  } else {
    if (window == nullptr) id = gNextThreadTimerId.fetch_add(1, std::memory_order_relaxed);
    self.timers.push_back(TimerRecord{window, id, proc, interval, due});
  }
  if (window == nullptr) return id;
  return id != 0 ? id : 1;
}

BOOL KillTimer(HWND window, UINT_PTR id) {
  ThreadState* self = CurrentStateIfAny();
  if (self != nullptr) {
    auto timer = FindTimer(*self, window, id);
    if (timer != self->timers.end()) {
      self->timers.erase(timer);
      return TRUE;
    }
  }
  SetLastError(ERROR_INVALID_PARAMETER);
  return FALSE;
}
