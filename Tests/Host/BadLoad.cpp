// A plug-in library that never gets as far as its factory: while it is being loaded (its static
// constructor), it crashes, aborts, ends the process or hangs, as BAD_LOAD says.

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
#if BAD_LOAD == 1
#ifdef _WIN32
    // What a stray pointer gives on Windows: an access violation, not a C signal.
    RaiseException(EXCEPTION_ACCESS_VIOLATION, EXCEPTION_NONCONTINUABLE, 0, nullptr);
#else
    raise(SIGSEGV);
#endif
#elif BAD_LOAD == 2
    std::abort();
#elif BAD_LOAD == 3
    std::exit(3);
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

class BadLoadPlugin : public AbstractPlugin {};

PLUGIN_IMPLEMENT_FACTORY(BadLoadPlugin)
