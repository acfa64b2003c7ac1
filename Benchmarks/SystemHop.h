#pragma once
// Windows: the system's own floor of a message hop, PostThreadMessageW to a thread waiting in
// GetMessageW, measured between two threads of their own that use nothing of the framework.

#include <windows.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>

// The time of rounds round trips (two hops each): one thread posts and waits in GetMessageW, the
// other waits in GetMessageW and posts back.
inline std::chrono::steady_clock::duration SystemRoundTrips(long rounds) {
  constexpr UINT kPing = WM_APP + 1;
  std::atomic<DWORD> echoId{0};
  std::thread echo([&] {
    MSG msg;
    PeekMessageW(&msg, nullptr, WM_NULL, WM_NULL, PM_NOREMOVE);  // the queue exists before the first post
    echoId = GetCurrentThreadId();
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
      if (msg.message == kPing)
        PostThreadMessageW(static_cast<DWORD>(msg.lParam), kPing, msg.wParam + 1, 0);
    }
  });
  std::chrono::steady_clock::duration elapsed{};
  std::thread pinger([&] {
    MSG msg;
    PeekMessageW(&msg, nullptr, WM_NULL, WM_NULL, PM_NOREMOVE);
    while (echoId.load() == 0)
      std::this_thread::yield();
    const auto self = static_cast<LPARAM>(GetCurrentThreadId());
    WPARAM sum = 0;
    const auto start = std::chrono::steady_clock::now();
    for (long i = 0; i < rounds; ++i) {
      PostThreadMessageW(echoId, kPing, 0, self);
      if (GetMessageW(&msg, nullptr, 0, 0) > 0)
        sum += msg.wParam;
    }
    elapsed = std::chrono::steady_clock::now() - start;
    if (sum != static_cast<WPARAM>(rounds))
      std::fprintf(stderr, "system hop: a post was lost\n");
  });
  pinger.join();
  PostThreadMessageW(echoId, WM_QUIT, 0, 0);
  echo.join();
  return elapsed;
}
