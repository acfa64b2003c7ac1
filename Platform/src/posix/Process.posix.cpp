// POSIX form of the child process: posix_spawn with a pipe for the child's lines and, for a child
// that takes requests, a socket pair as its standard input (a send to a child that is gone fails
// instead of raising SIGPIPE).

#include "Platform/Process.h"

#include "Os.h"
#include "ProcessLines.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <limits.h>
#include <poll.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

// The child's end of the channel: a descriptor number fixed by Start.
constexpr int kChannelFd = 3;

// Writes line and a line break to fd in full: send without SIGPIPE to a socket, else write.
bool WriteLineTo(int fd, const std::string& line, bool socket) {
  const std::string text = line + "\n";
  std::size_t written = 0;
  while (written < text.size()) {
    const ssize_t n = socket ? send(fd, text.data() + written, text.size() - written, MSG_NOSIGNAL)
                             : write(fd, text.data() + written, text.size() - written);
    if (n < 0) {
      if (errno == EINTR)
        continue;
      return false;
    }
    written += static_cast<std::size_t>(n);
  }
  return true;
}

std::string ExecutablePath() {
  char path[PATH_MAX];
  const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
  if (n <= 0)
    return std::string();
  return std::string(path, static_cast<std::size_t>(n));
}

}  // namespace

struct CChildProcess::State {
  pid_t pid = -1;
  int channel = -1;
  int requests = -1;  // our end of the child's input, when it takes requests
  std::string pending;
  bool waited = false;
  End end;
};

CChildProcess::CChildProcess() : mpState(new State) {}

CChildProcess::~CChildProcess() {
  if (mpState->pid > 0 && !mpState->waited) {
    Kill();
    Wait();
  }
  if (mpState->channel >= 0)
    close(mpState->channel);
  if (mpState->requests >= 0)
    close(mpState->requests);
}

bool CChildProcess::Start(const std::vector<std::string>& args, const CString& given, bool requests) {
  const std::string program = given.IsEmpty() ? ExecutablePath() : given.ToUtf8();
  if (program.empty())
    return false;
  int channel[2];
  if (pipe2(channel, O_CLOEXEC) != 0)
    return false;
  int input[2] = {-1, -1};
  if (requests && socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, input) != 0) {
    close(channel[0]);
    close(channel[1]);
    return false;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The channel becomes descriptor 3 (dup2 clears close-on-exec); what the child prints goes to
  // our standard error, so that nothing it says can mix with our own standard output.
  posix_spawn_file_actions_adddup2(&actions, channel[1], kChannelFd);
  posix_spawn_file_actions_adddup2(&actions, STDERR_FILENO, STDOUT_FILENO);
  if (requests)
    posix_spawn_file_actions_adddup2(&actions, input[1], STDIN_FILENO);
  else
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const std::string& arg : args)
    argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  pid_t pid = -1;
  const int failed = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  close(channel[1]);
  if (requests)
    close(input[1]);
  if (failed != 0) {
    close(channel[0]);
    if (requests)
      close(input[0]);
    return false;
  }
  mpState->pid = pid;
  mpState->channel = channel[0];
  mpState->requests = input[0];
  return true;
}

bool CChildProcess::WriteLine(const std::string& line) {
  return mpState->requests >= 0 && WriteLineTo(mpState->requests, line, true);
}

CChildProcess::Read CChildProcess::ReadLine(std::string& line, DWORD milliseconds) {
  using Clock = std::chrono::steady_clock;
  const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(milliseconds);
  for (;;) {
    if (Platform::Detail::TakeLine(mpState->pending, line))
      return LINE;
    if (mpState->channel < 0)
      return CLOSED;
    const long long left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0)
      return TIMEOUT;
    pollfd fd = {mpState->channel, POLLIN, 0};
    const int ready = poll(&fd, 1, static_cast<int>(left));
    if (ready < 0 && errno != EINTR)
      return CLOSED;
    if (ready <= 0)
      continue;
    // A probe's answer carries an icon's pixels: read it in few calls.
    char buffer[65536];
    const ssize_t n = read(mpState->channel, buffer, sizeof buffer);
    if (n > 0) {
      mpState->pending.append(buffer, static_cast<std::size_t>(n));
    } else if (n == 0 || errno != EINTR) {
      close(mpState->channel);
      mpState->channel = -1;
      // A last line without its break still counts.
      if (!mpState->pending.empty())
        mpState->pending += '\n';
    }
  }
}

void CChildProcess::Kill() {
  if (mpState->pid > 0 && !mpState->waited)
    kill(mpState->pid, SIGKILL);
}

CChildProcess::End CChildProcess::Wait() {
  if (mpState->pid <= 0 || mpState->waited)
    return mpState->end;
  int status = 0;
  while (waitpid(mpState->pid, &status, 0) < 0 && errno == EINTR) {
  }
  mpState->waited = true;
  if (WIFSIGNALED(status)) {
    mpState->end.signaled = true;
    mpState->end.code = WTERMSIG(status);
  } else {
    mpState->end.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  return mpState->end;
}

bool CChildProcess::HasParent() {
  struct stat status;
  return fstat(kChannelFd, &status) == 0 && S_ISFIFO(status.st_mode);
}

void CChildProcess::EndWithParent() {
  prctl(PR_SET_PDEATHSIG, SIGKILL);
  // The parent may have gone before the line above.
  if (getppid() == 1)
    _exit(1);
}

bool CChildProcess::WriteToParent(const std::string& line) { return WriteLineTo(kChannelFd, line, false); }

bool CChildProcess::ReadFromParent(std::string& line) {
  // The child's one reader of its input.
  static std::string pending;
  for (;;) {
    if (Platform::Detail::TakeLine(pending, line))
      return true;
    char buffer[4096];
    const ssize_t n = read(STDIN_FILENO, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR)
      continue;
    if (n <= 0)
      return false;
    pending.append(buffer, static_cast<std::size_t>(n));
  }
}

namespace Platform::Detail {

const char* OsCrashName(int code) {
  switch (code) {
    case SIGSEGV: return "segmentation fault";
    case SIGABRT: return "aborted";
    case SIGBUS: return "bus error";
    case SIGFPE: return "floating-point exception";
    case SIGILL: return "illegal instruction";
    case SIGTRAP: return "trace trap";
    case SIGSYS: return "bad system call";
    case SIGKILL: return "killed";
    case SIGTERM: return "terminated";
    case SIGINT: return "interrupted";
    case SIGPIPE: return "broken pipe";
    default: return nullptr;
  }
}

bool OsCrashCodeIsHex() { return false; }

}  // namespace Platform::Detail

const char* CrashCodeMember() { return "signal"; }
long long CrashCodeValue(int code) { return code; }
