#pragma once
// POSIX backend: per-thread message queues and the window table, shared by Messages.posix.cpp,
// Thread.posix.cpp, Window.posix.cpp and Kernel.posix.cpp.

#include "Kernel.posix.h"

#include "MessageQueue.h"

#include "Platform/Messages.h"
#include "Platform/Window.h"

#include <atomic>
#include <chrono>
#include <vector>

namespace Platform::Detail {

struct ThreadState;

// A timer of SetTimer. Timers belong to the thread that set them and are touched by it alone.
struct TimerRecord {
  HWND hwnd;  // null for a thread timer
  UINT_PTR id;
  TIMERPROC proc;
  std::chrono::milliseconds interval;
  std::chrono::steady_clock::time_point due;
};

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
  std::vector<TimerRecord> timers;    // owner thread only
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

HWND RegisterWindow(const std::shared_ptr<WindowRecord>& record);
std::shared_ptr<WindowRecord> FindWindowRecord(HWND hwnd);
void UnregisterWindow(HWND hwnd);
// Records of live windows whose parent is hwnd.
std::vector<std::shared_ptr<WindowRecord>> ChildWindows(HWND hwnd);
// Ends the timers of a window that the calling thread (its owner) destroys.
void EndWindowTimers(HWND hwnd);

}  // namespace Platform::Detail
