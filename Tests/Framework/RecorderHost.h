#pragma once
// What the fault and soak tests share: the recorder's events, a host main window that records
// what reaches it, waits that pump the host thread's queue, and checks that libraries and
// threads are gone. The test's main thread plays the host.

#include "MessageLibrary.h"
#include "Recorder.h"

#include "Platform/Messages.h"
#include "Platform/Window.h"

#include <dlfcn.h>
#include <dirent.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace recorder_host {

struct Event {
  std::string who;
  std::string what;
  long long a;
  long long b;
};

inline std::vector<Event> Events() {
  std::vector<Event> events;
  const int count = RecorderCount();
  for (int i = 0; i < count; ++i) {
    char who[64];
    char what[64];
    Event event{};
    if (RecorderGet(i, who, sizeof who, what, sizeof what, &event.a, &event.b)) {
      event.who = who;
      event.what = what;
      events.push_back(event);
    }
  }
  return events;
}

// Events of what (and who, unless empty).
inline int Count(const std::string& who, const std::string& what) {
  int n = 0;
  for (const Event& event : Events())
    n += (who.empty() || event.who == who) && event.what == what;
  return n;
}

inline bool LibraryGone(const std::string& path) {
  void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
  if (handle != nullptr)
    dlclose(handle);
  return handle == nullptr;
}

// Threads of this process, the calling one included.
inline int ThreadCount() {
  int count = 0;
  if (DIR* dir = opendir("/proc/self/task")) {
    while (const dirent* entry = readdir(dir))
      count += entry->d_name[0] != '.';
    closedir(dir);
  }
  return count;
}

// The thread count to come back to: taken after one thread has come and gone, so that helper
// threads which a sanitizer's run-time starts with the first thread are counted already.
inline int ThreadBaseline() {
  std::thread([] {}).join();
  return ThreadCount();
}

// The host's main window: counts what the framework posts or sends to it.
class HostWindow : public CWnd {
public:
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
    const char* name = nullptr;
    if (message == WM_CLOSE) name = "close";
    else if (message == WM_SETICON) name = "seticon";
    else if (message == MessageLibrary::UWM_MGRTOAPPWIN_REBOOT_MSG) name = "reboot";
    else if (message == MessageLibrary::UWM_MGRTOAPPWIN_SHUTDOWN_MSG) name = "shutdown";
    if (name != nullptr)
      RecorderAdd("host", name, static_cast<long long>(wParam), lParam);
    if (message == WM_CLOSE)
      return 0;  // the test decides when the window goes
    return CWnd::WindowProc(message, wParam, lParam);
  }
};

// Serves the host thread's queue; thread messages to it are dropped.
inline void Pump() {
  MSG msg;
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    if (msg.hwnd != nullptr)
      DispatchMessageW(&msg);
  }
}

// Pumps until condition holds or the generous limit passes.
inline bool WaitFor(const std::function<bool()>& condition, int limitMs = 20000) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
  for (;;) {
    Pump();
    if (condition())
      return true;
    if (std::chrono::steady_clock::now() >= deadline)
      return false;
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 2, QS_ALLINPUT);
  }
}

}  // namespace recorder_host
