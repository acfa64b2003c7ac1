#pragma once
// Kernel objects (events, mutexes, threads) behind HANDLEs, waits on them, and the sync classes.
//
// A HANDLE is one reference to a kernel object: CloseHandle drops it, DuplicateHandle adds
// another, and the object lives while any handle (or a running thread) refers to it. Handle
// values are never reused within the process, so a closed handle is rejected
// (ERROR_INVALID_HANDLE) rather than reaching some newer object (on Windows the handles are the
// system's, whose values may be given again once closed). All functions here are
// thread-safe and may be called on any thread. Waits here serve no messages; see
// MsgWaitForMultipleObjects in Messages.h for a wait that does.

#include "Platform/Export.h"
#include "Platform/Types.h"

#include <mutex>

// On Windows the handles, waits and kernel objects are the system's own (<windows.h>).
#ifndef _WIN32
#define DUPLICATE_CLOSE_SOURCE 0x00000001u
#define DUPLICATE_SAME_ACCESS 0x00000002u
#define SYNCHRONIZE 0x00100000u
#define EVENT_ALL_ACCESS 0x001F0003u
#define MUTEX_ALL_ACCESS 0x001F0001u
#define THREAD_ALL_ACCESS 0x001FFFFFu
#define MAXIMUM_WAIT_OBJECTS 64u

// Pseudo handles that stand for the calling process and thread; they need no CloseHandle.
// DuplicateHandle of GetCurrentThread() gives a real, waitable handle of the calling thread.
PLATFORM_API HANDLE GetCurrentProcess();
PLATFORM_API HANDLE GetCurrentThread();

PLATFORM_API BOOL CloseHandle(HANDLE object);
// Only this process exists for the platform: both process handles must be GetCurrentProcess().
// Access and inheritance are not modelled; DUPLICATE_CLOSE_SOURCE closes source afterwards.
PLATFORM_API BOOL DuplicateHandle(HANDLE sourceProcess, HANDLE source, HANDLE targetProcess, HANDLE* target,
                                  DWORD desiredAccess, BOOL inheritHandle, DWORD options);

// Objects with a name are shared process-wide: creating one whose name exists opens the
// existing object (the kind must match) and sets ERROR_ALREADY_EXISTS.
PLATFORM_API HANDLE CreateEventW(void* security, BOOL manualReset, BOOL initialState, LPCWSTR name);
PLATFORM_API BOOL SetEvent(HANDLE event);
PLATFORM_API BOOL ResetEvent(HANDLE event);
// A mutex is owned by one thread at a time, recursively; a thread that ends while owning it
// leaves it abandoned: the next wait acquires it and returns WAIT_ABANDONED.
PLATFORM_API HANDLE CreateMutexW(void* security, BOOL initialOwner, LPCWSTR name);
PLATFORM_API BOOL ReleaseMutex(HANDLE mutex);  // ERROR_NOT_OWNER unless the caller owns it

// WAIT_OBJECT_0 when signalled (an auto-reset event is reset, a mutex acquired), WAIT_TIMEOUT
// after milliseconds (0 tests without blocking, INFINITE never times out), WAIT_FAILED for an
// invalid handle. A thread handle is signalled once the thread has ended.
PLATFORM_API DWORD WaitForSingleObject(HANDLE object, DWORD milliseconds);
// waitAll FALSE: WAIT_OBJECT_0 + index of the first signalled object (WAIT_ABANDONED + index
// for an abandoned mutex). waitAll TRUE: acquires all objects at once, WAIT_OBJECT_0.
PLATFORM_API DWORD WaitForMultipleObjects(DWORD count, const HANDLE* objects, BOOL waitAll, DWORD milliseconds);

PLATFORM_API void Sleep(DWORD milliseconds);
#endif  // _WIN32

// Base of the lockable objects. Lock waits up to timeout; Unlock releases.
class PLATFORM_API CSyncObject {
public:
  explicit CSyncObject(LPCWSTR name = nullptr);
  virtual ~CSyncObject();  // closes m_hObject

  virtual BOOL Lock(DWORD timeout = INFINITE);
  virtual BOOL Unlock() = 0;
  operator HANDLE() const { return m_hObject; }

  HANDLE m_hObject;

  CSyncObject(const CSyncObject&) = delete;
  CSyncObject& operator=(const CSyncObject&) = delete;
};

// An event: auto-reset (a successful wait resets it, SetEvent releases one waiter) unless
// bManualReset; bInitiallyOwn makes it signalled from the start.
class PLATFORM_API CEvent : public CSyncObject {
public:
  explicit CEvent(BOOL bInitiallyOwn = FALSE, BOOL bManualReset = FALSE, LPCWSTR name = nullptr,
                  void* security = nullptr);
  BOOL SetEvent();
  BOOL ResetEvent();
  BOOL Unlock() override;  // nothing to release: TRUE
};

// A waitable, recursive mutex.
class PLATFORM_API CMutex : public CSyncObject {
public:
  explicit CMutex(BOOL bInitiallyOwn = FALSE, LPCWSTR name = nullptr, void* security = nullptr);
  BOOL Unlock() override;  // ReleaseMutex
};

// A recursive lock local to the process. It has no handle (m_hObject is null) and cannot be
// waited on; Lock ignores the timeout and always acquires.
class PLATFORM_API CCriticalSection : public CSyncObject {
public:
  CCriticalSection();
  BOOL Lock(DWORD timeout = INFINITE) override;
  BOOL Unlock() override;

private:
  std::recursive_mutex m_mutex;
};

// Scoped use of a CSyncObject from one thread; the destructor unlocks if still locked.
class PLATFORM_API CSingleLock {
public:
  explicit CSingleLock(CSyncObject* pObject, BOOL bInitialLock = FALSE);
  ~CSingleLock();
  BOOL Lock(DWORD timeout = INFINITE);
  BOOL Unlock();
  BOOL IsLocked() const { return m_bAcquired; }

  CSingleLock(const CSingleLock&) = delete;
  CSingleLock& operator=(const CSingleLock&) = delete;

private:
  CSyncObject* m_pObject;
  BOOL m_bAcquired;
};
