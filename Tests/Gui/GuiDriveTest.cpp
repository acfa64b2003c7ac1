// pluginhost gui driven from outside as a person drives it: a row of the list clicked, the
// buttons pressed, the frame closed. The windows are found by their ids; what the plug-in's
// window shows is its window text. Runs with Wine's null driver: nothing here needs pixels.

#include "TestSupport/Files.h"
#include "TestSupport/Program.h"
#include "TestSupport/TempFolder.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>

namespace fs = std::filesystem;

namespace {

// The frame's children and commands (Samples/Host/win32/GuiFrame.cpp).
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
  void SetUp() override { Start(PLUGINHOST, {}); }

  // pluginhost gui with arguments; a copy of the program elsewhere finds the DLLs of the build's
  // bin/.
  void Start(const fs::path& host, const std::vector<std::string>& arguments) {
    TestSupport::Program gui;
    gui.path = host.u8string();
    gui.arguments = {"gui"};
    gui.arguments.insert(gui.arguments.end(), arguments.begin(), arguments.end());
    gui.libraryFolders = {fs::path(PLUGINHOST).parent_path().string()};
    mHost = std::make_unique<TestSupport::RunningProgram>(gui);
    ASSERT_TRUE(mHost->Started());
    ASSERT_TRUE(WaitFor([this] { return (mFrame = FindFrame()) != nullptr; })) << "no frame window";
    mList = GetDlgItem(mFrame, kListId);
    mView = GetDlgItem(mFrame, kViewId);
    ASSERT_NE(mList, nullptr);
    ASSERT_NE(mView, nullptr);
  }

  // Closes the frame, and the host ends by itself.
  void CloseAndExpectTheEnd() {
    PostMessageW(mFrame, WM_CLOSE, 0, 0);
    const TestSupport::ProgramResult end = mHost->Wait(30);
    ASSERT_FALSE(end.timedOut);
    EXPECT_EQ(end.exitCode, 0);
  }

  HWND FindFrame() {
    struct Search {
      DWORD process;
      HWND found;
    } search = {static_cast<DWORD>(mHost->Id()), nullptr};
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

  // The texts of a message box that the host shows, or empty while it shows none.
  std::wstring MessageBoxText() {
    struct Search {
      DWORD process;
      std::wstring text;
      HWND box;
    } search = {static_cast<DWORD>(mHost->Id()), {}, nullptr};
    EnumWindows(
        [](HWND window, LPARAM context) -> BOOL {
          auto* s = reinterpret_cast<Search*>(context);
          DWORD process = 0;
          GetWindowThreadProcessId(window, &process);
          wchar_t name[64] = {};
          GetClassNameW(window, name, 64);
          if (process != s->process || std::wstring(name) != L"#32770" || !IsWindowVisible(window))
            return TRUE;
          EnumChildWindows(
              window,
              [](HWND child, LPARAM texts) -> BOOL {
                *reinterpret_cast<std::wstring*>(texts) += Text(child) + L"\n";
                return TRUE;
              },
              reinterpret_cast<LPARAM>(&s->text));
          s->box = window;
          return FALSE;
        },
        reinterpret_cast<LPARAM>(&search));
    mBox = search.box;
    return search.text;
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

  // Killed with the test when the test has not ended it.
  std::unique_ptr<TestSupport::RunningProgram> mHost;
  HWND mFrame = nullptr;
  HWND mList = nullptr;
  HWND mView = nullptr;
  HWND mBox = nullptr;  // the message box MessageBoxText found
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

  // Another start, stopped halfway. The counter says it has counted before it has left the
  // started state, and a start while it is started is refused, so the start is pressed again
  // (a few times a second) until the count runs.
  auto lastPress = std::chrono::steady_clock::now();
  Press(kStart);
  ASSERT_TRUE(WaitFor([&] {
    if (Shows().rfind(L"Counting", 0) == 0)
      return true;
    if (std::chrono::steady_clock::now() - lastPress > std::chrono::milliseconds(250)) {
      lastPress = std::chrono::steady_clock::now();
      Press(kStart);
    }
    return false;
  }));
  Press(kStop);
  ASSERT_TRUE(WaitFor([this] { return Shows().rfind(L"Aborted at", 0) == 0 || Shows() == L"Counted to 40."; }));

  // The plug-in's window fills the view, also after the frame is resized.
  for (const SIZE frame : {SIZE{960, 620}, SIZE{1100, 700}, SIZE{700, 500}}) {
    SetWindowPos(mFrame, nullptr, 0, 0, frame.cx, frame.cy, SWP_NOMOVE | SWP_NOZORDER);
    EXPECT_TRUE(WaitFor([this] {
      RECT view = {}, plugin = {};
      GetClientRect(mView, &view);
      GetWindowRect(PluginWindow(), &plugin);
      return view.right > 0 && plugin.right - plugin.left == view.right && plugin.bottom - plugin.top == view.bottom;
    })) << frame.cx << "x" << frame.cy;
  }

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
  CloseAndExpectTheEnd();
}

// A plug-in whose restart and shutdown requests are granted: each is announced in a message box,
// one after the other in the order asked, and never carried out; the host goes on until the
// frame is closed.
class GuiGranted : public GuiDrive {
protected:
  void SetUp() override {
    fs::copy_file(PLUGINHOST, mRoot / "pluginhost.exe");
    fs::create_directories(mRoot / "plugins");
    fs::copy_file(GRANTED_LIBRARY, mRoot / "plugins" / "Granted.dll");
    TestSupport::WriteFileText(mRoot / "plugins.xml",
                               "<plugins><folder path=\"plugins\"/><plugin id=\"granted\" active=\"yes\" "
                               "canreboot=\"yes\" canshutdown=\"yes\"/></plugins>");
    TestSupport::WriteFileText(mRoot / "plugins" / "granted.xml",
                               "<plugin id=\"granted\" active=\"yes\"><dll name=\"Granted.dll\"/></plugin>");
    Start(mRoot / "pluginhost.exe", {"--load", "granted", "--start"});
  }

  TestSupport::TempFolder mFolder{"pluginhost-gui"};
  fs::path mRoot = mFolder.Path();
};

TEST_F(GuiGranted, RestartAndShutdownAreAnnouncedInMessageBoxes) {
  for (const wchar_t* what : {L"restart the computer", L"shut the computer down"}) {
    // A box is a window before its text is in it.
    std::wstring text;
    ASSERT_TRUE(WaitFor([&] {
      text = MessageBoxText();
      return text.find(L"pluginhost never does.") != std::wstring::npos;
    })) << "no message box";
    EXPECT_NE(text.find(what), std::wstring::npos) << "the box says something else";
    PostMessageW(mBox, WM_COMMAND, IDOK, 0);
    ASSERT_TRUE(WaitFor([&] { return MessageBoxText().find(what) == std::wstring::npos; }));
  }
  // Then the plug-in unloads itself, and the frame stays until it is closed.
  ASSERT_TRUE(WaitFor([this] { return PluginWindow() == nullptr; }));
  EXPECT_TRUE(mHost->Running());
  CloseAndExpectTheEnd();
}

}  // namespace
