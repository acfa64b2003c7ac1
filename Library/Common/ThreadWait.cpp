#include "ThreadWait.h"

#include "Platform/Messages.h"
#include "Platform/Sync.h"

#include <chrono>

DWORD WaitServingSends(HANDLE object, DWORD milliseconds) {
  // A send's arrival is reported as the index after the last object.
  const DWORD count = object != nullptr ? 1 : 0;
  using Clock = std::chrono::steady_clock;
  const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(milliseconds);
  for (;;) {
    DWORD remaining = INFINITE;
    if (milliseconds != INFINITE) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
      remaining = left > 0 ? static_cast<DWORD>(left) : 0;
    }
    const DWORD result = MsgWaitForMultipleObjects(count, &object, FALSE, remaining, QS_SENDMESSAGE);
    if (result != WAIT_OBJECT_0 + count)
      return result;
    // A send arrived (and was served); serve whatever came with it, then wait again.
    MSG msg;
    PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE | PM_QS_SENDMESSAGE);
  }
}

void QuitThreadAndWait(CWinThread* thread) {
  HANDLE handle = nullptr;
  // The object closes its own handle as it deletes itself; the duplicate stays valid.
  if (!DuplicateHandle(GetCurrentProcess(), thread->m_hThread, GetCurrentProcess(), &handle, 0, FALSE,
                       DUPLICATE_SAME_ACCESS))
    return;
  PostThreadMessageW(thread->m_nThreadID, WM_QUIT, 0, 0);
  WaitServingSends(handle);
  CloseHandle(handle);
}
