// Windows form of the terminal. At a console, output is written as wide text and draws its live
// lines with the console's virtual-terminal sequences; input is read as key events through the
// console input API (single keys, or lines edited by the portable line editor), and Ctrl-C comes
// through the console control handler. Redirected to a pipe or a file (as under a test, or Wine
// started from a script), both sides fall back to plain bytes and lines.

#include "Console.h"
#include "ConsoleOs.h"

#include "Platform/Messages.h"

#include <windows.h>

#include <atomic>
#include <mutex>
#include <string>
#include <thread>

namespace {

bool IsConsole(HANDLE handle) {
  DWORD mode = 0;
  return handle != nullptr && handle != INVALID_HANDLE_VALUE && GetConsoleMode(handle, &mode) != 0;
}

// Whether standard output is a console that takes the cursor sequences of the live lines; asked
// once, since it switches them on.
bool OutputTakesSequences() {
  static const bool sequences = [] {
    HANDLE output = GetStdHandle(STD_OUTPUT_HANDLE);
    DWORD mode = 0;
    if (output == INVALID_HANDLE_VALUE || !GetConsoleMode(output, &mode))
      return false;
    if ((mode & ENABLE_VIRTUAL_TERMINAL_PROCESSING) != 0)
      return true;
    return SetConsoleMode(output, mode | ENABLE_VIRTUAL_TERMINAL_PROCESSING) != 0;
  }();
  return sequences;
}

void WriteTo(DWORD which, const std::string& text) {
  HANDLE handle = GetStdHandle(which);
  if (handle == nullptr || handle == INVALID_HANDLE_VALUE || text.empty())
    return;
  if (IsConsole(handle)) {
    // The console's code page need not be UTF-8: hand it wide text.
    const CString wide = CString::FromUtf8(text);
    const wchar_t* data = wide.GetString();
    DWORD left = static_cast<DWORD>(wide.GetLength());
    while (left > 0) {
      DWORD n = 0;
      if (!WriteConsoleW(handle, data, left, &n, nullptr) || n == 0)
        return;
      data += n;
      left -= n;
    }
    return;
  }
  std::size_t written = 0;
  while (written < text.size()) {
    DWORD n = 0;
    if (!WriteFile(handle, text.data() + written, static_cast<DWORD>(text.size() - written), &n, nullptr) || n == 0)
      return;
    written += n;
  }
}

std::string Utf8(const std::wstring& text) { return CString(text.c_str()).ToUtf8(); }

// Keys that the console gives as virtual keys, as the terminal sequences the line editor reads.
const char* KeySequence(WORD key) {
  switch (key) {
    case VK_UP: return "\033[A";
    case VK_DOWN: return "\033[B";
    case VK_RIGHT: return "\033[C";
    case VK_LEFT: return "\033[D";
    case VK_HOME: return "\033[H";
    case VK_END: return "\033[F";
    case VK_DELETE: return "\033[3~";
    default: return nullptr;
  }
}

// The window that Ctrl-C is posted to while a reader runs (the handler runs on a thread of its own).
std::atomic<HWND> gInterruptTarget{nullptr};

BOOL WINAPI OnControl(DWORD event) {
  if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT)
    return FALSE;
  HWND target = gInterruptTarget.load();
  if (target == nullptr)
    return FALSE;
  PostMessageW(target, WM_HOST_INTERRUPT, 0, 0);
  return TRUE;
}

// Standard input that is no console: a pipe (one of Windows', or under Wine one of the Unix
// shell's, which PeekNamedPipe does not take), a file or a device. A ReadFile on a pipe cannot be
// woken up, so one thread reads it for the whole process and keeps what it read until a reader
// takes it; a reader that stops leaves the rest to the next.
class StreamReader {
public:
  // The reader of input, started on first use; it lives as long as the process.
  static StreamReader& For(HANDLE input) {
    static StreamReader* reader = new StreamReader(input);
    return *reader;
  }
  // Set while there is something to take.
  HANDLE Ready() const { return mReady; }
  // Moves what was read into bytes; true once the input has ended and nothing is left.
  bool Take(std::string& bytes) {
    std::lock_guard<std::mutex> guard(mLock);
    bytes.swap(mRead);
    mRead.clear();
    if (!mEnded)
      ResetEvent(mReady);
    return mEnded;
  }

private:
  explicit StreamReader(HANDLE input) : mReady(CreateEventW(nullptr, TRUE, FALSE, nullptr)) {
    std::thread([this, input] { Run(input); }).detach();
  }
  void Run(HANDLE input) {
    for (;;) {
      char buffer[256];
      DWORD n = 0;
      // A pipe whose writer has gone fails (ERROR_BROKEN_PIPE); a file at its end reads 0 bytes.
      const bool read = ReadFile(input, buffer, sizeof buffer, &n, nullptr) && n > 0;
      std::lock_guard<std::mutex> guard(mLock);
      if (read)
        mRead.append(buffer, n);
      else
        mEnded = true;
      SetEvent(mReady);
      if (!read)
        return;
    }
  }

  std::mutex mLock;
  std::string mRead;  // under mLock
  bool mEnded = false;
  HANDLE mReady;
};

}  // namespace

namespace ConsoleOs {

void WriteOut(const std::string& text) { WriteTo(STD_OUTPUT_HANDLE, text); }
void WriteError(const std::string& text) { WriteTo(STD_ERROR_HANDLE, text); }
bool OutputIsTerminal() { return OutputTakesSequences(); }
bool InputIsTerminal() { return IsConsole(GetStdHandle(STD_INPUT_HANDLE)); }
bool LinesEndInCarriageReturn() { return true; }

}  // namespace ConsoleOs

// The reading, in the functions of Os: they need the portable members as well.
struct CInputReader::State::Os {
  State& state;
  bool console = false;  // standard input is a console read as key events
  HANDLE input = nullptr;
  HANDLE stop = nullptr;
  bool modeChanged = false;
  DWORD savedMode = 0;
  wchar_t highSurrogate = 0;

  explicit Os(State& owner) : state(owner) {}

  // Key events of the console, as bytes for Feed.
  bool ReadConsoleKeys() {
    INPUT_RECORD records[32];
    DWORD count = 0;
    if (!ReadConsoleInputW(input, records, 32, &count))
      return false;
    std::string bytes;
    for (DWORD i = 0; i < count; ++i) {
      if (records[i].EventType != KEY_EVENT || !records[i].Event.KeyEvent.bKeyDown)
        continue;
      const KEY_EVENT_RECORD& key = records[i].Event.KeyEvent;
      std::string typed;
      if (const char* sequence = KeySequence(key.wVirtualKeyCode)) {
        typed = sequence;
      } else if (key.uChar.UnicodeChar != 0) {
        const wchar_t c = key.uChar.UnicodeChar;
        if (c >= 0xD800 && c < 0xDC00) {
          highSurrogate = c;
          continue;
        }
        std::wstring text;
        if (c >= 0xDC00 && c < 0xE000 && highSurrogate != 0)
          text += highSurrogate;
        highSurrogate = 0;
        text += c;
        typed = Utf8(text);
      }
      for (WORD repeat = 0; repeat < (key.wRepeatCount > 0 ? key.wRepeatCount : 1); ++repeat)
        bytes += typed;
    }
    return state.Feed(bytes.data(), bytes.size());
  }

  void ReadConsoleEvents() {
    const HANDLE waits[2] = {stop, input};
    for (;;) {
      const DWORD woken = WaitForMultipleObjects(2, waits, FALSE, INFINITE);
      if (woken != WAIT_OBJECT_0 + 1)
        return;  // stop, or the wait failed
      if (!ReadConsoleKeys()) {
        WaitForSingleObject(stop, INFINITE);
        return;
      }
    }
  }

  // A pipe, a file or a device: the bytes that the process-wide reader has read, until it
  // reaches the end.
  void ReadStream() {
    StreamReader& reader = StreamReader::For(input);
    const HANDLE waits[2] = {stop, reader.Ready()};
    for (;;) {
      if (WaitForMultipleObjects(2, waits, FALSE, INFINITE) != WAIT_OBJECT_0 + 1)
        return;  // stop, or the wait failed
      std::string bytes;
      const bool ended = reader.Take(bytes);
      if (!bytes.empty() && !state.Feed(bytes.data(), bytes.size()))
        break;
      if (ended) {
        state.EndOfInput();
        break;
      }
    }
    WaitForSingleObject(stop, INFINITE);
  }

  // A console left in its own line input (lines typed at a console whose output is
  // redirected).
  void ReadConsoleLines() {
    for (;;) {
      if (WaitForSingleObject(stop, 0) == WAIT_OBJECT_0)
        return;
      // The console's own code page need not be UTF-8: its line comes as wide text.
      wchar_t typed[256];
      DWORD n = 0;
      if (!ReadConsoleW(input, typed, 256, &n, nullptr) || n == 0)
        break;
      const std::string bytes = Utf8(std::wstring(typed, n));
      // The line that Stop typed into a console to end the read.
      if (WaitForSingleObject(stop, 0) == WAIT_OBJECT_0)
        return;
      if (!state.Feed(bytes.data(), bytes.size())) {
        WaitForSingleObject(stop, INFINITE);
        return;
      }
    }
    state.EndOfInput();
    WaitForSingleObject(stop, INFINITE);
  }

  void Read() {
    if (input == nullptr || input == INVALID_HANDLE_VALUE) {
      state.EndOfInput();
      WaitForSingleObject(stop, INFINITE);
    } else if (console) {
      ReadConsoleEvents();
    } else if (IsConsole(input)) {
      ReadConsoleLines();
    } else {
      ReadStream();
    }
  }
};

CInputReader::State::State() : os(new Os(*this)) {}
CInputReader::State::~State() = default;

bool CInputReader::State::Open() {
  os->input = GetStdHandle(STD_INPUT_HANDLE);
  os->stop = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  return os->stop != nullptr;
}

// At a console, keys are read one by one (no line input, no echo; Ctrl-C still reaches the
// control handler). Lines are then edited here; without a console output for the input line,
// the console's own line input stays.
bool CInputReader::State::TakeKeys() {
  if (IsConsole(os->input) && GetConsoleMode(os->input, &os->savedMode))
    os->modeChanged = SetConsoleMode(os->input, ENABLE_PROCESSED_INPUT) != 0;
  os->console = os->modeChanged;
  return os->modeChanged;
}

void CInputReader::State::CatchInterrupt() {
  gInterruptTarget.store(target);
  SetConsoleCtrlHandler(OnControl, TRUE);
}

void CInputReader::State::Read() { os->Read(); }

void CInputReader::Stop() {
  if (!mpState)
    return;
  State::Os& os = *mpState->os;
  SetEvent(os.stop);
  bool injected = false;
  if (!os.console && IsConsole(os.input)) {
    // A console read in line mode returns only at a line's end: give it one, which is dropped.
    INPUT_RECORD enter[2] = {};
    for (int i = 0; i < 2; ++i) {
      enter[i].EventType = KEY_EVENT;
      enter[i].Event.KeyEvent.bKeyDown = i == 0;
      enter[i].Event.KeyEvent.wRepeatCount = 1;
      enter[i].Event.KeyEvent.wVirtualKeyCode = VK_RETURN;
      enter[i].Event.KeyEvent.uChar.UnicodeChar = L'\r';
    }
    DWORD written = 0;
    injected = WriteConsoleInputW(os.input, enter, 2, &written) != 0;
  }
  mpState->thread.join();
  // The reader may have stopped before it read that line; it must not reach the next one.
  if (injected)
    FlushConsoleInputBuffer(os.input);
  SetConsoleCtrlHandler(OnControl, FALSE);
  gInterruptTarget.store(nullptr);
  if (mpState->editing)
    Console::HideInputLine();
  if (os.modeChanged)
    SetConsoleMode(os.input, os.savedMode);
  CloseHandle(os.stop);
  mpState.reset();
}
