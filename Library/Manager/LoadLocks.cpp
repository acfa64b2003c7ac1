#include "LoadLocks.h"

#include "ThreadWait.h"

#include "Platform/Sync.h"

namespace {

CMutex& LoadUnloadMutex() {
  // Never destroyed: a plug-in thread may still be ending while the library's statics go.
  static CMutex* mutex = new CMutex(FALSE);
  return *mutex;
}

}  // namespace

std::mutex& LoadedSlotLock() {
  static std::mutex* lock = new std::mutex;
  return *lock;
}

LoadUnloadLock::LoadUnloadLock() { WaitServingSends(LoadUnloadMutex().m_hObject); }

LoadUnloadLock::~LoadUnloadLock() { LoadUnloadMutex().Unlock(); }
