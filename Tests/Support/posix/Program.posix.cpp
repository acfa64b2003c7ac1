// The POSIX form of Program.h: fork and execve, the child's streams read with poll, SIGINT for
// an interrupt and SIGKILL at the limit.

#include "Child.posix.h"

#include "System.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <ctime>

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

// POSIX leaves it to the program to declare this array.
extern char** environ;

namespace TestSupport {

// Copies the "NAME=value" entries as they are now; later changes of the environment do not show in
// the result.
std::vector<std::string> System::Environment() {
  std::vector<std::string> entries;
  for (char** entry = environ; *entry != nullptr; ++entry)
    entries.emplace_back(*entry);
  return entries;
}

bool System::EnvironmentIgnoresCase() { return false; }

// PATH serves to find programs; the dynamic loader has its own search path.
bool System::LibrariesAreFoundOnPath() { return false; }

char System::PathListSeparator() { return ':'; }

// -1 means only that fork failed. Later failures show as the child's exit code: 125 for the
// session or terminal, 126 for the folder, 127 for the program itself. The folder is entered
// before execve, so a relative path counts from there, and PATH is not searched.
pid_t Posix::StartChild(const Program& program, const Streams& streams) {
  // Everything the child needs is made before fork: only async-signal-safe calls after it.
  std::vector<std::string> environment = System::ChildEnvironment(program);
  // Holds pointers into the strings of environment, which must stay unchanged until execve.
  std::vector<char*> envp;
  for (std::string& entry : environment)
    envp.push_back(entry.data());
  envp.push_back(nullptr);
  // Copies, because execve takes pointers to non-const characters. The path also serves as
  // argv[0].
  std::string path = program.path;
  std::vector<std::string> words = program.arguments;
  std::vector<char*> argv{path.data()};
  for (std::string& word : words)
    argv.push_back(word.data());
  argv.push_back(nullptr);

  // From here the child leaves by execve or _exit; exit would flush stdio buffers inherited from
  // the test a second time.
  const pid_t child = ::fork();
  if (child != 0)
    return child;
  if (streams.terminal) {
    // A session of its own, whose controlling terminal is the one given.
    if (::setsid() < 0 || ::ioctl(streams.in, TIOCSCTTY, 0) != 0)
      ::_exit(125);
    for (int stream : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO})
      ::dup2(streams.in, stream);
  } else {
    // A duplicate made by dup2 is not close-on-exec, so it survives execve while the caller's
    // descriptor closes.
    if (streams.in >= 0) ::dup2(streams.in, STDIN_FILENO);
    if (streams.out >= 0) ::dup2(streams.out, STDOUT_FILENO);
    if (streams.err >= 0) ::dup2(streams.err, STDERR_FILENO);
  }
  if (!program.folder.empty() && ::chdir(program.folder.c_str()) != 0)
    ::_exit(126);
  ::execve(path.c_str(), argv.data(), envp.data());
  ::_exit(127);
}

namespace {

// Sets either the exit code or the signal; the other keeps its default.
void Ended(int status, ProgramResult& result) {
  if (WIFEXITED(status))
    result.exitCode = WEXITSTATUS(status);
  else if (WIFSIGNALED(status))
    result.signal = WTERMSIG(status);
}

// Writes what the child's input pipe takes now. A child that has closed its input must not end
// the test with SIGPIPE, so the signal is held back for the write and taken if it came.
void Feed(int pipe, const std::string& input, std::size_t& written) {
  sigset_t pipeSignal, before;
  sigemptyset(&pipeSignal);
  sigaddset(&pipeSignal, SIGPIPE);
  pthread_sigmask(SIG_BLOCK, &pipeSignal, &before);
  // The pipe is non-blocking: it may take only a part, or nothing when full, and the next call
  // goes on from written.
  const ssize_t n = ::write(pipe, input.data() + written, input.size() - written);
  if (n < 0 && errno == EPIPE) {
    // A zero timeout only collects a pending SIGPIPE. Left pending, it would be delivered when the
    // old mask returns below.
    const timespec now{0, 0};
    sigtimedwait(&pipeSignal, nullptr, &now);
    // Counts the rest as written, so that the caller closes the pipe.
    written = input.size();
  } else if (n > 0) {
    written += static_cast<std::size_t>(n);
  }
  pthread_sigmask(SIG_SETMASK, &before, nullptr);
}

}  // namespace

// Makes the pipes, starts the child, then moves input and output in one poll loop until both
// outputs are closed, and reaps the child last. A failure before the start returns with started
// unset.
ProgramResult RunProgram(const Program& program) {
  ProgramResult result;
  // poll ignores negative descriptors and the closing loops skip them, so -1 stands for no input
  // pipe.
  int out[2], err[2], feed[2] = {-1, -1};
  if (::pipe2(out, O_CLOEXEC) != 0)
    return result;
  if (::pipe2(err, O_CLOEXEC) != 0) {
    ::close(out[0]);
    ::close(out[1]);
    return result;
  }
  // inputFile goes before input. With neither, /dev/null gives the child an immediate end of
  // input.
  int in = -1;
  if (!program.inputFile.empty())
    in = ::open(program.inputFile.c_str(), O_RDONLY | O_CLOEXEC);
  else if (!program.input.empty() && ::pipe2(feed, O_CLOEXEC) == 0)
    in = feed[0];
  else
    in = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
  // A blocking write could deadlock with a child that waits for its own full output pipe to be
  // read.
  if (feed[1] >= 0)
    ::fcntl(feed[1], F_SETFL, O_NONBLOCK);

  const pid_t child = Posix::StartChild(program, {in, out[1], err[1]});
  // The test must drop its copies of the write ends, or its reads would not come to an end when
  // the child closes its own.
  for (int end : {in, out[1], err[1]})
    if (end >= 0) ::close(end);
  if (child < 0) {
    for (int end : {out[0], err[0], feed[1]})
      if (end >= 0) ::close(end);
    result.errors = "could not start " + program.path;
    return result;
  }
  result.started = true;

  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(program.limitSeconds);
  // A copy, cleared after the signal, so SIGINT is sent once.
  std::string interruptAfter = program.interruptAfter;
  std::size_t written = 0;
  pollfd fds[3] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}, {feed[1], POLLOUT, 0}};
  while (fds[0].fd >= 0 || fds[1].fd >= 0) {
    int wait = -1;
    if (program.limitSeconds > 0) {
      // Worked out anew each turn, so steady output does not extend the limit. Less than a
      // millisecond left counts as none.
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0) {
        result.timedOut = true;
        ::kill(child, SIGKILL);
        break;
      }
      wait = static_cast<int>(left.count());
    }
    if (::poll(fds, 3, wait) < 0 && errno != EINTR)
      break;
    if (fds[2].fd >= 0 && fds[2].revents != 0) {
      Feed(fds[2].fd, program.input, written);
      // Closing the pipe gives the child its end of input.
      if (written == program.input.size() || (fds[2].revents & (POLLERR | POLLHUP)) != 0) {
        ::close(fds[2].fd);
        fds[2].fd = -1;
      }
    }
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || fds[i].revents == 0)
        continue;
      char buffer[4096];
      // One read per turn is enough: poll reports the stream again while bytes remain.
      const ssize_t n = ::read(fds[i].fd, buffer, sizeof buffer);
      if (n > 0) {
        (i == 0 ? result.output : result.errors).append(buffer, static_cast<std::size_t>(n));
        // Searches all the output so far, so a text split between two reads, "rea" and "dy", is
        // still found.
        if (!interruptAfter.empty() && result.output.find(interruptAfter) != std::string::npos) {
          ::kill(child, SIGINT);
          result.interrupted = true;
          interruptAfter.clear();
        }
      } else if (n == 0 || errno != EINTR) {
        ::close(fds[i].fd);
        fds[i].fd = -1;
      }
    }
  }
  // Descriptors are still open here only when the loop was left early.
  for (const pollfd& fd : fds)
    if (fd.fd >= 0) ::close(fd.fd);
  int status = 0;
  ::waitpid(child, &status, 0);
  Ended(status, result);
  return result;
}

struct RunningProgram::Child {
  pid_t id = -1;
  bool ended = false;
  int status = 0;

  // Takes the end when it has come; waits for it with wait.
  bool Reap(bool wait) {
    // After the child is reaped its id may go to another process, so ended stops further waits.
    // WNOHANG returns 0 while the child runs.
    if (!ended && id > 0 && ::waitpid(id, &status, wait ? 0 : WNOHANG) == id)
      ended = true;
    return ended;
  }
};

RunningProgram::RunningProgram(const Program& program) : mChild(std::make_unique<Child>()) {
  // Empty Streams: the child shares the test's own streams.
  mChild->id = Posix::StartChild(program, {});
}

RunningProgram::~RunningProgram() {
  // Kills only a child not yet reaped, then waits so that no zombie stays behind.
  if (Started() && !mChild->Reap(false)) {
    ::kill(mChild->id, SIGKILL);
    mChild->Reap(true);
  }
}

bool RunningProgram::Started() const { return mChild->id > 0; }

unsigned long RunningProgram::Id() const { return static_cast<unsigned long>(mChild->id); }

// May reap the child; its status is kept for Wait.
bool RunningProgram::Running() const { return Started() && !mChild->Reap(false); }

// 0 seconds means no limit, because Reap then blocks until the end. Otherwise it asks every 10 ms
// and kills the child at the deadline.
ProgramResult RunningProgram::Wait(int seconds) {
  ProgramResult result;
  result.started = Started();
  if (!result.started)
    return result;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  while (!mChild->Reap(seconds == 0)) {
    if (std::chrono::steady_clock::now() >= deadline) {
      result.timedOut = true;
      ::kill(mChild->id, SIGKILL);
      mChild->Reap(true);
      break;
    }
    ::usleep(10000);
  }
  Ended(mChild->status, result);
  return result;
}

}  // namespace TestSupport
