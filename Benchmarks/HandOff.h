#pragma once
// The floor the runtime's message hops are measured against: a bare hand-off from one thread to
// another through one mutex + condition-variable queue per direction.

#include <condition_variable>
#include <deque>
#include <mutex>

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
