#pragma once
// While the framework starts in pluginhost's own process, plug-in libraries are loaded and run
// (discovery probes each one). A library that crashes there would end pluginhost without a word:
// for the time of the start-up, a fatal signal or an end of the process (exit(), and on Windows
// ExitProcess) prints one line that says so and which descriptor discovery was examining, then
// the process ends as it would have (the signal's default action, so the exit status is the
// signal's). A library that takes long is named once after a few seconds, and waited for. The
// POSIX form uses sigaction; the Windows form an unhandled-exception filter and the run-time's
// abort signal. In the desktop host the same texts come in a message box as well.

#include "DiscoveryReport.h"
#include "Platform/Process.h"

#include <condition_variable>
#include <mutex>
#include <thread>

class CStartupGuard : public DiscoveryReport::Observer {
public:
  // speak false: nothing is printed, the process still ends with the signal (for a probe child,
  // whose parent reports); next, when not null, is told of discovery's steps as well.
  explicit CStartupGuard(bool speak, DiscoveryReport::Observer* next = nullptr);
  ~CStartupGuard() override;  // the start-up is over
  CStartupGuard(const CStartupGuard&) = delete;
  CStartupGuard& operator=(const CStartupGuard&) = delete;

  void OnFolder(const CString& folder, bool entered, const CString& searched) override;
  bool OnCandidate(const CString& file) override;
  void OnEntry(const DiscoveryReport::Entry& entry) override;
  void OnLoadingLibraries(const CString& file, const CString& id) override;

  // How long a descriptor's libraries may take before the guard says which one it waits for.
  static constexpr int kPatienceSeconds = 5;

private:
  void Watch();

  DiscoveryReport::Observer* mpNext;
  // The watchdog's state, under mLock: the descriptor whose libraries are being loaded (empty
  // between them), counted so that the watchdog tells one from the next.
  std::mutex mLock;
  std::condition_variable mChanged;
  CString msLoading;
  unsigned long mnLoads = 0;
  bool mbOver = false;
  CChildProcess* mpNotice = nullptr;  // the message box's process while it shows
  std::thread mWatchdog;
};

// The desktop host (Main thread, before the framework starts): what the start-up guard and
// ReportStartupFailure say goes to a message box as well, since nobody reads a desktop
// program's standard error.
void ShowStartupProblemsInMessageBoxes();

// The framework did not start: text (one paragraph) on standard error, and in a message box in
// the desktop host. Main thread.
void ReportStartupFailure(const CString& text);
