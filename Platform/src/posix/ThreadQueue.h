#pragma once
// Per-thread message queues and the window table, shared by Messages.cpp, Thread.cpp and
// Window.cpp.

#include "Kernel.h"

#include "Platform/Messages.h"
#include "Platform/Window.h"

#include <atomic>

class CWinThread;

namespace Platform::Detail {

struct ThreadState;

// A message sent from another thread; lives on the sender's stack until done.
struct SendRecord {
  HWND hwnd;
  UINT message;
  WPARAM wParam;
  LPARAM lParam;
  ThreadState* sender;
  SendRecord* next = nullptr;
  LRESULT result = 0;  // guarded by the sender's waiter mutex
  bool done = false;   // guarded by the sender's waiter mutex
};

// Posted messages in order, in a ring that only grows, so a post allocates nothing once warm.
// Its capacity is a power of two, so positions wrap with a mask.
class MessageRing {
public:
  bool Empty() const { return mCount == 0; }
  void Push(const MSG& msg);
  // Finds the first message that fits the filter (WM_QUIT always fits); removes it if asked.
  bool Take(MSG* out, HWND window, UINT filterMin, UINT filterMax, bool remove);
  void Clear() { mHead = mCount = 0; }

private:
  std::vector<MSG> mItems;
  std::size_t mHead = 0;
  std::size_t mCount = 0;
};

// Messages posted by any thread: a lock-free stack, newest first, that the owner empties in one
// exchange. Posters never wait for each other or for the owner.
class PostStack {
public:
  struct Node {
    MSG msg;
    Node* next;
  };
  PostStack() = default;
  PostStack(const PostStack&) = delete;
  PostStack& operator=(const PostStack&) = delete;
  ~PostStack() { Free(TakeAll()); }

  void Push(const MSG& msg) {
    Node* node = new Node{msg, mHead.load(std::memory_order_relaxed)};
    while (!mHead.compare_exchange_weak(node->next, node, std::memory_order_seq_cst, std::memory_order_relaxed)) {
    }
  }
  Node* TakeAll() { return mHead.exchange(nullptr, std::memory_order_acquire); }
  bool Empty() const { return mHead.load(std::memory_order_seq_cst) == nullptr; }
  static void Free(Node* node) {
    while (node != nullptr) {
      Node* next = node->next;
      delete node;
      node = next;
    }
  }

private:
  std::atomic<Node*> mHead{nullptr};
};

// One thread's queue. waiter.mutex guards sendHead/sendTail. The owner thread moves posted
// messages in batches to taken, which only it touches, so a busy consumer touches the shared
// stack once per batch rather than once per message; taken holds the older messages.
struct ThreadState {
  explicit ThreadState(DWORD id) : id(id), threadObject(std::make_shared<ThreadObject>(id)) {}

  const DWORD id;
  Waiter waiter;
  PostStack posted;
  MessageRing taken;                  // owner thread only
  std::atomic<bool> hasSends{false};  // sendHead != null, readable without the lock
  SendRecord* sendHead = nullptr;
  SendRecord* sendTail = nullptr;
  std::atomic<bool> ended{false};     // set once, with waiter.mutex held
  const std::shared_ptr<ThreadObject> threadObject;
};

struct WindowRecord {
  HWND handle = nullptr;
  CWnd* wnd = nullptr;                  // used on the owner thread only
  std::shared_ptr<ThreadState> owner;
  HWND parent = nullptr;
  UINT controlId = 0;
  DWORD style = 0;
  RECT rect{};
  std::atomic<bool> destroying{false};  // DestroyWindow has begun
  std::mutex mutex;                     // guards the fields below
  std::wstring className;
  std::wstring text;
  HICON iconSmall = nullptr;
  HICON iconBig = nullptr;
};

// The calling thread's queue, created and registered on first use.
ThreadState& CurrentState();
std::shared_ptr<ThreadState> CurrentStateShared();
// The calling thread's queue if it has one, else null.
ThreadState* CurrentStateIfAny();

// A queue for a thread about to be started; registered, so posts to its id work at once.
std::shared_ptr<ThreadState> NewThreadState();
// Makes state the calling thread's queue (a thread started by the platform).
void AdoptThreadState(const std::shared_ptr<ThreadState>& state);
// Ends the calling platform thread's queue: unregisters it, drops its posts, answers waiting
// sends with 0, and takes its windows out of the table.
void EndThreadState();
// Ends a queue that never got a thread (thread creation failed).
void DiscardThreadState(const std::shared_ptr<ThreadState>& state);

// The CWinThread of the calling thread (trivially destructible, safe at any time).
CWinThread*& CurrentThreadObject();

HWND RegisterWindow(const std::shared_ptr<WindowRecord>& record);
std::shared_ptr<WindowRecord> FindWindowRecord(HWND hwnd);
void UnregisterWindow(HWND hwnd);
// Records of live windows whose parent is hwnd.
std::vector<std::shared_ptr<WindowRecord>> ChildWindows(HWND hwnd);

}  // namespace Platform::Detail
