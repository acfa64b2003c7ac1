// A plug-in library that never gets as far as its factory: while it is being loaded (its static
// constructor), it crashes, aborts, ends the process or hangs, as BAD_LOAD says.

#include "PluginSDK.h"

#include <csignal>
#include <cstdlib>

#include <unistd.h>

namespace {

struct Misbehave {
  Misbehave() {
#if BAD_LOAD == 1
    raise(SIGSEGV);
#elif BAD_LOAD == 2
    std::abort();
#elif BAD_LOAD == 3
    std::exit(3);
#elif BAD_LOAD == 4
    for (;;)
      pause();
#endif
  }
};

const Misbehave gMisbehave;

}  // namespace

class BadLoadPlugin : public AbstractPlugin {};

PLUGIN_IMPLEMENT_FACTORY(BadLoadPlugin)
