// Messaging costs beside a bare mutex + condition-variable hand-off doing the same work:
//   PostHop:      a post to a thread sleeping in its message loop, whose handler posts back
//                 (one iteration = two hops, both ends asleep while waiting).
//   SendRoundTrip: a cross-thread SendMessageW to a window whose thread sleeps in GetMessageW.
//   PostThroughput: posts into one queue while a consumer drains it.
// The hop and the round trip run twice: back to back, and with a pause outside the timing
// before each iteration so that both threads are asleep in their loops when it starts.

#include "Platform/Messages.h"
#include "Platform/Sync.h"
#include "Platform/Thread.h"
#include "Platform/Window.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

namespace {

const UINT UWM_BENCH_PING = RegisterWindowMessageW(L"MessagingBench.Ping");
const UINT UWM_BENCH_COUNT = RegisterWindowMessageW(L"MessagingBench.Count");

struct Item {
  UINT message;
  std::uintptr_t wParam;
  std::intptr_t lParam;
};

// The bare hand-off: one mutex, one condition variable, a deque.
class BareQueue {
public:
  void Push(const Item& item) {
    {
      std::lock_guard<std::mutex> lock(mMutex);
      mItems.push_back(item);
    }
    mCv.notify_one();
  }
  Item Pop() {
    std::unique_lock<std::mutex> lock(mMutex);
    mCv.wait(lock, [&] { return !mItems.empty(); });
    Item item = mItems.front();
    mItems.pop_front();
    return item;
  }

private:
  std::mutex mMutex;
  std::condition_variable mCv;
  std::deque<Item> mItems;
};

// Answers a ping by posting it back to the thread id in lParam; counts UWM_BENCH_COUNT.
class CEchoThread : public CWinThread {
public:
  CEchoThread() { m_bAutoDelete = FALSE; }
  std::atomic<long> mnCount{0};

protected:
  void OnPing(WPARAM wParam, LPARAM lParam) {
    PostThreadMessageW(static_cast<DWORD>(lParam), UWM_BENCH_PING, wParam, 0);
  }
  void OnCount(WPARAM, LPARAM) { mnCount.fetch_add(1, std::memory_order_release); }
  DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CEchoThread, CWinThread)
  ON_REGISTERED_THREAD_MESSAGE(UWM_BENCH_PING, OnPing)
  ON_REGISTERED_THREAD_MESSAGE(UWM_BENCH_COUNT, OnCount)
END_MESSAGE_MAP()

// Lets the other thread fall asleep before the next timed iteration when state.range(0) is 1.
void Settle(benchmark::State& state) {
  if (state.range(0) == 0) return;
  state.PauseTiming();
  std::this_thread::sleep_for(std::chrono::microseconds(200));
  state.ResumeTiming();
}

void StopThread(CWinThread& thread) {
  thread.PostThreadMessage(WM_QUIT, 0, 0);
  WaitForSingleObject(thread.m_hThread, INFINITE);
}

void BM_PostHop(benchmark::State& state) {
  CEchoThread echo;
  echo.CreateThread();
  const DWORD self = GetCurrentThreadId();
  MSG msg;
  for (auto _ : state) {
    Settle(state);
    PostThreadMessageW(echo.m_nThreadID, UWM_BENCH_PING, 1, static_cast<LPARAM>(self));
    GetMessageW(&msg, nullptr, 0, 0);
    benchmark::DoNotOptimize(msg.wParam);
  }
  StopThread(echo);
}
BENCHMARK(BM_PostHop)->Arg(0)->Arg(1)->UseRealTime();

void BM_BarePostHop(benchmark::State& state) {
  BareQueue toEcho, back;
  std::thread echo([&] {
    for (;;) {
      Item item = toEcho.Pop();
      if (item.message == WM_QUIT) return;
      back.Push(item);
    }
  });
  for (auto _ : state) {
    Settle(state);
    toEcho.Push(Item{UWM_BENCH_PING, 1, 0});
    benchmark::DoNotOptimize(back.Pop().wParam);
  }
  toEcho.Push(Item{WM_QUIT, 0, 0});
  echo.join();
}
BENCHMARK(BM_BarePostHop)->Arg(0)->Arg(1)->UseRealTime();

class CEchoWnd : public CWnd {
protected:
  LRESULT OnPing(WPARAM wParam, LPARAM) { return static_cast<LRESULT>(wParam + 1); }
  DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CEchoWnd, CWnd)
  ON_REGISTERED_MESSAGE(UWM_BENCH_PING, OnPing)
END_MESSAGE_MAP()

void BM_SendRoundTrip(benchmark::State& state) {
  CEvent ready(FALSE, TRUE);
  HWND hwnd = nullptr;
  DWORD ownerId = 0;
  std::thread owner([&] {
    CEchoWnd wnd;
    wnd.Create(nullptr, L"echo", 0, RECT{0, 0, 1, 1}, nullptr, 0);
    hwnd = wnd.GetSafeHwnd();
    ownerId = GetCurrentThreadId();
    ready.SetEvent();
    MSG msg;
    while (GetMessageW(&msg, nullptr, 0, 0)) DispatchMessageW(&msg);
  });
  WaitForSingleObject(ready, INFINITE);
  for (auto _ : state) {
    Settle(state);
    benchmark::DoNotOptimize(SendMessageW(hwnd, UWM_BENCH_PING, 1, 0));
  }
  PostThreadMessageW(ownerId, WM_QUIT, 0, 0);
  owner.join();
}
BENCHMARK(BM_SendRoundTrip)->Arg(0)->Arg(1)->UseRealTime();

void BM_BareSendRoundTrip(benchmark::State& state) {
  // A request queue to the owner and a reply slot with its own mutex and condition variable.
  BareQueue requests;
  std::mutex replyMutex;
  std::condition_variable replyCv;
  bool replied = false;
  std::intptr_t reply = 0;
  std::thread owner([&] {
    for (;;) {
      Item item = requests.Pop();
      if (item.message == WM_QUIT) return;
      std::lock_guard<std::mutex> lock(replyMutex);
      reply = static_cast<std::intptr_t>(item.wParam + 1);
      replied = true;
      replyCv.notify_one();
    }
  });
  for (auto _ : state) {
    Settle(state);
    requests.Push(Item{UWM_BENCH_PING, 1, 0});
    std::unique_lock<std::mutex> lock(replyMutex);
    replyCv.wait(lock, [&] { return replied; });
    replied = false;
    benchmark::DoNotOptimize(reply);
  }
  requests.Push(Item{WM_QUIT, 0, 0});
  owner.join();
}
BENCHMARK(BM_BareSendRoundTrip)->Arg(0)->Arg(1)->UseRealTime();

void BM_PostThroughput(benchmark::State& state) {
  CEchoThread consumer;
  consumer.CreateThread();
  long posted = 0;
  for (auto _ : state) {
    PostThreadMessageW(consumer.m_nThreadID, UWM_BENCH_COUNT, 0, 0);
    ++posted;
  }
  while (consumer.mnCount.load(std::memory_order_acquire) < posted) std::this_thread::yield();
  state.SetItemsProcessed(posted);
  StopThread(consumer);
}
BENCHMARK(BM_PostThroughput)->UseRealTime();

void BM_BarePostThroughput(benchmark::State& state) {
  BareQueue queue;
  std::atomic<long> count{0};
  std::thread consumer([&] {
    for (;;) {
      if (queue.Pop().message == WM_QUIT) return;
      count.fetch_add(1, std::memory_order_release);
    }
  });
  long posted = 0;
  for (auto _ : state) {
    queue.Push(Item{UWM_BENCH_COUNT, 0, 0});
    ++posted;
  }
  while (count.load(std::memory_order_acquire) < posted) std::this_thread::yield();
  state.SetItemsProcessed(posted);
  queue.Push(Item{WM_QUIT, 0, 0});
  consumer.join();
}
BENCHMARK(BM_BarePostThroughput)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
