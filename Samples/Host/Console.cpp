// POSIX terminal handling for pluginhost.

#include "Console.h"

#include "Platform/Messages.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

namespace {

// The terminal's bottom lines are live: the progress bar, and below it the input line of a
// prompt that edits on the terminal. Printed lines go above them, and they are drawn again.
std::mutex gOutputLock;
bool gBarShown = false;   // under gOutputLock
int gBarDone = 0;
int gBarTotal = 0;
int gLastQuarter = -1;
bool gInputShown = false;  // under gOutputLock
std::string gPrompt;
std::wstring gTyped;
std::size_t gCursor = 0;  // in gTyped

void WriteAll(int fd, const std::string& text) {
  std::size_t written = 0;
  while (written < text.size()) {
    const ssize_t n = write(fd, text.data() + written, text.size() - written);
    if (n < 0) {
      if (errno == EINTR)
        continue;
      return;
    }
    written += static_cast<std::size_t>(n);
  }
}

std::string Bar(int done, int total) {
  const int width = 30;
  const int filled = total > 0 ? done * width / total : 0;
  std::string bar = "  [";
  bar.append(static_cast<std::size_t>(filled), '#');
  bar.append(static_cast<std::size_t>(width - filled), '.');
  bar += "] " + std::to_string(done) + "/" + std::to_string(total);
  return bar;
}

// Under gOutputLock. The input line with the cursor where the user edits.
std::string InputLine() {
  std::string text = "\r\033[K" + gPrompt + CString(gTyped.c_str()).ToUtf8();
  if (gCursor < gTyped.size())
    text += "\033[" + std::to_string(gTyped.size() - gCursor) + "D";
  return text;
}
// Under gOutputLock: leaves the cursor at the start of the first live line, all of them blank.
void ClearBar() {
  std::string text;
  if (gInputShown)
    text += "\r\033[K";
  if (gBarShown)
    text += gInputShown ? "\033[A\r\033[K" : "\r\033[K";
  if (!text.empty())
    WriteAll(STDOUT_FILENO, text);
}
void RedrawBar() {
  std::string text;
  if (gBarShown)
    text += Bar(gBarDone, gBarTotal) + (gInputShown ? "\n" : "");
  if (gInputShown)
    text += InputLine();
  if (!text.empty())
    WriteAll(STDOUT_FILENO, text);
}

}  // namespace

namespace Console {

bool IsTerminal() { return isatty(STDOUT_FILENO) == 1; }

void Print(const CString& line) {
  std::lock_guard<std::mutex> guard(gOutputLock);
  ClearBar();
  WriteAll(STDOUT_FILENO, line.ToUtf8() + "\n");
  RedrawBar();
}

void PrintError(const CString& line) {
  std::lock_guard<std::mutex> guard(gOutputLock);
  ClearBar();
  WriteAll(STDERR_FILENO, line.ToUtf8() + "\n");
  RedrawBar();
}

void Prompt(const CString& text) {
  std::lock_guard<std::mutex> guard(gOutputLock);
  WriteAll(STDOUT_FILENO, text.ToUtf8());
}

bool IsInteractive() { return isatty(STDIN_FILENO) == 1 && isatty(STDOUT_FILENO) == 1; }

void ShowProgress(int done, int total) {
  if (total <= 0)
    return;
  if (done > total)
    done = total;
  std::lock_guard<std::mutex> guard(gOutputLock);
  if (IsTerminal()) {
    ClearBar();
    // A count that starts anew leaves the old bar as a line of its own.
    if (gBarShown && done < gBarDone)
      WriteAll(STDOUT_FILENO, Bar(gBarDone, gBarTotal) + "\n");
    gBarShown = true;
    gBarDone = done;
    gBarTotal = total;
    if (done == total) {
      WriteAll(STDOUT_FILENO, Bar(done, total) + "\n");
      gBarShown = false;
    }
    RedrawBar();
    return;
  }
  const int quarter = done * 4 / total;
  if (quarter != gLastQuarter && (quarter > gLastQuarter || done <= 1)) {
    gLastQuarter = quarter;
    WriteAll(STDOUT_FILENO, Bar(done, total) + "\n");
  }
  if (done == total)
    gLastQuarter = -1;
}

void ShowInputLine(const CString& prompt) {
  std::lock_guard<std::mutex> guard(gOutputLock);
  ClearBar();
  gPrompt = prompt.ToUtf8();
  gTyped.clear();
  gCursor = 0;
  gInputShown = true;
  RedrawBar();
}

void HideInputLine() {
  std::lock_guard<std::mutex> guard(gOutputLock);
  ClearBar();
  gInputShown = false;
  RedrawBar();
}

void EndProgress() {
  std::lock_guard<std::mutex> guard(gOutputLock);
  if (gBarShown) {
    ClearBar();
    WriteAll(STDOUT_FILENO, Bar(gBarDone, gBarTotal) + "\n");
    gBarShown = false;
    RedrawBar();
  }
  gLastQuarter = -1;
}

}  // namespace Console

namespace {

// Line editing on the terminal, for the reading thread: bytes in, whole lines out, the input
// line redrawn after each key. Keys as at a shell prompt: arrows, Home/End, Backspace/Delete,
// up and down through the earlier lines, Ctrl-A/E/B/F/K/U/W, Ctrl-D (ends the input on an empty
// line).
class LineEditor {
public:
  enum Result { NOTHING, LINE, END };

  Result Feed(unsigned char c, std::string& line) {
    if (mEscape != 0)
      return Escape(c);
    if (mUtf8Left > 0) {
      if ((c & 0xC0) == 0x80) {
        mUtf8 += static_cast<char>(c);
        if (--mUtf8Left == 0)
          InsertUtf8();
        return NOTHING;
      }
      mUtf8Left = 0;  // a broken sequence is dropped
      mUtf8.clear();
    }
    if (c >= 0x80) {
      const int left = (c & 0xE0) == 0xC0 ? 1 : (c & 0xF0) == 0xE0 ? 2 : (c & 0xF8) == 0xF0 ? 3 : -1;
      if (left > 0) {
        mUtf8.assign(1, static_cast<char>(c));
        mUtf8Left = left;
      }
      return NOTHING;
    }
    switch (c) {
      case '\n':
      case '\r': return Commit(line);
      case 0x1B: mEscape = 1; mParameters.clear(); return NOTHING;
      case 0x7F:
      case 0x08: Edit([] { if (gCursor > 0) gTyped.erase(--gCursor, 1); }); return NOTHING;
      case 0x01: Edit([] { gCursor = 0; }); return NOTHING;                  // Ctrl-A
      case 0x05: Edit([] { gCursor = gTyped.size(); }); return NOTHING;      // Ctrl-E
      case 0x02: Edit([] { if (gCursor > 0) --gCursor; }); return NOTHING;   // Ctrl-B
      case 0x06: Edit([] { if (gCursor < gTyped.size()) ++gCursor; }); return NOTHING;  // Ctrl-F
      case 0x0B: Edit([] { gTyped.erase(gCursor); }); return NOTHING;        // Ctrl-K
      case 0x15: Edit([] { gTyped.erase(0, gCursor); gCursor = 0; }); return NOTHING;  // Ctrl-U
      case 0x17: Edit([] {                                                   // Ctrl-W
        std::size_t start = gCursor;
        while (start > 0 && gTyped[start - 1] == L' ') --start;
        while (start > 0 && gTyped[start - 1] != L' ') --start;
        gTyped.erase(start, gCursor - start);
        gCursor = start;
      });
        return NOTHING;
      case 0x10: History(-1); return NOTHING;  // Ctrl-P
      case 0x0E: History(+1); return NOTHING;  // Ctrl-N
      case 0x0C: Edit([] {}); return NOTHING;  // Ctrl-L: draw again
      case 0x04: {                             // Ctrl-D
        std::lock_guard<std::mutex> guard(gOutputLock);
        if (gTyped.empty())
          return END;
        if (gCursor < gTyped.size())
          gTyped.erase(gCursor, 1);
        WriteAll(STDOUT_FILENO, InputLine());
        return NOTHING;
      }
      default:
        if (c >= 0x20)
          Insert(static_cast<wchar_t>(c));
        return NOTHING;
    }
  }

private:
  template <typename Change>
  void Edit(Change change) {
    std::lock_guard<std::mutex> guard(gOutputLock);
    change();
    if (gInputShown)
      WriteAll(STDOUT_FILENO, InputLine());
  }
  void Insert(wchar_t c) {
    Edit([c] { gTyped.insert(gCursor++, 1, c); });
  }
  void InsertUtf8() {
    const CString text = CString::FromUtf8(mUtf8);
    mUtf8.clear();
    for (int i = 0; i < text.GetLength(); ++i)
      Insert(text[i]);
  }
  // ESC [ parameters final, or ESC O final.
  Result Escape(unsigned char c) {
    if (mEscape == 1) {
      mEscape = (c == '[' || c == 'O') ? 2 : 0;
      return NOTHING;
    }
    if ((c >= '0' && c <= '9') || c == ';') {
      mParameters += static_cast<char>(c);
      return NOTHING;
    }
    mEscape = 0;
    const std::string p = mParameters;
    switch (c) {
      case 'A': History(-1); break;
      case 'B': History(+1); break;
      case 'C': Edit([] { if (gCursor < gTyped.size()) ++gCursor; }); break;
      case 'D': Edit([] { if (gCursor > 0) --gCursor; }); break;
      case 'H': Edit([] { gCursor = 0; }); break;
      case 'F': Edit([] { gCursor = gTyped.size(); }); break;
      case '~':
        if (p == "1" || p == "7")
          Edit([] { gCursor = 0; });
        else if (p == "4" || p == "8")
          Edit([] { gCursor = gTyped.size(); });
        else if (p == "3")
          Edit([] { if (gCursor < gTyped.size()) gTyped.erase(gCursor, 1); });
        break;
      default: break;
    }
    return NOTHING;
  }
  void History(int step) {
    std::lock_guard<std::mutex> guard(gOutputLock);
    if (mHistory.empty())
      return;
    if (mAt == mHistory.size())
      mDraft = gTyped;  // what was being typed comes back below the newest line
    if (step < 0 && mAt > 0)
      --mAt;
    else if (step > 0 && mAt < mHistory.size())
      ++mAt;
    else
      return;
    gTyped = mAt < mHistory.size() ? mHistory[mAt] : mDraft;
    gCursor = gTyped.size();
    if (gInputShown)
      WriteAll(STDOUT_FILENO, InputLine());
  }
  Result Commit(std::string& line) {
    std::lock_guard<std::mutex> guard(gOutputLock);
    // The line stays on the screen as typed, and a fresh prompt follows below the live lines.
    ClearBar();
    WriteAll(STDOUT_FILENO, gPrompt + CString(gTyped.c_str()).ToUtf8() + "\n");
    line = CString(gTyped.c_str()).ToUtf8();
    if (!gTyped.empty() && (mHistory.empty() || mHistory.back() != gTyped)) {
      mHistory.push_back(gTyped);
      if (mHistory.size() > kHistoryLines)
        mHistory.erase(mHistory.begin());
    }
    mAt = mHistory.size();
    gTyped.clear();
    gCursor = 0;
    RedrawBar();
    return LINE;
  }

  static constexpr std::size_t kHistoryLines = 500;
  int mEscape = 0;
  std::string mParameters;
  std::string mUtf8;
  int mUtf8Left = 0;
  std::vector<std::wstring> mHistory;
  std::size_t mAt = 0;
  std::wstring mDraft;
};

// The write end of the reader's wake-up pipe, for the signal handler.
std::atomic<int> gInterruptFd{-1};

void OnInterrupt(int) {
  const int fd = gInterruptFd.load();
  if (fd >= 0) {
    const char byte = 'i';
    [[maybe_unused]] ssize_t n = write(fd, &byte, 1);
  }
}

}  // namespace

struct CInputReader::State {
  HWND target = nullptr;
  Mode mode = KEYS;
  bool editing = false;
  LineEditor editor;
  int wake[2] = {-1, -1};
  std::thread thread;
  bool terminalChanged = false;
  termios savedTerminal = {};
  struct sigaction savedAction = {};

  // The reading thread: forwards input until the wake pipe says stop.
  void Read() {
    std::string line;
    bool inputOpen = true;
    for (;;) {
      pollfd fds[2] = {{wake[0], POLLIN, 0}, {STDIN_FILENO, POLLIN, 0}};
      const nfds_t count = inputOpen ? 2 : 1;
      if (poll(fds, count, -1) < 0) {
        if (errno == EINTR)
          continue;
        return;
      }
      if (fds[0].revents != 0) {
        char byte = 0;
        if (read(wake[0], &byte, 1) == 1 && byte == 'i') {
          PostMessageW(target, WM_HOST_INTERRUPT, 0, 0);
          continue;
        }
        return;  // stop
      }
      if (!inputOpen || fds[1].revents == 0)
        continue;
      char buffer[256];
      const ssize_t n = read(STDIN_FILENO, buffer, sizeof buffer);
      if (n <= 0) {
        if (n < 0 && errno == EINTR)
          continue;
        inputOpen = false;
        if (mode == LINES && !line.empty())
          PostLine(line);
        PostMessageW(target, WM_HOST_ENDOFINPUT, 0, 0);
        continue;
      }
      for (ssize_t i = 0; i < n; ++i) {
        const char c = buffer[i];
        if (editing) {
          std::string typed;
          const LineEditor::Result result = editor.Feed(static_cast<unsigned char>(c), typed);
          if (result == LineEditor::LINE) {
            PostLine(typed);
          } else if (result == LineEditor::END) {
            inputOpen = false;
            PostMessageW(target, WM_HOST_ENDOFINPUT, 0, 0);
            break;
          }
        } else if (mode == KEYS) {
          PostMessageW(target, WM_HOST_KEY, static_cast<unsigned char>(c), 0);
        } else if (c == '\n') {
          PostLine(line);
          line.clear();
        } else {
          line += c;
        }
      }
    }
  }

  void PostLine(const std::string& text) {
    CString* copy = new CString(CString::FromUtf8(text));
    if (!PostMessageW(target, WM_HOST_LINE, 0, reinterpret_cast<LPARAM>(copy)))
      delete copy;
  }
};

CInputReader::CInputReader() = default;

bool CInputReader::IsEditing() const { return mpState && mpState->editing; }

CInputReader::~CInputReader() { Stop(); }

bool CInputReader::Start(HWND target, Mode mode, const CString& prompt) {
  if (mpState)
    return false;
  auto state = std::make_unique<State>();
  state->target = target;
  state->mode = mode;
  if (pipe(state->wake) != 0)
    return false;
  fcntl(state->wake[1], F_SETFL, O_NONBLOCK);

  // Single keys, or lines edited here: either way the terminal stops echoing and buffering lines
  // (Ctrl-C still interrupts).
  const bool editable = mode == LINES && Console::IsInteractive();
  if ((mode == KEYS || editable) && isatty(STDIN_FILENO) == 1 &&
      tcgetattr(STDIN_FILENO, &state->savedTerminal) == 0) {
    termios keys = state->savedTerminal;
    keys.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO | IEXTEN));
    keys.c_cc[VMIN] = 1;
    keys.c_cc[VTIME] = 0;
    state->terminalChanged = tcsetattr(STDIN_FILENO, TCSANOW, &keys) == 0;
  }
  state->editing = editable && state->terminalChanged;
  if (state->editing)
    Console::ShowInputLine(prompt);

  gInterruptFd.store(state->wake[1]);
  struct sigaction action = {};
  action.sa_handler = OnInterrupt;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  sigaction(SIGINT, &action, &state->savedAction);

  State* raw = state.get();
  state->thread = std::thread([raw] { raw->Read(); });
  mpState = std::move(state);
  return true;
}

void CInputReader::Stop() {
  if (!mpState)
    return;
  const char stop = 's';
  [[maybe_unused]] ssize_t n = write(mpState->wake[1], &stop, 1);
  mpState->thread.join();
  sigaction(SIGINT, &mpState->savedAction, nullptr);
  gInterruptFd.store(-1);
  if (mpState->editing)
    Console::HideInputLine();
  if (mpState->terminalChanged)
    tcsetattr(STDIN_FILENO, TCSANOW, &mpState->savedTerminal);
  close(mpState->wake[0]);
  close(mpState->wake[1]);
  mpState.reset();
}
