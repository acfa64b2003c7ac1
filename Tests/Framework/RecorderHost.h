#pragma once
// What the fault and soak tests share: the recorder's events, a host main window that records
// what reaches it, waits that pump the host thread's queue, and checks that libraries and
// threads are gone. The test's main thread plays the host.

#include "MessageLibrary.h"
#include "Recorder.h"

#include "Platform/App.h"
#include "Platform/Messages.h"
#include "Platform/Window.h"

#include "TestSupport/Modules.h"
#include "TestSupport/ThisProcess.h"

#include <gtest/gtest.h>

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

// Index of the first event of who and what at or after from, or -1.
inline int Find(const std::string& who, const std::string& what, int from = 0) {
  const std::vector<Event> events = Events();
  for (int i = from; i < static_cast<int>(events.size()); ++i) {
    if (events[i].who == who && events[i].what == what)
      return i;
  }
  return -1;
}

// Events of what (and who, unless empty).
inline int Count(const std::string& who, const std::string& what) {
  int n = 0;
  for (const Event& event : Events())
    n += (who.empty() || event.who == who) && event.what == what;
  return n;
}

inline bool LibraryGone(const std::string& path) { return !TestSupport::IsLibraryMapped(path); }

using TestSupport::ThreadCount;

// The thread count to come back to: taken after one thread has come and gone, so that helper
// threads which a sanitizer's run-time starts with the first thread are counted already, and
// after GoogleTest has made its state for this thread (on Windows that starts a watcher thread,
// which stays as long as this thread does).
inline int ThreadBaseline() {
  std::thread([] {}).join();
  SCOPED_TRACE("thread baseline");
  return ThreadCount();
}

// The host's main window: records what the framework and plug-ins post or send to it.
class HostWindow : public CWnd {
public:
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
    const char* name = nullptr;
    if (message == WM_CLOSE) name = "close";
    else if (message == WM_SETICON) name = "seticon";
    else if (message == MessageLibrary::UWM_MGRTOAPPWIN_REBOOT_MSG) name = "reboot";
    else if (message == MessageLibrary::UWM_MGRTOAPPWIN_SHUTDOWN_MSG) name = "shutdown";
    else if (message == MessageLibrary::UWM_PLGWNDTOAPP_ENABLECLOSE_MSG) name = "enableclose";
    else if (message == MessageLibrary::UWM_PLGWNDTOAPP_DISABLECLOSE_MSG) name = "disableclose";
    else if (message == RUNTIME_PROGRESS_MSG) name = "progress";
    if (name != nullptr)
      RecorderAdd("host", name, static_cast<long long>(wParam), lParam);
    if (message == MessageLibrary::UWM_PLGWNDTOAPP_ENABLECLOSE_MSG && onEnableClose)
      onEnableClose();
    if (message == WM_CLOSE)
      return 0;  // the test decides when the window goes
    return CWnd::WindowProc(message, wParam, lParam);
  }
  std::function<void()> onEnableClose;
};

// The host's side of a test, on the calling thread: the application object, its main window and
// the view that plug-ins open their windows in.
struct HostScene {
  explicit HostScene(const wchar_t* name) : app(name) {
    const RECT rect{0, 0, 800, 600};
    created = mainWindow.Create(nullptr, L"host", WS_OVERLAPPEDWINDOW, rect, nullptr, 0) &&
              view.Create(nullptr, L"view", WS_CHILD, rect, &mainWindow, 1);
    app.m_pMainWnd = &mainWindow;
  }
  ~HostScene() {
    app.m_pMainWnd = nullptr;
    view.DestroyWindow();
    mainWindow.DestroyWindow();
  }
  HostScene(const HostScene&) = delete;
  HostScene& operator=(const HostScene&) = delete;

  CWinApp app;
  HostWindow mainWindow;
  CView view;
  bool created = false;
};

// A test suite whose tests share one host scene, made on the gtest main thread for the suite.
template <typename Suite>
class HostSuite : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    TestSupport::SetEnvironment("LANGUAGE", "en_US");
    scene = new HostScene(L"host");
    ASSERT_TRUE(scene->created);
    app = &scene->app;
    mainWindow = &scene->mainWindow;
    view = &scene->view;
  }
  static void TearDownTestSuite() {
    delete scene;
    scene = nullptr;
  }

  static inline HostScene* scene = nullptr;
  static inline CWinApp* app = nullptr;
  static inline HostWindow* mainWindow = nullptr;
  static inline CView* view = nullptr;
};

// Serves the host thread's queue; thread messages to it are kept in threadMessages, or dropped.
inline void Pump(std::vector<MSG>* threadMessages = nullptr) {
  MSG msg;
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    if (msg.hwnd != nullptr)
      DispatchMessageW(&msg);
    else if (threadMessages != nullptr)
      threadMessages->push_back(msg);
  }
}

// Pumps until condition holds or the generous limit passes.
inline bool WaitFor(const std::function<bool()>& condition, int limitMs = 20000,
                    std::vector<MSG>* threadMessages = nullptr) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
  for (;;) {
    Pump(threadMessages);
    if (condition())
      return true;
    if (std::chrono::steady_clock::now() >= deadline)
      return false;
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 2, QS_ALLINPUT);
  }
}

}  // namespace recorder_host
