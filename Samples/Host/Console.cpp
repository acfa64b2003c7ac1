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

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

namespace {

std::mutex gOutputLock;
bool gBarShown = false;   // under gOutputLock
int gBarDone = 0;
int gBarTotal = 0;
int gLastQuarter = -1;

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

// Under gOutputLock.
void ClearBar() {
  if (gBarShown)
    WriteAll(STDOUT_FILENO, "\r\033[K");
}
void RedrawBar() {
  if (gBarShown)
    WriteAll(STDOUT_FILENO, Bar(gBarDone, gBarTotal));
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

void ShowProgress(int done, int total) {
  if (total <= 0)
    return;
  if (done > total)
    done = total;
  std::lock_guard<std::mutex> guard(gOutputLock);
  if (IsTerminal()) {
    ClearBar();
    gBarShown = true;
    gBarDone = done;
    gBarTotal = total;
    RedrawBar();
    if (done == total) {
      WriteAll(STDOUT_FILENO, "\n");
      gBarShown = false;
    }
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

void EndProgress() {
  std::lock_guard<std::mutex> guard(gOutputLock);
  if (gBarShown) {
    WriteAll(STDOUT_FILENO, "\n");
    gBarShown = false;
  }
  gLastQuarter = -1;
}

}  // namespace Console

namespace {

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
        if (mode == KEYS) {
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

CInputReader::~CInputReader() { Stop(); }

bool CInputReader::Start(HWND target, Mode mode) {
  if (mpState)
    return false;
  auto state = std::make_unique<State>();
  state->target = target;
  state->mode = mode;
  if (pipe(state->wake) != 0)
    return false;
  fcntl(state->wake[1], F_SETFL, O_NONBLOCK);

  if (mode == KEYS && isatty(STDIN_FILENO) == 1 && tcgetattr(STDIN_FILENO, &state->savedTerminal) == 0) {
    termios keys = state->savedTerminal;
    keys.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO));
    keys.c_cc[VMIN] = 1;
    keys.c_cc[VTIME] = 0;
    state->terminalChanged = tcsetattr(STDIN_FILENO, TCSANOW, &keys) == 0;
  }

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
  if (mpState->terminalChanged)
    tcsetattr(STDIN_FILENO, TCSANOW, &mpState->savedTerminal);
  close(mpState->wake[0]);
  close(mpState->wake[1]);
  mpState.reset();
}
