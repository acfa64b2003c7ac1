// POSIX backend: threads on pthreads. May contain: StartOsThread and EnsureOsMessageQueue (Os.h)
// and the plain calls of Thread.h on thread handles (ResumeThread, GetExitCodeThread).

#include "Platform/Thread.h"

#include "Kernel.posix.h"
#include "Os.h"
#include "ThreadQueue.posix.h"

#include "Platform/Error.h"

#include <memory>
#include <pthread.h>

namespace Platform::Detail {
namespace {

// Carries the start arguments through pthread_create, which passes a single pointer. StartOsThread
// allocates it; ThreadStart takes it over and frees it, and StartOsThread deletes it only when no
// thread was created.
struct StartInfo {
  OsThreadMain main;
  void* param;
  std::shared_ptr<ThreadState> state;
};

void* ThreadStart(void* arg) {
  std::unique_ptr<StartInfo> info(static_cast<StartInfo*>(arg));
  std::shared_ptr<ThreadState> state = std::move(info->state);
  std::shared_ptr<ThreadObject> object = state->threadObject;
  const OsThreadMain main = info->main;
  void* const param = info->param;
  info.reset();

  AdoptThreadState(state);
  {
    // A thread started suspended waits here before main. The count is tested before sleeping, so a
    // ResumeThread that came earlier is not missed.
    std::unique_lock<std::mutex> lock(object->mutex);
    object->resumed.wait(lock, [&] { return object->suspendCount == 0; });
  }
  const DWORD code = main(param);

  // The handle is signalled last, so a waiter that wakes finds the thread's object gone, the
  // queue ended and the thread's mutexes released.
  EndThreadState();
  AbandonOwnedMutexes();
  object->SignalEnd(code);
  return nullptr;
}

// The kind is checked first because static_pointer_cast checks nothing. The returned pointer keeps
// the object alive even if the handle is closed meanwhile.
std::shared_ptr<ThreadObject> ThreadOf(HANDLE handle) {
  std::shared_ptr<KernelObject> object = LookupHandle(handle);
  if (!object || object->kind != KernelObject::ThreadKind) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  return std::static_pointer_cast<ThreadObject>(object);
}

}  // namespace

bool StartOsThread(OsThreadMain main, void* param, UINT stackSize, bool suspended, HANDLE* handle, DWORD* id) {
  std::shared_ptr<ThreadState> state = NewThreadState();
  // Set before the thread exists, so it cannot run past the wait in ThreadStart.
  if (suspended) state->threadObject->suspendCount = 1;
  *id = state->id;
  *handle = NewHandle(state->threadObject);

  pthread_attr_t attr;
  pthread_attr_init(&attr);
  // Nobody joins the thread; its end is announced by SignalEnd on the thread object.
  pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
  // 0 keeps the default size, and small requests are raised: 4096 becomes 65536, while 100000
  // stays.
  if (stackSize != 0) pthread_attr_setstacksize(&attr, stackSize < 65536 ? 65536 : stackSize);
  auto* info = new StartInfo{main, param, state};
  pthread_t thread;
  const int rc = pthread_create(&thread, &attr, ThreadStart, info);
  pthread_attr_destroy(&attr);
  // ThreadStart never ran, so info, the registered queue and the handle are all undone here. The
  // error is set after the cleanup calls so that they cannot replace it.
  if (rc != 0) {
    delete info;
    DiscardThreadState(state);
    CloseHandle(*handle);
    *handle = nullptr;
    *id = 0;
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return false;
  }
  return true;
}

// Here every thread gets its queue with its id.
void EnsureOsMessageQueue() { GetCurrentThreadId(); }

}  // namespace Platform::Detail

using namespace Platform::Detail;

BOOL GetExitCodeThread(HANDLE thread, DWORD* exitCode) {
  std::shared_ptr<ThreadObject> object = ThreadOf(thread);
  if (!object || exitCode == nullptr) {
    // For a bad handle ThreadOf has already set the error.
    if (object) SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  std::lock_guard<std::mutex> lock(object->mutex);
  *exitCode = object->ended ? object->exitCode : STILL_ACTIVE;
  return TRUE;
}

DWORD ResumeThread(HANDLE thread) {
  std::shared_ptr<ThreadObject> object = ThreadOf(thread);
  if (!object) return 0xFFFFFFFFu;
  std::lock_guard<std::mutex> lock(object->mutex);
  const DWORD previous = object->suspendCount;
  // Sleepers are woken only on the step from 1 to 0. The count before the call is returned, so 1
  // means this call let the thread go and 0 that it was not suspended.
  if (object->suspendCount > 0 && --object->suspendCount == 0) object->resumed.notify_all();
  return previous;
}
