// POSIX form of the start-up guard.

#include "StartupGuard.h"

#include "Process.h"

#include <csignal>
#include <cstdlib>
#include <cstring>

#include <unistd.h>

namespace {

const int kFatalSignals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT, SIGTRAP, SIGSYS};
constexpr int kFatalCount = sizeof kFatalSignals / sizeof kFatalSignals[0];

// Read by the handlers, written by the main thread between library loads.
volatile sig_atomic_t gGuarding = 0;
volatile sig_atomic_t gSpeak = 0;
char gCandidate[512];  // the descriptor being examined, UTF-8; empty between candidates
struct sigaction gSaved[kFatalCount];
bool gAtExitRegistered = false;

// Async-signal-safe pieces of the one line.
struct Line {
  char text[1024];
  std::size_t length = 0;
  void Add(const char* part) {
    while (*part != '\0' && length + 1 < sizeof text)
      text[length++] = *part++;
  }
  void AddNumber(int value) {
    char digits[16];
    int count = 0;
    unsigned v = value < 0 ? 0u - static_cast<unsigned>(value) : static_cast<unsigned>(value);
    do {
      digits[count++] = static_cast<char>('0' + v % 10);
      v /= 10;
    } while (v != 0 && count < 15);
    if (value < 0)
      Add("-");
    while (count > 0) {
      const char digit[2] = {digits[--count], '\0'};
      Add(digit);
    }
  }
  void Write() {
    Add("\n");
    std::size_t written = 0;
    while (written < length) {
      const ssize_t n = write(STDERR_FILENO, text + written, length - written);
      if (n <= 0)
        return;
      written += static_cast<std::size_t>(n);
    }
  }
};

void AddWhere(Line& line) {
  if (gCandidate[0] != '\0') {
    line.Add("; the descriptor being examined was ");
    line.Add(gCandidate);
  }
  line.Add("). \"pluginhost check\" finds which library it is and goes on with the others.");
}

void OnFatalSignal(int signal) {
  if (gGuarding && gSpeak) {
    Line line;
    line.Add(gCandidate[0] != '\0' ? "pluginhost: a plug-in library crashed during discovery (signal "
                                   : "pluginhost: pluginhost crashed while the framework started, maybe in a plug-in "
                                     "library (signal ");
    line.AddNumber(signal);
    if (const char* name = SignalName(signal)) {
      line.Add(", ");
      line.Add(name);
    }
    AddWhere(line);
    line.Write();
  }
  // The default action, so the process ends with the signal's status.
  struct sigaction fallback = {};
  fallback.sa_handler = SIG_DFL;
  sigemptyset(&fallback.sa_mask);
  sigaction(signal, &fallback, nullptr);
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, signal);
  sigprocmask(SIG_UNBLOCK, &set, nullptr);
  raise(signal);
}

void OnExit() {
  if (!gGuarding || !gSpeak)
    return;
  Line line;
  line.Add(gCandidate[0] != '\0' ? "pluginhost: a plug-in library ended pluginhost during discovery (it called exit"
                                 : "pluginhost: something ended pluginhost while the framework started, maybe a "
                                   "plug-in library (a call of exit");
  AddWhere(line);
  line.Write();
}

void SetCandidate(const CString& file) {
  const std::string text = file.ToUtf8();
  const std::size_t length = text.size() < sizeof gCandidate - 1 ? text.size() : sizeof gCandidate - 1;
  // Empty while it is written, so a handler never reads half a name.
  gCandidate[0] = '\0';
  if (length == 0)
    return;
  std::memcpy(gCandidate + 1, text.data() + 1, length - 1);
  gCandidate[length] = '\0';
  gCandidate[0] = text[0];
}

}  // namespace

CStartupGuard::CStartupGuard(bool speak, DiscoveryReport::Observer* next) : mpNext(next) {
  gCandidate[0] = '\0';
  gSpeak = speak ? 1 : 0;
  if (!gAtExitRegistered) {
    gAtExitRegistered = std::atexit(OnExit) == 0;
  }
  struct sigaction action = {};
  action.sa_handler = OnFatalSignal;
  sigemptyset(&action.sa_mask);
  for (int i = 0; i < kFatalCount; ++i)
    sigaction(kFatalSignals[i], &action, &gSaved[i]);
  gGuarding = 1;
}

CStartupGuard::~CStartupGuard() {
  gGuarding = 0;
  for (int i = 0; i < kFatalCount; ++i)
    sigaction(kFatalSignals[i], &gSaved[i], nullptr);
  gCandidate[0] = '\0';
}

void CStartupGuard::OnFolder(const CString& folder, bool entered, const CString& searched) {
  if (mpNext != nullptr)
    mpNext->OnFolder(folder, entered, searched);
}

bool CStartupGuard::OnCandidate(const CString& file) {
  if (mpNext != nullptr && !mpNext->OnCandidate(file))
    return false;
  SetCandidate(file);
  return true;
}

void CStartupGuard::OnEntry(const DiscoveryReport::Entry& entry) {
  gCandidate[0] = '\0';
  if (mpNext != nullptr)
    mpNext->OnEntry(entry);
}
