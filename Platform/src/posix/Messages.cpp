// Message queues, posts and sends, the window table and registered messages.

#include "Platform/Messages.h"

#include "Kernel.h"
#include "ThreadQueue.h"

#include "Platform/Error.h"
#include "Platform/Thread.h"
#include "Platform/Window.h"

#include <shared_mutex>
#include <time.h>
#include <unistd.h>
#include <unordered_map>

namespace Platform::Detail {

bool ResolveWaitList(DWORD count, const HANDLE* handles, BOOL waitAll,
                     std::vector<std::shared_ptr<KernelObject>>& objects);

namespace {

// The coarse clock is enough for a message time stamp and costs a few nanoseconds per post.
DWORD TickCount() {
  timespec now;
  clock_gettime(CLOCK_MONOTONIC_COARSE, &now);
  return static_cast<DWORD>(static_cast<std::uint64_t>(now.tv_sec) * 1000u + static_cast<std::uint64_t>(now.tv_nsec) / 1000000u);
}

bool Fits(const MSG& m, HWND window, UINT filterMin, UINT filterMax) {
  if (m.message == WM_QUIT) return true;
  if (window == reinterpret_cast<HWND>(static_cast<std::intptr_t>(-1))) {
    if (m.hwnd != nullptr) return false;
  } else if (window != nullptr && m.hwnd != window) {
    return false;
  }
  if (filterMin == 0 && filterMax == 0) return true;
  return m.message >= filterMin && m.message <= filterMax;
}

struct QueueRegistry {
  std::shared_mutex mutex;
  std::unordered_map<DWORD, std::shared_ptr<ThreadState>> threads;
  DWORD nextId = 0x100;
};

// The process-wide tables are never destroyed: threads may still post while the process exits.
QueueRegistry& Queues() {
  static QueueRegistry* registry = new QueueRegistry;
  return *registry;
}

struct WindowTable {
  std::shared_mutex mutex;
  std::unordered_map<std::uintptr_t, std::shared_ptr<WindowRecord>> windows;
  std::uintptr_t next = 0x10000;
};

WindowTable& Windows() {
  static WindowTable* table = new WindowTable;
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
  QueueRegistry& q = Queues();
  std::unique_lock<std::shared_mutex> lock(q.mutex);
  auto state = std::make_shared<ThreadState>(q.nextId++);
  q.threads.emplace(state->id, state);
  return state;
}

void Unregister(DWORD id) {
  std::shared_ptr<ThreadState> last;
  QueueRegistry& q = Queues();
  std::unique_lock<std::shared_mutex> lock(q.mutex);
  auto it = q.threads.find(id);
  if (it != q.threads.end()) {
    last = std::move(it->second);
    q.threads.erase(it);
  }
}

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

}  // namespace

void MessageRing::Push(const MSG& msg) {
  if (mCount == mItems.size()) {
    std::vector<MSG> bigger(mItems.empty() ? 64 : mItems.size() * 2);
    for (std::size_t i = 0; i < mCount; ++i) bigger[i] = mItems[(mHead + i) & (mItems.size() - 1)];
    mItems.swap(bigger);
    mHead = 0;
  }
  mItems[(mHead + mCount) & (mItems.size() - 1)] = msg;
  ++mCount;
}

bool MessageRing::Take(MSG* out, HWND window, UINT filterMin, UINT filterMax, bool remove) {
  const std::size_t mask = mItems.size() - 1;
  for (std::size_t i = 0; i < mCount; ++i) {
    const MSG& m = mItems[(mHead + i) & mask];
    if (!Fits(m, window, filterMin, filterMax)) continue;
    if (out) *out = m;
    if (remove) {
      if (i == 0) {
        mHead = (mHead + 1) & mask;
      } else {
        for (std::size_t j = i; j + 1 < mCount; ++j) mItems[(mHead + j) & mask] = mItems[(mHead + j + 1) & mask];
      }
      --mCount;
    }
    return true;
  }
  return false;
}

ThreadState* CurrentStateIfAny() { return tState; }

ThreadState& CurrentState() {
  if (tState == nullptr) {
    thread_local ForeignQueue foreign;
    foreign.state = RegisterNew();
    tState = foreign.state.get();
  }
  return *tState;
}

std::shared_ptr<ThreadState> CurrentStateShared() {
  ThreadState& state = CurrentState();
  QueueRegistry& q = Queues();
  std::shared_lock<std::shared_mutex> lock(q.mutex);
  auto it = q.threads.find(state.id);
  return it == q.threads.end() ? nullptr : it->second;
}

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
  while (pending) {
    SendRecord* next = pending->next;
    Reply(pending, 0);
    pending = next;
  }
  // 3. The thread's windows stop being windows.
  std::vector<std::shared_ptr<WindowRecord>> gone;
  {
    WindowTable& table = Windows();
    std::unique_lock<std::shared_mutex> lock(table.mutex);
    for (auto it = table.windows.begin(); it != table.windows.end();) {
      if (it->second->owner.get() == self) {
        gone.push_back(std::move(it->second));
        it = table.windows.erase(it);
      } else {
        ++it;
      }
    }
  }
  tState = nullptr;
  tPlatform.state.reset();
}

CWinThread*& CurrentThreadObject() {
  thread_local CWinThread* current = nullptr;
  return current;
}

HWND RegisterWindow(const std::shared_ptr<WindowRecord>& record) {
  WindowTable& table = Windows();
  std::unique_lock<std::shared_mutex> lock(table.mutex);
  const std::uintptr_t value = table.next;
  table.next += 2;
  record->handle = reinterpret_cast<HWND>(value);
  table.windows.emplace(value, record);
  return record->handle;
}

std::shared_ptr<WindowRecord> FindWindowRecord(HWND hwnd) {
  WindowTable& table = Windows();
  std::shared_lock<std::shared_mutex> lock(table.mutex);
  auto it = table.windows.find(reinterpret_cast<std::uintptr_t>(hwnd));
  return it == table.windows.end() ? nullptr : it->second;
}

void UnregisterWindow(HWND hwnd) {
  std::shared_ptr<WindowRecord> last;
  WindowTable& table = Windows();
  std::unique_lock<std::shared_mutex> lock(table.mutex);
  auto it = table.windows.find(reinterpret_cast<std::uintptr_t>(hwnd));
  if (it != table.windows.end()) {
    last = std::move(it->second);
    table.windows.erase(it);
  }
}

std::vector<std::shared_ptr<WindowRecord>> ChildWindows(HWND hwnd) {
  std::vector<std::shared_ptr<WindowRecord>> children;
  WindowTable& table = Windows();
  std::shared_lock<std::shared_mutex> lock(table.mutex);
  for (auto& entry : table.windows) {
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
  QueueRegistry& q = Queues();
  std::shared_lock<std::shared_mutex> lock(q.mutex);  // keeps the target alive during the post
  auto it = q.threads.find(threadId);
  if (it == q.threads.end() || !PostTo(*it->second, msg)) {
    SetLastError(ERROR_INVALID_THREAD_ID);
    return FALSE;
  }
  return TRUE;
}

BOOL PostMessageW(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  const MSG msg{window, message, wParam, lParam, TickCount()};
  WindowTable& table = Windows();
  std::shared_lock<std::shared_mutex> lock(table.mutex);
  auto it = table.windows.find(reinterpret_cast<std::uintptr_t>(window));
  if (it == table.windows.end() || !PostTo(*it->second->owner, msg)) {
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
    self.waiter.Wait(lock, [&] { return !self.posted.Empty(); });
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
  return self.taken.Take(msg, window, filterMin, filterMax, (removeFlags & PM_REMOVE) != 0) ? TRUE : FALSE;
}

LRESULT DispatchMessageW(const MSG* msg) {
  if (msg == nullptr || msg->hwnd == nullptr) return 0;
  CurrentState();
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
  const DWORD r = WaitObjects(list, waitAll != FALSE, milliseconds, self.waiter, &input);
  if (r == WAIT_OBJECT_0 + count && (wakeMask & QS_SENDMESSAGE)) {
    std::unique_lock<std::mutex> lock(self.waiter.mutex);
    ServeSends(self, lock);
  }
  return r;
}
