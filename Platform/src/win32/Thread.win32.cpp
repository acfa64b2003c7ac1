// Windows backend: threads over _beginthreadex. May contain: StartOsThread and
// EnsureOsMessageQueue (Os.h); the plain thread calls are the system's own.

#include "Os.h"

#include <process.h>

namespace Platform::Detail {
namespace {

struct StartInfo {
  OsThreadMain main;
  void* param;
  HANDLE ready;  // set by the new thread once it has its queue
  HANDLE gate;   // set by the creator once the handle and id are stored
};

unsigned __stdcall ThreadStart(void* arg) {
  auto* info = static_cast<StartInfo*>(arg);
  const OsThreadMain main = info->main;
  void* const param = info->param;
  // A queue comes with the first message call; posts made after CreateThread returns are kept.
  MSG msg;
  PeekMessageW(&msg, nullptr, WM_NULL, WM_NULL, PM_NOREMOVE);
  // Signalling and starting to wait in one step: the creator suspends the thread, if asked,
  // while it is certain to be here, before main.
  SignalObjectAndWait(info->ready, info->gate, INFINITE, FALSE);
  CloseHandle(info->ready);
  CloseHandle(info->gate);
  delete info;
  return main(param);
}

}  // namespace

bool StartOsThread(OsThreadMain main, void* param, UINT stackSize, bool suspended, HANDLE* handle, DWORD* id) {
  *handle = nullptr;
  *id = 0;
  auto* info = new StartInfo{main, param, CreateEventW(nullptr, TRUE, FALSE, nullptr),
                             CreateEventW(nullptr, TRUE, FALSE, nullptr)};
  if (info->ready == nullptr || info->gate == nullptr) {
    const DWORD error = GetLastError();
    if (info->ready) CloseHandle(info->ready);
    if (info->gate) CloseHandle(info->gate);
    delete info;
    SetLastError(error);
    return false;
  }
  const HANDLE ready = info->ready;
  const HANDLE gate = info->gate;
  unsigned threadId = 0;
  const auto thread = reinterpret_cast<HANDLE>(_beginthreadex(nullptr, stackSize, &ThreadStart, info, 0, &threadId));
  if (thread == nullptr) {
    const DWORD error = GetLastError();
    CloseHandle(ready);
    CloseHandle(gate);
    delete info;
    SetLastError(error != ERROR_SUCCESS ? error : ERROR_NOT_ENOUGH_MEMORY);
    return false;
  }
  // The thread owns the events from here on; it closes them after the gate opens.
  WaitForSingleObject(ready, INFINITE);
  *handle = thread;
  *id = threadId;
  if (suspended) SuspendThread(thread);
  SetEvent(gate);
  return true;
}

void EnsureOsMessageQueue() {
  thread_local bool hasQueue = false;
  if (hasQueue) return;
  MSG msg;
  PeekMessageW(&msg, nullptr, WM_NULL, WM_NULL, PM_NOREMOVE);
  hasQueue = true;
}

}  // namespace Platform::Detail
