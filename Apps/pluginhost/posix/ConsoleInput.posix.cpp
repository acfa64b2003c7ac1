// POSIX form of the terminal: the standard streams as file descriptors, and the input reader
// over poll with a wake-up pipe that the SIGINT handler also writes.

#include "Console.h"
#include "ConsoleOs.h"

#include "Platform/Messages.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <string>

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

namespace {

// A write may take only part of the text, so the loop goes on from what was written. An
// interrupted call is repeated; after another error the rest is dropped without a report.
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

// The write end of the reader's wake-up pipe, for the signal handler.
std::atomic<int> gInterruptFd{-1};

// Only an atomic load and a write happen in signal context; posting the message is left to the
// reader thread, which finds the 'i' in the pipe.
void OnInterrupt(int) {
  const int fd = gInterruptFd.load();
  if (fd >= 0) {
    const char byte = 'i';
    [[maybe_unused]] ssize_t n = write(fd, &byte, 1);
  }
}

}  // namespace

namespace ConsoleOs {

void WriteOut(const std::string& text) { WriteAll(STDOUT_FILENO, text); }
void WriteError(const std::string& text) { WriteAll(STDERR_FILENO, text); }
bool OutputIsTerminal() { return isatty(STDOUT_FILENO) == 1; }
bool InputIsTerminal() { return isatty(STDIN_FILENO) == 1; }
bool LinesEndInCarriageReturn() { return false; }

}  // namespace ConsoleOs

struct CInputReader::State::Os {
  int wake[2] = {-1, -1};
  bool terminalChanged = false;
  termios savedTerminal = {};
  struct sigaction savedAction = {};
};

CInputReader::State::State() : os(new Os) {}
CInputReader::State::~State() = default;

bool CInputReader::State::Open() {
  if (pipe(os->wake) != 0)
    return false;
  // With a full pipe the signal handler's write then fails at once instead of blocking the thread
  // it interrupted.
  fcntl(os->wake[1], F_SETFL, O_NONBLOCK);
  return true;
}

bool CInputReader::State::TakeKeys() {
  if (isatty(STDIN_FILENO) != 1 || tcgetattr(STDIN_FILENO, &os->savedTerminal) != 0)
    return false;
  termios keys = os->savedTerminal;
  // ISIG is left on, so Ctrl-C still raises SIGINT rather than arriving as a byte.
  keys.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO | IEXTEN));
  keys.c_cc[VMIN] = 1;
  keys.c_cc[VTIME] = 0;
  os->terminalChanged = tcsetattr(STDIN_FILENO, TCSANOW, &keys) == 0;
  return os->terminalChanged;
}

void CInputReader::State::CatchInterrupt() {
  // Stored before the handler is installed, so the first signal already finds the pipe.
  gInterruptFd.store(os->wake[1]);
  struct sigaction action = {};
  action.sa_handler = OnInterrupt;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  sigaction(SIGINT, &action, &os->savedAction);
}

// Forwards input until the wake pipe says stop; the signal handler writes it too.
void CInputReader::State::Read() {
  const int* wake = os->wake;
  bool inputOpen = true;
  for (;;) {
    pollfd fds[2] = {{wake[0], POLLIN, 0}, {STDIN_FILENO, POLLIN, 0}};
    // Once input has ended only the pipe is polled: a stdin at its end would stay ready and make
    // the loop spin. The thread lives on to forward interrupts until Stop.
    const nfds_t count = inputOpen ? 2 : 1;
    if (poll(fds, count, -1) < 0) {
      if (errno == EINTR)
        continue;
      return;
    }
    // The pipe is looked at before the input, so a stop wins over typed bytes still waiting.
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
    if (n < 0 && errno == EINTR)
      continue;
    if (n <= 0) {
      inputOpen = false;
      EndOfInput();
    } else if (!Feed(buffer, static_cast<std::size_t>(n))) {
      inputOpen = false;
    }
  }
}

// The order matters: the thread is joined before its pipe is closed, and the old SIGINT action is
// back before the descriptor is withdrawn. A second call finds no state and does nothing.
void CInputReader::Stop() {
  if (!mpState)
    return;
  State::Os& os = *mpState->os;
  const char stop = 's';
  [[maybe_unused]] ssize_t n = write(os.wake[1], &stop, 1);
  mpState->thread.join();
  sigaction(SIGINT, &os.savedAction, nullptr);
  gInterruptFd.store(-1);
  if (mpState->editing)
    Console::HideInputLine();
  if (os.terminalChanged)
    tcsetattr(STDIN_FILENO, TCSANOW, &os.savedTerminal);
  close(os.wake[0]);
  close(os.wake[1]);
  mpState.reset();
}
