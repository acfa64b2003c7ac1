#pragma once
// While the framework starts in pluginhost's own process, plug-in libraries are loaded and run
// (discovery probes each one). A library that crashes there would end pluginhost without a word:
// for the time of the start-up, a fatal signal or a call of exit() prints one line that says so
// and which descriptor discovery was examining, then the process ends as it would have (the
// signal's default action, so the exit status is the signal's). The POSIX form uses sigaction
// and atexit; a Windows form would use an unhandled-exception filter.

#include "DiscoveryReport.h"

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

private:
  DiscoveryReport::Observer* mpNext;
};
