// The process-end observer of Module.h. The platform library's static objects go when it is
// unloaded at the process's end: by exit(), after the executable's atexit handlers, and on
// Windows also by ExitProcess, which unloads every library.

#include "Platform/Module.h"

#include <atomic>

namespace {

std::atomic<void (*)()> gObserver{nullptr};

struct ProcessEnd {
  ~ProcessEnd() {
    if (void (*observer)() = gObserver.exchange(nullptr))
      observer();
  }
};

const ProcessEnd gProcessEnd;

}  // namespace

void Platform::SetProcessEndObserver(void (*observer)()) { gObserver.store(observer); }
