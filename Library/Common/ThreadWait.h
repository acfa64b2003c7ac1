#pragma once
// Internal: the framework's waits for other threads. Each serves the messages that other threads
// send to the waiting thread, so a thread that is waited for can still finish a blocking send to
// a window of the waiting thread (a plug-in's OnStop sending to a host window while the host
// unloads it, the host handling a destroy message while the UI thread unloads).

#include "Platform/Thread.h"
#include "Platform/Types.h"

// Waits until object is signalled (a mutex is then owned) or milliseconds have passed, serving
// sent messages meanwhile. WAIT_OBJECT_0 (WAIT_ABANDONED for an abandoned mutex), WAIT_TIMEOUT
// or WAIT_FAILED. A null object makes it a pause of milliseconds (finite) that serves sends,
// ending with WAIT_TIMEOUT. Calling thread.
DWORD WaitServingSends(HANDLE object, DWORD milliseconds = INFINITE);

// Ends a running thread object that deletes itself: takes a duplicate of its handle, posts
// WM_QUIT, and waits without limit, serving sends, until the thread has ended. The object must
// not be touched afterwards. Any thread but the one being ended.
void QuitThreadAndWait(CWinThread* thread);
