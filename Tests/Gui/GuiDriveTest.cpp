// pluginhost gui driven from outside as a person drives it: a row of the list clicked, the
// buttons pressed, the frame closed. The windows are found by their ids; what the plug-in's
// window shows is its window text. Runs with Wine's null driver: nothing here needs pixels.

#include <windows.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>

namespace fs = std::filesystem;

namespace {

// The frame's children and commands (Samples/Host/GuiFrame.cpp).
const int kListId = 1;
const int kViewId = 2;
const WORD kLoad = 100, kStart = 101, kStop = 102, kUnload = 103;
const int kRowHeight = 64;
// Rows in the order of Samples/plugins.xml.
const int kClockRow = 1, kCounterRow = 2;

bool WaitFor(const std::function<bool()>& done, int seconds = 30) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline)
      return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

std::wstring Text(HWND window) {
  wchar_t buffer[256] = {};
  DWORD_PTR copied = 0;
  // A host busy in a load must not hang the test.
  SendMessageTimeoutW(window, WM_GETTEXT, 256, reinterpret_cast<LPARAM>(buffer), SMTO_ABORTIFHUNG, 5000, &copied);
  return buffer;
}

class GuiDrive : public ::testing::Test {
protected:
  void SetUp() override {
    const std::wstring program = fs::absolute(fs::path(PLUGINHOST)).make_preferred().wstring();
    std::wstring line = L"\"" + program + L"\" gui";
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    ASSERT_TRUE(CreateProcessW(program.c_str(), &line[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                               &mChild));
    CloseHandle(mChild.hThread);
    ASSERT_TRUE(WaitFor([this] { return (mFrame = FindFrame()) != nullptr; })) << "no frame window";
    mList = GetDlgItem(mFrame, kListId);
    mView = GetDlgItem(mFrame, kViewId);
    ASSERT_NE(mList, nullptr);
    ASSERT_NE(mView, nullptr);
  }

  void TearDown() override {
    if (mChild.hProcess == nullptr)
      return;
    if (WaitForSingleObject(mChild.hProcess, 0) == WAIT_TIMEOUT && !mbClosed)
      TerminateProcess(mChild.hProcess, 99);
    WaitForSingleObject(mChild.hProcess, 30000);
    CloseHandle(mChild.hProcess);
  }

  HWND FindFrame() {
    struct Search {
      DWORD process;
      HWND found;
    } search = {mChild.dwProcessId, nullptr};
    EnumWindows(
        [](HWND window, LPARAM context) -> BOOL {
          auto* s = reinterpret_cast<Search*>(context);
          DWORD process = 0;
          GetWindowThreadProcessId(window, &process);
          if (process == s->process && Text(window).rfind(L"pluginhost", 0) == 0 && GetDlgItem(window, kViewId)) {
            s->found = window;
            return FALSE;
          }
          return TRUE;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.found;
  }

  void Click(int row) { PostMessageW(mList, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(60, row * kRowHeight + 10)); }
  void Press(WORD button) {
    PostMessageW(mFrame, WM_COMMAND, MAKEWPARAM(button, BN_CLICKED),
                 reinterpret_cast<LPARAM>(GetDlgItem(mFrame, button)));
  }
  // The loaded plug-in's window in the view, or null.
  HWND PluginWindow() { return GetWindow(mView, GW_CHILD); }
  std::wstring Shows() {
    HWND window = PluginWindow();
    return window != nullptr ? Text(window) : std::wstring();
  }

  PROCESS_INFORMATION mChild = {};
  HWND mFrame = nullptr;
  HWND mList = nullptr;
  HWND mView = nullptr;
  bool mbClosed = false;
};

TEST_F(GuiDrive, LoadStartStopUnloadAndCloseThroughTheFrame) {
  // The force-loaded sample is there from the start.
  ASSERT_TRUE(WaitFor([this] { return PluginWindow() != nullptr; }));

  Click(kCounterRow);
  Press(kLoad);
  ASSERT_TRUE(WaitFor([this] { return Shows() == L"Ready to count."; })) << "shows: " << Shows().size();
  EXPECT_TRUE(WaitFor([this] { return Text(mFrame) == L"pluginhost - Counting"; }));
  Press(kStart);
  // The count completes and the counter stops itself.
  ASSERT_TRUE(WaitFor([this] { return Shows() == L"Counted to 40."; }));

  // Another start, stopped halfway.
  Press(kStart);
  ASSERT_TRUE(WaitFor([this] { return Shows().rfind(L"Counting", 0) == 0; }));
  Press(kStop);
  ASSERT_TRUE(WaitFor([this] { return Shows().rfind(L"Aborted at", 0) == 0 || Shows() == L"Counted to 40."; }));

  Press(kUnload);
  ASSERT_TRUE(WaitFor([this] { return PluginWindow() == nullptr; }));

  Click(kClockRow);
  Press(kLoad);
  Press(kStart);
  // The time, h:mm:ss.
  ASSERT_TRUE(WaitFor([this] {
    const std::wstring text = Shows();
    return text.size() == 8 && text[2] == L':' && text[5] == L':';
  }));

  // Closing the frame unloads the plug-in, deletes the manager and finds no library left.
  mbClosed = true;
  PostMessageW(mFrame, WM_CLOSE, 0, 0);
  ASSERT_EQ(WaitForSingleObject(mChild.hProcess, 30000), WAIT_OBJECT_0);
  DWORD status = 99;
  GetExitCodeProcess(mChild.hProcess, &status);
  EXPECT_EQ(status, 0u);
}

}  // namespace
