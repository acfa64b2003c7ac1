#pragma once
// Waiting in a test for what another thread or process does, with a generous limit.

#include <chrono>
#include <functional>
#include <thread>

namespace TestSupport {

// Asks done every 20 ms until it holds (true) or seconds have passed (false).
inline bool WaitFor(const std::function<bool()>& done, int seconds = 30) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline)
      return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

}  // namespace TestSupport
