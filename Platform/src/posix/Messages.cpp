// POSIX backend: thread message queues, posts and sends, the window table and registered
// messages, which the system provides natively elsewhere. May contain: the queue registry and
// window table, the plain calls of Messages.h, thread and process ids, the message clock.

#include "Platform/Messages.h"

#include "Kernel.h"
#include "ThreadQueue.h"

#include "HandleTable.h"

#include "Platform/Error.h"
#include "Platform/Thread.h"
#include "Platform/Window.h"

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

}  // namespace

ThreadState* CurrentStateIfAny() { return tState; }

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
