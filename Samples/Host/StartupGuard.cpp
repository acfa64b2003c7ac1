// The start-up guard: the portable part (the one line, the descriptor being examined).

#include "StartupGuard.h"

#include "StartupGuardOs.h"

#include <atomic>
#include <cstdlib>
#include <cstring>

namespace {

// Read by the handlers, written by the main thread between library loads.
std::atomic<int> gGuarding{0};
// Kept apart from gGuarding: a guard with speak false still installs the crash handlers, but no
// line is printed.
std::atomic<int> gSpeak{0};
// The first byte doubles as the flag for "a candidate is known". There is room for 511 bytes and
// the terminator; a longer name is cut.
char gCandidate[512];  // the descriptor being examined, UTF-8; empty between candidates
// An atexit registration cannot be taken back, so it is made once and OnExit checks gGuarding
// instead. If registering fails this stays false and the next guard tries again.
bool gAtExitRegistered = false;

// Async-signal-safe pieces of the one line.
struct Line {
  // A fixed buffer, since a signal handler must not allocate. Add stops at 1023 characters and
  // drops the rest.
  char text[1024];
  std::size_t length = 0;
  void Add(const char* part) {
    while (*part != '\0' && length + 1 < sizeof text)
      text[length++] = *part++;
  }
  void Write() {
    Add("\n");
    StartupGuardOs::WriteError(text, length);
  }
};

// Ends the line that both callers begin, closing the parenthesis they leave open.
void AddWhere(Line& line) {
  if (gCandidate[0] != '\0') {
    line.Add("; the descriptor being examined was ");
    line.Add(gCandidate);
  }
  line.Add("). \"pluginhost check\" finds which library it is and goes on with the others.");
}

// Also runs at an ordinary exit, where the destroyed guard has already set gGuarding to 0 and
// nothing is printed.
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
  // Without this return, length - 1 below would wrap around to a huge count.
  if (length == 0)
    return;
  // The first byte goes in last because the handlers test it: for "a.xml" bytes 1 to 4 and the
  // terminator are written, then the "a".
  std::memcpy(gCandidate + 1, text.data() + 1, length - 1);
  gCandidate[length] = '\0';
  gCandidate[0] = text[0];
}

}  // namespace

void ReportStartupCrash(const char* description) {
  if (!gGuarding || !gSpeak)
    return;
  Line line;
  line.Add(gCandidate[0] != '\0' ? "pluginhost: a plug-in library crashed during discovery ("
                                 : "pluginhost: pluginhost crashed while the framework started, maybe in a plug-in "
                                   "library (");
  line.Add(description);
  AddWhere(line);
  line.Write();
}

CStartupGuard::CStartupGuard(bool speak, DiscoveryReport::Observer* next) : mpNext(next) {
  gCandidate[0] = '\0';
  gSpeak = speak ? 1 : 0;
  if (!gAtExitRegistered) {
    gAtExitRegistered = std::atexit(OnExit) == 0;
  }
  StartupGuardOs::InstallCrashHandlers();
  // Turned on last, when the candidate and gSpeak are already set; the destructor turns it off
  // first.
  gGuarding = 1;
}

CStartupGuard::~CStartupGuard() {
  gGuarding = 0;
  StartupGuardOs::RestoreCrashHandlers();
  gCandidate[0] = '\0';
}

void CStartupGuard::OnFolder(const CString& folder, bool entered, const CString& searched) {
  if (mpNext != nullptr)
    mpNext->OnFolder(folder, entered, searched);
}

bool CStartupGuard::OnCandidate(const CString& file) {
  // A refusal by the next observer is passed on, and the refused file is never recorded as the
  // candidate.
  if (mpNext != nullptr && !mpNext->OnCandidate(file))
    return false;
  SetCandidate(file);
  return true;
}

void CStartupGuard::OnEntry(const DiscoveryReport::Entry& entry) {
  // Cleared before the next observer is called, so a crash in there is not put down to this
  // descriptor.
  gCandidate[0] = '\0';
  if (mpNext != nullptr)
    mpNext->OnEntry(entry);
}

void CStartupGuard::OnLoadingLibraries(const CString& file, const CString& id) {
  if (mpNext != nullptr)
    mpNext->OnLoadingLibraries(file, id);
}
