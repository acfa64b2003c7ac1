#pragma once
// The end of the runtime plug-in's ping loop (CMD_PING_LOOP), as the runtime benchmarks wait for
// it on the host's thread: each start tells the host's main window, which that thread owns, and
// waits for it, so the wait serves what is sent to the thread meanwhile.

#include "Recorder.h"

#include "Platform/Messages.h"

#include <chrono>

// True once the loop has ended, false after a minute without.
inline bool PingsDone() {
  const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!RecorderWaitFor("pings-done", 1, 0)) {
    if (std::chrono::steady_clock::now() > limit)
      return false;
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 1, QS_SENDMESSAGE);
    // The wait only wakes for a send on Windows; the peek serves it.
    MSG msg;
    PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE | PM_QS_SENDMESSAGE);
  }
  return true;
}
