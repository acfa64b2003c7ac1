// pluginhost gui driven from outside as a person drives it: rows of the list chosen with the
// mouse and the keyboard, the buttons pressed, the frame closed. The windows are found by their
// ids; what a window shows is its window text (the list's rows their item texts, the status
// line a control of its own). Runs with Wine's null driver: nothing here needs pixels. The whole
// suite runs once in the user's language and once more in German (CMakeLists.txt).

#include "TestSupport/Files.h"
#include "TestSupport/MessageBoxes.h"
#include "TestSupport/Program.h"
#include "TestSupport/TempFolder.h"
#include "TestSupport/Wait.h"

#include "PluginResourceIds.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cwchar>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>

namespace fs = std::filesystem;

namespace {

// The frame's children and commands (Apps/pluginhost/win32/GuiApp.win32.h).
const int kListId = 1;
const int kViewId = 2;
const int kStatusId = 3;
const WORD kLoad = 100, kStart = 101, kStop = 102, kUnload = 103;
// A row: the icon, then the name in the bold message font above the description in the plain
// one, between 64 pixels from the left and 6 from the right, 6 pixels of room above and below.
const int kTextLeft = 64, kTextRight = 6, kRowPadding = 6;
// Rows in the order of Samples/plugins.xml.
const char* const kSampleLibraries[] = {"SampleResident.dll", "SampleClock.dll",      "SampleCounter.dll",
                                        "SampleRestart.dll",  "SampleSelfUnload.dll", "SampleFarewell.dll",
                                        "SampleTally.dll",    "SampleGreeter.dll"};
const int kResidentRow = 0, kClockRow = 1, kCounterRow = 2, kRestartRow = 3, kSelfUnloadRow = 4;

// The host's words in each of its languages, and the samples' texts it shows.
struct Words {
  LANGID language;
  const wchar_t* buttons[4];  // Load, Start, Stop, Unload, with their access keys
  wchar_t stopKey;            // the access key of Stop
  wchar_t unloadKey;
  const wchar_t* loaded;
  const wchar_t* running;
  const wchar_t* nothingLoaded;
  const wchar_t* noError;
  const wchar_t* neverDoes;  // the end of a granted request's box
  const wchar_t* restart;
  const wchar_t* shutdown;
  const wchar_t* counterCaption;
};
const Words kWords[] = {
    {MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US), {L"&Load", L"&Start", L"S&top", L"&Unload"}, L'T', L'U',
     L"(loaded)", L"(running)", L"Nothing loaded.", L"Last error: none", L"pluginhost never does.",
     L"restart the computer", L"shut the computer down", L"Counting"},
    {MAKELANGID(LANG_GERMAN, SUBLANG_GERMAN), {L"&Laden", L"&Starten", L"Sto&ppen", L"&Entladen"}, L'P', L'E',
     L"(geladen)", L"(läuft)", L"Nichts geladen.", L"Letzter Fehler: keiner", L"pluginhost tut das nie.",
     L"den Computer neu starten", L"den Computer herunterfahren", L"Zählen"},
};

// The words of this process's language: the host started from here has the same. English for
// a language the host has no words in.
const Words& HostWords() {
  const LANGID language = GetUserDefaultUILanguage();
  for (const Words& words : kWords)
    if (PRIMARYLANGID(words.language) == PRIMARYLANGID(language))
      return words;
  return kWords[0];
}

using TestSupport::WaitFor;

// A host busy in a load must not hang the test.
LRESULT Ask(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  DWORD_PTR result = 0;
  if (!SendMessageTimeoutW(window, message, wParam, lParam, SMTO_ABORTIFHUNG, 5000, &result))
    return -1;
  return static_cast<LRESULT>(result);
}

std::wstring Text(HWND window) {
  wchar_t buffer[512] = {};
  Ask(window, WM_GETTEXT, 512, reinterpret_cast<LPARAM>(buffer));
  return buffer;
}

bool Contains(const std::wstring& text, const std::wstring& part) { return text.find(part) != std::wstring::npos; }
bool EndsWith(const std::wstring& text, const std::wstring& end) {
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// "Counting: 17 of 40" and "Progress: 17 of 40" give 17; -1 for a text without "N of 40".
int CountIn(const std::wstring& text) {
  for (const wchar_t* of : {L" of 40", L" von 40"}) {
    const std::size_t at = text.find(of);
    if (at == std::wstring::npos)
      continue;
    std::size_t start = at;
    while (start > 0 && iswdigit(text[start - 1]))
      --start;
    if (start < at)
      return std::stoi(text.substr(start, at - start));
  }
  return -1;
}

class GuiDrive : public ::testing::Test {
protected:
  void SetUp() override {
    // The German run must really be one, or it would check the English words again.
    if (const char* asked = std::getenv("GUI_TEST_LANGUAGE")) {
      ASSERT_EQ(GetUserDefaultUILanguage(), static_cast<LANGID>(std::strtoul(asked, nullptr, 16)))
          << "this process does not have the language the test was started for";
    }
    Start(PLUGINHOST, {});
  }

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
    mStatus = GetDlgItem(mFrame, kStatusId);
    ASSERT_NE(mList, nullptr);
    ASSERT_NE(mView, nullptr);
    ASSERT_NE(mStatus, nullptr);
    // The rows are there once the framework has started.
    ASSERT_TRUE(WaitFor([this] { return Ask(mList, LB_GETCOUNT, 0, 0) > 0; })) << "no rows";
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
  std::wstring MessageBoxText() { return TestSupport::MessageBoxText({static_cast<DWORD>(mHost->Id())}, mBox); }

  // A click on a row, where the list has it.
  void Click(int row) {
    RECT rect = {};
    ASSERT_NE(Ask(mList, LB_GETITEMRECT, row, reinterpret_cast<LPARAM>(&rect)), LB_ERR) << "no row " << row;
    const LPARAM at = MAKELPARAM(60, (rect.top + rect.bottom) / 2);
    PostMessageW(mList, WM_LBUTTONDOWN, MK_LBUTTON, at);
    PostMessageW(mList, WM_LBUTTONUP, 0, at);
    ASSERT_TRUE(WaitFor([&] { return Selected() == row; })) << "row " << row << " is not selected";
  }
  void Press(WORD button) {
    PostMessageW(mFrame, WM_COMMAND, MAKEWPARAM(button, BN_CLICKED),
                 reinterpret_cast<LPARAM>(GetDlgItem(mFrame, button)));
  }
  bool Enabled(WORD button) { return IsWindowEnabled(GetDlgItem(mFrame, button)) != FALSE; }
  // Whether Start, Stop and Unload are enabled, in that order, as the test expects them.
  bool ButtonsAre(bool start, bool stop, bool unload) {
    return Enabled(kStart) == start && Enabled(kStop) == stop && Enabled(kUnload) == unload;
  }
  int Selected() { return static_cast<int>(Ask(mList, LB_GETCURSEL, 0, 0)); }
  std::wstring Row(int row) {
    wchar_t buffer[256] = {};
    if (Ask(mList, LB_GETTEXTLEN, row, 0) >= 256)
      return L"(too long)";
    Ask(mList, LB_GETTEXT, row, reinterpret_cast<LPARAM>(buffer));
    return buffer;
  }
  std::wstring Status() { return Text(mStatus); }
  // The window of the host's thread that has the keyboard focus.
  HWND Focus() {
    GUITHREADINFO info = {};
    info.cbSize = sizeof info;
    if (!GetGUIThreadInfo(GetWindowThreadProcessId(mFrame, nullptr), &info))
      return nullptr;
    return info.hwndFocus;
  }
  // Where the keyboard types: the frame's focus. A window of another program in the test prefix
  // may have become the active one meanwhile, and then the frame's thread has no focus and a key
  // posted to it would be lost; activated again, the frame gives the focus back to its control.
  HWND KeyTarget() {
    HWND target = nullptr;
    EXPECT_TRUE(WaitFor([&] {
      if (GetForegroundWindow() != mFrame)
        SetForegroundWindow(mFrame);
      return (target = Focus()) != nullptr;
    })) << "the frame has no focus to type into";
    return target;
  }
  // A key pressed and let go where the focus is, as the keyboard delivers it.
  void Key(WORD key) {
    HWND target = KeyTarget();
    PostMessageW(target, WM_KEYDOWN, key, 1);
    PostMessageW(target, WM_KEYUP, key, 1 | (1u << 30) | (1u << 31));
  }
  // Alt and a letter.
  void AltKey(wchar_t letter) {
    HWND target = KeyTarget();
    const LPARAM alt = 1 | (1 << 29);
    PostMessageW(target, WM_SYSKEYDOWN, letter, alt);
    PostMessageW(target, WM_SYSKEYUP, letter, alt | (1u << 30) | (1u << 31));
  }
  // The loaded plug-in's window in the view, or null.
  HWND PluginWindow() { return GetWindow(mView, GW_CHILD); }
  std::wstring Shows() {
    HWND window = PluginWindow();
    return window != nullptr ? Text(window) : std::wstring();
  }

  const Words& mWords = HostWords();
  // Killed with the test when the test has not ended it.
  std::unique_ptr<TestSupport::RunningProgram> mHost;
  HWND mFrame = nullptr;
  HWND mList = nullptr;
  HWND mView = nullptr;
  HWND mStatus = nullptr;
  HWND mBox = nullptr;  // the message box MessageBoxText found
};

TEST_F(GuiDrive, LoadStartStopUnloadAndCloseThroughTheFrame) {
  // The force-loaded sample is there from the start.
  ASSERT_TRUE(WaitFor([this] { return PluginWindow() != nullptr; }));

  Click(kCounterRow);
  Press(kLoad);
  ASSERT_TRUE(WaitFor([this] { return Shows() == L"Ready to count."; })) << "shows: " << Shows().size();
  EXPECT_TRUE(WaitFor([this] { return Text(mFrame) == std::wstring(L"pluginhost - ") + mWords.counterCaption; }));
  // The counter's window draws itself: the view draws nothing of its own below it.
  EXPECT_EQ(Text(mView), L"");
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

// The rows, the buttons, the title and the status line say what the framework's state is now:
// which plug-in is loaded and whether it runs, and the last error of the plug-in there now.
TEST_F(GuiDrive, RowsButtonsTitleAndStatusShowWhatIsTrueNow) {
  ASSERT_TRUE(WaitFor([this] { return EndsWith(Row(kResidentRow), mWords.loaded); })) << "row: " << Row(0).size();

  // The restart sample asks for a restart it is refused, shows the refusal and stops.
  Click(kRestartRow);
  Press(kLoad);
  ASSERT_TRUE(WaitFor([this] { return EndsWith(Row(kRestartRow), mWords.loaded); }));
  EXPECT_FALSE(EndsWith(Row(kResidentRow), mWords.loaded)) << "the unloaded plug-in's row still says so";
  EXPECT_TRUE(WaitFor([this] { return ButtonsAre(true, false, true); })) << "loaded, not started";
  EXPECT_TRUE(Contains(Status(), mWords.noError));
  Press(kStart);
  ASSERT_TRUE(WaitFor([this] { return Shows().rfind(L"Refused", 0) == 0; })) << "no refusal";
  EXPECT_TRUE(WaitFor([this] { return !Contains(Status(), mWords.noError); })) << "the refusal is not shown";
  EXPECT_TRUE(WaitFor([this] { return EndsWith(Row(kRestartRow), mWords.running) && ButtonsAre(false, true, true); }))
      << "started";

  // Another plug-in: its state, its caption, and no error of the one before.
  Click(kClockRow);
  Press(kLoad);
  ASSERT_TRUE(WaitFor([this] { return EndsWith(Row(kClockRow), mWords.loaded); }));
  EXPECT_FALSE(Contains(Row(kRestartRow), L"("));
  EXPECT_TRUE(WaitFor([this] { return Contains(Status(), mWords.noError); })) << "the old refusal stays";
  EXPECT_TRUE(WaitFor([this] { return Text(mFrame).rfind(L"pluginhost - ", 0) == 0; }));
  Press(kStart);
  EXPECT_TRUE(WaitFor([this] { return EndsWith(Row(kClockRow), mWords.running); }));
  EXPECT_TRUE(WaitFor([this] { return ButtonsAre(false, true, true); })) << "running";
  Press(kStop);
  EXPECT_TRUE(WaitFor([this] { return EndsWith(Row(kClockRow), mWords.loaded) && ButtonsAre(true, false, true); }));

  // Unloaded: no caption in the title, nothing to start, stop or unload.
  Press(kUnload);
  ASSERT_TRUE(WaitFor([this] { return PluginWindow() == nullptr; }));
  EXPECT_TRUE(WaitFor([this] { return Text(mFrame) == L"pluginhost"; })) << "the old caption stays";
  EXPECT_TRUE(WaitFor([this] { return ButtonsAre(false, false, false); }));
  EXPECT_TRUE(Contains(Status(), mWords.nothingLoaded));
  EXPECT_FALSE(Contains(Row(kClockRow), L"("));

  // A plug-in that unloads itself: the same, once it is gone.
  Click(kSelfUnloadRow);
  Press(kLoad);
  ASSERT_TRUE(WaitFor([this] { return Text(mFrame).rfind(L"pluginhost - ", 0) == 0; }));
  Press(kStart);
  ASSERT_TRUE(WaitFor([this] { return EndsWith(Row(kSelfUnloadRow), mWords.running); }));
  ASSERT_TRUE(WaitFor([this] { return PluginWindow() == nullptr; })) << "it did not unload itself";
  EXPECT_TRUE(WaitFor([this] { return Text(mFrame) == L"pluginhost"; })) << "the gone plug-in's caption stays";
  EXPECT_TRUE(WaitFor([this] { return !Contains(Row(kSelfUnloadRow), L"(") && ButtonsAre(false, false, false); }));
  CloseAndExpectTheEnd();
}

// The counter's line and the host's progress give one number, step by step: the line is not
// left at the last tenth while the bar moves on.
TEST_F(GuiDrive, CounterLineAndProgressSayOneNumber) {
  Click(kCounterRow);
  Press(kLoad);
  ASSERT_TRUE(WaitFor([this] { return Shows() == L"Ready to count."; }));
  Press(kStart);
  bool agreed = false;
  bool between = false;  // a number that is no tenth
  ASSERT_TRUE(WaitFor([&] {
    const std::wstring before = Shows();
    const int progress = CountIn(Status());
    const std::wstring after = Shows();
    const int line = CountIn(after);
    if (before == after && line > 0 && line < 40) {
      between = between || line % 10 != 0;
      agreed = agreed || (line == progress && line % 10 != 0);
    }
    return Shows() == L"Counted to 40." || (agreed && between);
  }));
  EXPECT_TRUE(between) << "the line showed only every tenth step";
  EXPECT_TRUE(agreed) << "the line and the status line never gave the same step";
  CloseAndExpectTheEnd();
}

// The system's dialog keys: arrows and Home move the selection, Enter loads, Tab goes from the
// list to the buttons, Space presses the focused one, Alt and a button's access key press that.
TEST_F(GuiDrive, TheKeyboardDrivesTheFrame) {
  // The frame that a person types into is the active one; activated, it gives the list the focus.
  ASSERT_TRUE(WaitFor([this] {
    if (GetForegroundWindow() != mFrame)
      SetForegroundWindow(mFrame);
    return Focus() == mList;
  })) << "the list does not have the focus";
  Key(VK_HOME);
  ASSERT_TRUE(WaitFor([this] { return Selected() == 0; }));
  Key(VK_DOWN);
  ASSERT_TRUE(WaitFor([this] { return Selected() == kClockRow; }));
  EXPECT_TRUE(Enabled(kLoad));
  Key(VK_RETURN);
  ASSERT_TRUE(WaitFor([this] { return EndsWith(Row(kClockRow), mWords.loaded); })) << "Enter did not load";

  // From the list to Load, then Start; Space starts.
  Key(VK_TAB);
  ASSERT_TRUE(WaitFor([this] { return Focus() == GetDlgItem(mFrame, kLoad); }));
  Key(VK_TAB);
  ASSERT_TRUE(WaitFor([this] { return Focus() == GetDlgItem(mFrame, kStart); }));
  Key(VK_SPACE);
  ASSERT_TRUE(WaitFor([this] { return EndsWith(Row(kClockRow), mWords.running); })) << "Space did not start";
  // Start is grey now and has handed the focus on.
  EXPECT_TRUE(WaitFor([this] { return Focus() != nullptr && IsWindowEnabled(Focus()); }));

  AltKey(mWords.stopKey);
  ASSERT_TRUE(WaitFor([this] { return EndsWith(Row(kClockRow), mWords.loaded); })) << "the access key did not stop";
  AltKey(mWords.unloadKey);
  ASSERT_TRUE(WaitFor([this] { return PluginWindow() == nullptr; })) << "the access key did not unload";
  EXPECT_TRUE(WaitFor([this] { return Focus() != nullptr && IsWindowEnabled(Focus()); }));

  CloseAndExpectTheEnd();
}

// The host's words are in the language of the framework's, and every row is as high as its
// name and description need: nothing is cut at the bottom.
TEST_F(GuiDrive, WordsInTheUsersLanguageAndRowsAsHighAsTheirText) {
  for (int i = 0; i < 4; ++i)
    EXPECT_EQ(Text(GetDlgItem(mFrame, static_cast<int>(kLoad + i))), mWords.buttons[i]);
  ASSERT_TRUE(WaitFor([this] { return EndsWith(Row(kResidentRow), mWords.loaded); }));
  Press(kUnload);
  EXPECT_TRUE(WaitFor([this] { return Contains(Status(), mWords.nothingLoaded) && Contains(Status(), mWords.noError); }))
      << "status: " << Status().size();

  // The frame's fonts are the system's message font, plain and bold.
  NONCLIENTMETRICSW metrics = {};
  metrics.cbSize = sizeof metrics;
  ASSERT_TRUE(SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0));
  HFONT plain = CreateFontIndirectW(&metrics.lfMessageFont);
  metrics.lfMessageFont.lfWeight = FW_BOLD;
  HFONT bold = CreateFontIndirectW(&metrics.lfMessageFont);
  HDC dc = CreateCompatibleDC(nullptr);
  RECT client = {};
  GetClientRect(mList, &client);
  const fs::path plugins = fs::path(PLUGINHOST).parent_path() / "plugins";
  ASSERT_EQ(Ask(mList, LB_GETCOUNT, 0, 0), static_cast<LRESULT>(std::size(kSampleLibraries)));
  for (int row = 0; row < static_cast<int>(std::size(kSampleLibraries)); ++row) {
    // The description as the framework read it: from the sample's library, in this language.
    HMODULE library = LoadLibraryExW((plugins / kSampleLibraries[row]).c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    ASSERT_NE(library, nullptr) << kSampleLibraries[row];
    wchar_t description[512] = {};
    LoadStringW(library, IDS_PLUGIN_DESCRIPTION, description, 512);
    FreeLibrary(library);
    TEXTMETRICW name = {};
    SelectObject(dc, bold);
    GetTextMetricsW(dc, &name);
    SelectObject(dc, plain);
    RECT text = {kTextLeft, 0, client.right - kTextRight, 0};
    const int lines = DrawTextW(dc, description, -1, &text, DT_CALCRECT | DT_WORDBREAK | DT_NOPREFIX | DT_EDITCONTROL);
    const LRESULT height = Ask(mList, LB_GETITEMHEIGHT, row, 0);
    EXPECT_GE(height, kRowPadding + name.tmHeight + lines) << kSampleLibraries[row] << ": the description is cut";
  }
  DeleteDC(dc);
  DeleteObject(bold);
  DeleteObject(plain);
  CloseAndExpectTheEnd();
}

// An application folder of its own: pluginhost and one plug-in library with its descriptor.
class GuiFolder : public GuiDrive {
protected:
  void SetUp() override {}

  void StartWith(const char* library, const std::string& id, const std::string& permissions,
                 const std::vector<std::string>& arguments) {
    fs::copy_file(PLUGINHOST, mRoot / "pluginhost.exe");
    // Its words in other languages go with it.
    for (const fs::directory_entry& entry : fs::directory_iterator(fs::path(PLUGINHOST).parent_path())) {
      const std::string file = entry.path().filename().string();
      if (file.rfind("pluginhost", 0) == 0 && entry.path().extension() == ".dll")
        fs::copy_file(entry.path(), mRoot / file);
    }
    fs::create_directories(mRoot / "plugins");
    const std::string name = fs::path(library).filename().string();
    fs::copy_file(library, mRoot / "plugins" / name);
    TestSupport::WriteFileText(mRoot / "plugins.xml", "<plugins><folder path=\"plugins\"/><plugin id=\"" + id +
                                                          "\" active=\"yes\" " + permissions + "/></plugins>");
    TestSupport::WriteFileText(mRoot / "plugins" / (id + ".xml"),
                               "<plugin id=\"" + id + "\" active=\"yes\"><dll name=\"" + name + "\"/></plugin>");
    Start(mRoot / "pluginhost.exe", arguments);
  }

  TestSupport::TempFolder mFolder{"pluginhost-gui"};
  fs::path mRoot = mFolder.Path();
};

// A plug-in whose restart and shutdown requests are granted: each is announced in a message box,
// one after the other in the order asked, and never carried out; the host goes on until the
// frame is closed.
TEST_F(GuiFolder, RestartAndShutdownAreAnnouncedInMessageBoxes) {
  StartWith(GRANTED_LIBRARY, "granted", "canreboot=\"yes\" canshutdown=\"yes\"", {"--load", "granted", "--start"});
  for (const wchar_t* what : {mWords.restart, mWords.shutdown}) {
    // A box is a window before its text is in it.
    std::wstring text;
    ASSERT_TRUE(WaitFor([&] {
      text = MessageBoxText();
      return Contains(text, mWords.neverDoes);
    })) << "no message box";
    EXPECT_TRUE(Contains(text, what)) << "the box says something else";
    PostMessageW(mBox, WM_COMMAND, IDOK, 0);
    ASSERT_TRUE(WaitFor([&] { return !Contains(MessageBoxText(), what); }));
  }
  // Then the plug-in unloads itself, and the frame stays until it is closed.
  ASSERT_TRUE(WaitFor([this] { return PluginWindow() == nullptr; }));
  EXPECT_TRUE(mHost->Running());
  CloseAndExpectTheEnd();
}

// The guide's Hello (README's code, built as it stands): a window that draws nothing and no
// message to the main window. The view shows its text, its row whether it is loaded or runs,
// the title its caption from its record.
TEST_F(GuiFolder, TheGuidesHelloShowsItsTextItsStateAndItsCaption) {
  StartWith(HELLO_LIBRARY, "hello", "", {"--load", "hello"});
  ASSERT_TRUE(WaitFor([this] { return EndsWith(Row(0), mWords.loaded); })) << "row: " << Row(0).size();
  EXPECT_EQ(Row(0).rfind(L"Hello", 0), 0u);
  EXPECT_TRUE(WaitFor([this] { return Text(mFrame) == L"pluginhost - Hello"; })) << "no caption";
  EXPECT_TRUE(WaitFor([this] { return Text(mView) == L"ready"; })) << "the view does not show the window's text";
  EXPECT_TRUE(ButtonsAre(true, false, true));
  Press(kStart);
  EXPECT_TRUE(WaitFor([this] { return Text(mView) == L"Hello from my first plug-in!"; }))
      << "the view does not show Hello's output";
  EXPECT_TRUE(WaitFor([this] { return EndsWith(Row(0), mWords.running); })) << "the row never says it runs";
  EXPECT_TRUE(WaitFor([this] { return ButtonsAre(false, true, true); }));
  Press(kStop);
  EXPECT_TRUE(WaitFor([this] { return EndsWith(Row(0), mWords.loaded) && ButtonsAre(true, false, true); }));
  Press(kUnload);
  EXPECT_TRUE(WaitFor([this] { return Text(mView).empty() && Text(mFrame) == L"pluginhost"; }));
  CloseAndExpectTheEnd();
}

}  // namespace
