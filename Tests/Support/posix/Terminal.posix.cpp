// The POSIX form of Terminal.h: a pseudo-terminal from openpty, the program started on its
// secondary side by the runner's StartChild.

#include "TestSupport/Terminal.h"

#include "Child.posix.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

namespace TestSupport {

Terminal::Terminal(const Program& program) {
  int secondary = -1;
  if (::openpty(&mMain, &secondary, nullptr, nullptr, nullptr) != 0) {
    mMain = -1;
    return;
  }
  // The child gets the secondary side as its streams and nothing else of the terminal.
  ::fcntl(mMain, F_SETFD, FD_CLOEXEC);
  ::fcntl(secondary, F_SETFD, FD_CLOEXEC);
  Posix::Streams streams;
  streams.in = secondary;
  streams.terminal = true;
  mChild = Posix::StartChild(program, streams);
  ::close(secondary);
}

Terminal::~Terminal() {
  if (mChild > 0 && !mWaited) {
    ::kill(static_cast<pid_t>(mChild), SIGKILL);
    ::waitpid(static_cast<pid_t>(mChild), nullptr, 0);
  }
  if (mMain >= 0)
    ::close(mMain);
}

void Terminal::Type(const std::string& keys) {
  ASSERT_EQ(::write(mMain, keys.data(), keys.size()), ssize_t(keys.size()));
}

int Terminal::Wait() {
  while (ReadSome(60000)) {
  }
  int status = 0;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (::waitpid(static_cast<pid_t>(mChild), &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > deadline)
      return -1;
    ReadSome(100);
  }
  mWaited = true;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

bool Terminal::ReadSome(int milliseconds) {
  pollfd fd = {mMain, POLLIN, 0};
  if (::poll(&fd, 1, milliseconds) <= 0)
    return false;
  char buffer[4096];
  const ssize_t n = ::read(mMain, buffer, sizeof buffer);
  if (n <= 0)
    return false;  // the program has ended and the terminal is closed
  mOut.append(buffer, static_cast<std::size_t>(n));
  return true;
}

}  // namespace TestSupport
