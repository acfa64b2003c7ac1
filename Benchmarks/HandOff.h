#pragma once
// The floor the runtime's message hops are measured against: a bare hand-off from one thread to
// another through one mutex + condition-variable queue per direction.

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <mutex>
#include <thread>

struct Hop {
  std::mutex lock;
  std::condition_variable ready;
  std::deque<int> items;
  void Put(int item) {
    {
      std::lock_guard<std::mutex> guard(lock);
      items.push_back(item);
    }
    ready.notify_one();
  }
  int Take() {
    std::unique_lock<std::mutex> guard(lock);
    ready.wait(guard, [&] { return !items.empty(); });
    const int item = items.front();
    items.pop_front();
    return item;
  }
};

// The time of rounds round trips (two hops each) from the calling thread to an echo thread.
inline std::chrono::steady_clock::duration HandOffRoundTrips(long rounds) {
  Hop there, back;
  std::thread echo([&] {
    for (int item; (item = there.Take()) >= 0;)
      back.Put(item);
  });
  long sum = 0;
  const auto start = std::chrono::steady_clock::now();
  for (long i = 0; i < rounds; ++i) {
    there.Put(1);
    sum += back.Take();
  }
  const auto elapsed = std::chrono::steady_clock::now() - start;
  there.Put(-1);
  echo.join();
  if (sum != rounds)
    std::fprintf(stderr, "hand-off: a hop was lost\n");
  return elapsed;
}
