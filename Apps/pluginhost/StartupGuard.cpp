// The start-up guard: the portable part (the one line, the descriptor being examined, the
// watchdog of a slow library).

#include "StartupGuard.h"

#include "Commands.h"
#include "Console.h"
#include "Platform/Process.h"
#include "StartupGuardOs.h"

#include "Platform/Module.h"

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>

namespace {

// Read by the handlers, written by the main thread between library loads.
std::atomic<int> gGuarding{0};
std::atomic<int> gSpeak{0};
// The process's end has been explained: exit() runs the atexit handler, then the platform's end.
std::atomic<int> gSpoken{0};
std::atomic<int> gMessageBoxes{0};
char gCandidate[512];  // the descriptor being examined, UTF-8; empty between candidates
bool gAtExitRegistered = false;

// Async-signal-safe pieces of the one line.
struct Line {
  char text[1024];
  std::size_t length = 0;
  void Add(const char* part) {
    while (*part != '\0' && length + 1 < sizeof text)
      text[length++] = *part++;
  }
  void Write() {
    Add("\n");
    StartupGuardOs::WriteError(text, length);
    if (gMessageBoxes) {
      text[length - 1] = '\0';
      StartupGuardOs::ShowMessage(text);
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

// The process ends while the guard is on: said once, by whichever sees it first.
void SayEnded(const char* how) {
  if (!gGuarding || !gSpeak || gSpoken.exchange(1) != 0)
    return;
  Line line;
  if (gCandidate[0] != '\0') {
    line.Add("pluginhost: a plug-in library ended pluginhost during discovery (it called ");
  } else {
    line.Add("pluginhost: something ended pluginhost while the framework started, maybe a plug-in library (a call "
             "of ");
  }
  line.Add(how);
  AddWhere(line);
  line.Write();
}

void OnExit() { SayEnded("exit"); }

// ExitProcess runs no atexit handler of the executable; the platform library still sees the end.
void OnProcessEnd() { SayEnded("ExitProcess"); }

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

void ReportStartupCrash(const char* description) {
  if (!gGuarding || !gSpeak || gSpoken.exchange(1) != 0)
    return;
  Line line;
  line.Add(gCandidate[0] != '\0' ? "pluginhost: a plug-in library crashed during discovery ("
                                 : "pluginhost: pluginhost crashed while the framework started, maybe in a plug-in "
                                   "library (");
  line.Add(description);
  AddWhere(line);
  line.Write();
}

void ShowStartupProblemsInMessageBoxes() { gMessageBoxes = 1; }

int ShowStartupNotice(int argc, char** argv) {
  if (argc != 1)
    return 2;
  // Started by the guard's watchdog: the box goes with the host.
  if (CChildProcess::HasParent())
    CChildProcess::EndWithParent();
  StartupGuardOs::ShowMessage(argv[0]);
  return 0;
}

void ReportStartupFailure(const CString& text) {
  Console::PrintError(text);
  if (gMessageBoxes)
    StartupGuardOs::ShowMessage(text.ToUtf8().c_str());
}

CStartupGuard::CStartupGuard(bool speak, DiscoveryReport::Observer* next) : mpNext(next) {
  gCandidate[0] = '\0';
  gSpeak = speak ? 1 : 0;
  gSpoken = 0;
  if (!gAtExitRegistered) {
    gAtExitRegistered = std::atexit(OnExit) == 0;
  }
  Platform::SetProcessEndObserver(OnProcessEnd);
  StartupGuardOs::InstallCrashHandlers();
  gGuarding = 1;
  // A probe child's parent keeps the time itself.
  if (speak)
    mWatchdog = std::thread([this] { Watch(); });
}

CStartupGuard::~CStartupGuard() {
  gGuarding = 0;
  if (mWatchdog.joinable()) {
    {
      std::lock_guard<std::mutex> guard(mLock);
      mbOver = true;
      // Its message box goes when the start-up is over, as it would for a click.
      if (mpNotice != nullptr)
        mpNotice->Kill();
    }
    mChanged.notify_all();
    mWatchdog.join();
  }
  Platform::SetProcessEndObserver(nullptr);
  StartupGuardOs::RestoreCrashHandlers();
  gCandidate[0] = '\0';
}

// The watchdog's thread: says once per descriptor that its libraries take long, and waits on.
void CStartupGuard::Watch() {
  std::unique_lock<std::mutex> guard(mLock);
  unsigned long said = 0;
  for (;;) {
    const unsigned long loads = mnLoads;
    const bool waiting = !msLoading.IsEmpty() && loads != said;
    const auto patience = std::chrono::seconds(kPatienceSeconds);
    if (waiting ? mChanged.wait_for(guard, patience, [&] { return mbOver || mnLoads != loads; })
                : (mChanged.wait(guard, [&] { return mbOver || mnLoads != loads; }), true)) {
      if (mbOver)
        return;
      continue;
    }
    said = loads;
    CString text;
    text.Format(L"pluginhost: the libraries of the descriptor %s have been loading for %d seconds; pluginhost "
                L"waits for them, as a plug-in may be slow. Should one hang, \"pluginhost check --timeout N\" stops "
                L"it after N seconds and goes on with the other descriptors.",
                msLoading.GetString(), kPatienceSeconds);
    guard.unlock();
    Console::PrintError(text);
    guard.lock();
    // The box is shown by a process of its own: the system's box reads resources, which wait
    // for the loader that a library hanging in its DllMain holds.
    CChildProcess notice;
    if (gMessageBoxes && !mbOver && notice.Start({kNoticeOption, text.ToUtf8()})) {
      mpNotice = &notice;
      guard.unlock();
      notice.Wait();
      guard.lock();
      mpNotice = nullptr;
    }
  }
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
  {
    std::lock_guard<std::mutex> guard(mLock);
    msLoading.Empty();
    ++mnLoads;
  }
  mChanged.notify_all();
  if (mpNext != nullptr)
    mpNext->OnEntry(entry);
}

void CStartupGuard::OnLoadingLibraries(const CString& file, const CString& id) {
  {
    std::lock_guard<std::mutex> guard(mLock);
    msLoading = id.IsEmpty() ? file : file + L" (" + id + L")";
    ++mnLoads;
  }
  mChanged.notify_all();
  if (mpNext != nullptr)
    mpNext->OnLoadingLibraries(file, id);
}
