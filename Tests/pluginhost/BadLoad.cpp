// A plug-in library that misbehaves while it is being loaded (its static constructor): it
// crashes, aborts, ends the process or hangs, as BAD_LOAD says. On Windows the loader catches an
// exception raised while a DLL initialises and fails the load with it, so there the crash comes
// from the plug-in's constructor, which discovery runs when it examines the library. Windows
// only: ExitProcess in the plug-in's constructor (5) or in the library's DllMain (6), which
// runs the static constructors.

#include "PluginSDK.h"

#include <csignal>
#include <cstdlib>

#ifdef _WIN32
#include <windows.h>
#else
#include <unistd.h>
#endif

namespace {

struct Misbehave {
  Misbehave() {
#if BAD_LOAD == 1 && !defined(_WIN32)
    raise(SIGSEGV);
#elif BAD_LOAD == 2
    std::abort();
#elif BAD_LOAD == 3
    std::exit(3);
#elif BAD_LOAD == 6
    ExitProcess(4);
#elif BAD_LOAD == 4
    for (;;) {
#ifdef _WIN32
      Sleep(INFINITE);
#else
      pause();
#endif
    }
#endif
  }
};

const Misbehave gMisbehave;

}  // namespace

class BadLoadPlugin : public AbstractPlugin {
#if BAD_LOAD == 1 && defined(_WIN32)
public:
  // What a stray pointer gives on Windows: an access violation, not a C signal.
  BadLoadPlugin() { RaiseException(EXCEPTION_ACCESS_VIOLATION, EXCEPTION_NONCONTINUABLE, 0, nullptr); }
#elif BAD_LOAD == 5
public:
  BadLoadPlugin() { ExitProcess(4); }
#endif
};

PLUGIN_IMPLEMENT_FACTORY(BadLoadPlugin)
