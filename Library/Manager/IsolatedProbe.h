#pragma once
// Internal: the library probe in a child process of the framework's probe program (ProbeChild.h
// is the child's side). The manager's side: starts the child when the first library is to be
// probed, sends it each plug-in's libraries, reads its answer, and stands in for a child that
// crashed, ended or did not answer in time with a rejection that names the library and what
// happened. The next library gets a new child. The thread that runs discovery.

#include "LibraryProber.h"

#include "Platform/Process.h"

#include <memory>

class IsolatedProbe final : public LibraryProber {
public:
  // timeLimit: of each library's probe, in milliseconds.
  explicit IsolatedProbe(DWORD timeLimit);
  ~IsolatedProbe() override;

  // The probe program beside the framework library; empty when the library's path is unknown.
  static CString ProgramPath();

protected:
  PluginLoader::Probed Run(const CString& id, const std::list<CString>& names) override;

private:
  // A child that has said it is ready; false when none could be started.
  bool Start();
  // The child is gone (or is ended now): the next probe starts another.
  void Drop();
  // No record; text is the last error.
  static PluginLoader::Probed Fail(const CString& text);

  const DWORD mnTimeLimit;
  const CString msProgram;
  std::unique_ptr<CChildProcess> mpChild;
};
