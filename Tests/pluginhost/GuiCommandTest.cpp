// pluginhost gui from the command line; the frame itself is driven in Tests/Gui.

#include "HostTest.h"

#include <gtest/gtest.h>

#ifdef _WIN32
#include "Platform/String.h"
#include "TestSupport/MessageBoxes.h"
#include "TestSupport/Wait.h"

#include <windows.h>
#include <tlhelp32.h>

#include <chrono>
#include <functional>
#include <set>
#include <thread>
#endif

using namespace HostTest;

// pluginhost's gui is built for Windows only, and the test says what the command does, so the
// build's system picks the test and its name.
#ifdef _WIN32
// The desktop host opens its frame first; an id it cannot load ends it with the reason.
TEST(HostCommand, GuiExplainsAnIdItCannotLoad) {
  const Result result = Host({"gui", "--load", "nosuch", "--start"});
  ASSERT_TRUE(Ended(result, 1));
  EXPECT_TRUE(Contains(result.errors, "there is no registered plug-in with the id \"nosuch\""));
}

namespace {

using TestSupport::WaitFor;

// The process and the processes it started: the host shows some boxes from a child of its own.
std::set<DWORD> Family(DWORD process) {
  std::set<DWORD> family = {process};
  HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
  if (snapshot == INVALID_HANDLE_VALUE)
    return family;
  PROCESSENTRY32W entry = {};
  entry.dwSize = sizeof entry;
  for (BOOL more = Process32FirstW(snapshot, &entry); more; more = Process32NextW(snapshot, &entry))
    if (entry.th32ParentProcessID == process)
      family.insert(entry.th32ProcessID);
  CloseHandle(snapshot);
  return family;
}

// The texts of a message box that process or a child of it shows, and the box; empty while
// none shows one.
std::string MessageBoxText(DWORD process, HWND& box) {
  return CString(TestSupport::MessageBoxText(Family(process), box).c_str()).ToUtf8();
}

// A start-up of the desktop host that goes wrong in discovery.
struct GuiStartup {
  const char* name;
  const char* library;  // copied as the plug-in library of b_bad.xml; null: a file that is none
  const char* says;
  // After the box is answered: the exception code that ends it, or 0 and its exit status; -1:
  // it goes on waiting, and is killed.
  int exception;
  int status;
};

void PrintTo(const GuiStartup& startup, std::ostream* out) { *out << startup.name; }

class GuiStartupProblem : public ::testing::TestWithParam<GuiStartup> {};

}  // namespace

// Nobody reads a desktop program's standard error: the line that the console commands print is
// shown in a message box too, and the host ends as they do once it is answered.
TEST_P(GuiStartupProblem, IsShownInAMessageBox) {
  const GuiStartup& c = GetParam();
  AppFolder app;
  if (c.library != nullptr) {
    app.CopyLibrary(SAMPLE_CLOCK_LIBRARY, "a.dll");
    app.CopyLibrary(c.library, "b.dll");
    LayOut(app, {{"a_good.xml", "good", "a.dll"}, {"b_bad.xml", "bad", "b.dll"}});
  } else {
    app.Write("plugins/b.dll", "garbage");
    LayOut(app, {{"b_bad.xml", "bad", "b.dll"}});
  }
  // In pluginhost's own process, where its start-up guard meets the library.
  TestSupport::RunningProgram gui(HostProgram(app.Host(), {"gui", "--in-process-probe"}));
  ASSERT_TRUE(gui.Started());
  HWND box = nullptr;
  std::string text;
  // Found while its texts are on their way, the box is read again.
  ASSERT_TRUE(WaitFor([&] { return (text = MessageBoxText(gui.Id(), box)).find(c.says) != std::string::npos; }, 60))
      << "no message box that says " << c.says << ", only:\n" << text;
  EXPECT_TRUE(Contains(text, "pluginhost check"));
  if (c.status < 0) {
    // Answered, the host still waits for the library.
    PostMessageW(box, WM_COMMAND, IDOK, 0);
    EXPECT_TRUE(WaitFor([&] { return MessageBoxText(gui.Id(), box).empty(); }, 30));
    EXPECT_TRUE(gui.Running());
    return;
  }
  PostMessageW(box, WM_COMMAND, IDOK, 0);
  const Result end = gui.Wait(30);
  ASSERT_FALSE(end.timedOut);
  EXPECT_EQ(end.signal, c.exception);
  if (c.exception == 0) {
    EXPECT_EQ(end.exitCode, c.status);
  }
}

INSTANTIATE_TEST_SUITE_P(
    HostCommand, GuiStartupProblem,
    ::testing::Values(
        GuiStartup{"Crash", SEGFAULT_LIBRARY, "crashed during discovery (exception 0xC0000005, access violation; the "
                                              "descriptor being examined was b_bad.xml)",
                   static_cast<int>(0xC0000005), 0},
        GuiStartup{"Exit", EXIT_LIBRARY, "(it called exit; the descriptor being examined was b_bad.xml)", 0, 3},
        GuiStartup{"ExitProcess", EXITPROCESS_LIBRARY,
                   "(it called ExitProcess; the descriptor being examined was b_bad.xml)", 0, 4},
        GuiStartup{"Hang", HANG_LIBRARY, "the libraries of the descriptor b_bad.xml (bad) have been loading", 0, -1},
        GuiStartup{"NothingRegistrable", nullptr, "no plug-in in \"plugins\" could be registered", 0, 1}),
    [](const ::testing::TestParamInfo<GuiStartup>& info) { return std::string(info.param.name); });
#else
TEST(HostCommand, GuiSaysThatItNeedsTheWindowsBuild) {
  const Result result = Host({"gui", "--load", "clock", "--start"});
  ASSERT_TRUE(Ended(result, 1));
  EXPECT_TRUE(Contains(result.errors, "gui needs the Windows build"));
}
#endif
