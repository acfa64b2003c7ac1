// A host built against the installed framework: starts it, lists the plug-ins, runs the
// greeter until its window says hello, and ends. Exit status 0 only when all of that worked.

#include "ErrorLibrary.h"
#include "MessageLibrary.h"
#include "PluginManager.h"
#include "PluginMetadata.h"

#include "Platform/App.h"
#include "Platform/Messages.h"
#include "Platform/Window.h"

#include <chrono>
#include <cstdio>

namespace {

// Returns at most 255 characters; the zeroed buffer turns a failed read into an empty string.
CString Text(HWND window) {
  wchar_t buffer[256] = {};
  GetWindowTextW(window, buffer, 256);
  return buffer;
}

}  // namespace

int main() {
  CWinApp app(L"consumerhost");
  CWnd frame;
  CView view;
  const RECT rect = {0, 0, 640, 480};
  if (!frame.Create(nullptr, L"consumer", WS_OVERLAPPEDWINDOW, rect, nullptr, 0) ||
      !view.Create(nullptr, L"", WS_CHILD, rect, &frame, 1))
    return 1;
  app.m_pMainWnd = &frame;

  PluginManager* manager = PluginManager::Instance();
  if (manager->Initialize(&view) != ErrorLibrary::SUCCESSFUL) {
    std::printf("start-up failed: %s\n", manager->GetLastPluginFramworkError().ToUtf8().c_str());
    delete manager;
    return 1;
  }
  for (const CString& id : manager->GetPluginOrder())
    std::printf("plug-in %s: %s\n", id.ToUtf8().c_str(), manager->GetPluginName(id).ToUtf8().c_str());

  // Stays 1 after a failed load or a timeout; only a greeting found in the window clears it.
  int status = 1;
  if (manager->LoadPlugin(L"greeter", &view) == ErrorLibrary::SUCCESSFUL) {
    HWND window = manager->GetLoadedPluginWindow();
    manager->PostPluginMessage(MessageLibrary::UWM_MGRTOPLG_START_MSG, 0, 0);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    // Find gives 0 only when the text begins with Hello; "Ready to greet." gives -1, so the loop
    // goes on until the deadline.
    while (std::chrono::steady_clock::now() < deadline && Text(window).Find(L"Hello") != 0) {
      // Wakes for a message or after 50 ms, so the text and the deadline are checked even when
      // nothing arrives. PeekMessageW below also serves messages sent from other threads, whose
      // senders wait for this one.
      MsgWaitForMultipleObjects(0, nullptr, FALSE, 50, QS_ALLINPUT);
      MSG msg;
      while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE))
        if (msg.hwnd != nullptr)
          DispatchMessageW(&msg);
    }
    std::printf("window: %s\n", Text(window).ToUtf8().c_str());
    if (Text(window).Find(L"Hello") == 0)
      status = 0;
  } else {
    std::printf("the greeter did not load\n");
  }
  // The manager goes first, while the view it was given still has its window; destroying the frame
  // then takes the child view along.
  delete manager;
  frame.DestroyWindow();
  return status;
}
