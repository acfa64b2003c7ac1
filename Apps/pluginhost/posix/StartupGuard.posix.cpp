// POSIX form of the start-up guard's crash handling: the fatal signals.

#include "Platform/Process.h"
#include "StartupGuardOs.h"

#include <csignal>

#include <unistd.h>

namespace {

const int kFatalSignals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT, SIGTRAP, SIGSYS};
constexpr int kFatalCount = sizeof kFatalSignals / sizeof kFatalSignals[0];
struct sigaction gSaved[kFatalCount];

void OnFatalSignal(int signal) {
  char description[96];
  DescribeCrash(signal, description, sizeof description);
  ReportStartupCrash(description);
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

}  // namespace

namespace StartupGuardOs {

void InstallCrashHandlers() {
  struct sigaction action = {};
  action.sa_handler = OnFatalSignal;
  sigemptyset(&action.sa_mask);
  for (int i = 0; i < kFatalCount; ++i)
    sigaction(kFatalSignals[i], &action, &gSaved[i]);
}

void RestoreCrashHandlers() {
  for (int i = 0; i < kFatalCount; ++i)
    sigaction(kFatalSignals[i], &gSaved[i], nullptr);
}

void WriteError(const char* text, std::size_t length) {
  std::size_t written = 0;
  while (written < length) {
    const ssize_t n = write(STDERR_FILENO, text + written, length - written);
    if (n <= 0)
      return;
    written += static_cast<std::size_t>(n);
  }
}

// No desktop host here.
void ShowMessage(const char*) {}

}  // namespace StartupGuardOs
