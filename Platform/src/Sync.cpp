// CSyncObject and its kinds, over the plain kernel-object calls.

#include "Platform/Sync.h"

namespace {

// The class members take security attributes untyped; the system's calls on Windows want them
// typed, the POSIX ones untyped.
struct SecurityArgument {
  void* value;
  // T is deduced from the parameter the object is passed to, so one call compiles for either form.
  template <typename T>
  operator T*() const { return static_cast<T*>(value); }
};

}  // namespace

// The handle stays null until the derived constructor creates its object; CCriticalSection never
// sets one.
CSyncObject::CSyncObject(LPCWSTR) : m_hObject(nullptr) {}

CSyncObject::~CSyncObject() {
  if (m_hObject != nullptr) CloseHandle(m_hObject);
}

BOOL CSyncObject::Lock(DWORD timeout) {
  const DWORD r = WaitForSingleObject(m_hObject, timeout);
  // An abandoned mutex does belong to the waiter now, but its former owner ended without releasing
  // it, so the guarded data may be half changed.
  return r == WAIT_OBJECT_0 || r == WAIT_ABANDONED;
}

CEvent::CEvent(BOOL bInitiallyOwn, BOOL bManualReset, LPCWSTR name, void* security) : CSyncObject(name) {
  // The system call takes the reset kind before the initial state, the reverse of this
  // constructor.
  m_hObject = CreateEventW(SecurityArgument{security}, bManualReset, bInitiallyOwn, name);
}

BOOL CEvent::SetEvent() { return ::SetEvent(m_hObject); }
BOOL CEvent::ResetEvent() { return ::ResetEvent(m_hObject); }
BOOL CEvent::Unlock() { return TRUE; }

CMutex::CMutex(BOOL bInitiallyOwn, LPCWSTR name, void* security) : CSyncObject(name) {
  m_hObject = CreateMutexW(SecurityArgument{security}, bInitiallyOwn, name);
}

BOOL CMutex::Unlock() { return ::ReleaseMutex(m_hObject); }

CCriticalSection::CCriticalSection() : CSyncObject(nullptr) {}

BOOL CCriticalSection::Lock(DWORD) {
  m_mutex.lock();
  return TRUE;
}

BOOL CCriticalSection::Unlock() {
  m_mutex.unlock();
  return TRUE;
}

CSingleLock::CSingleLock(CSyncObject* pObject, BOOL bInitialLock) : m_pObject(pObject), m_bAcquired(FALSE) {
  if (bInitialLock) Lock();
}

CSingleLock::~CSingleLock() { Unlock(); }

BOOL CSingleLock::Lock(DWORD timeout) {
  if (m_pObject == nullptr) return FALSE;
  // A repeated Lock while held does not lock again, so one Unlock is enough.
  if (!m_bAcquired) m_bAcquired = m_pObject->Lock(timeout);
  return m_bAcquired;
}

BOOL CSingleLock::Unlock() {
  // A failed Unlock leaves m_bAcquired TRUE, and the destructor tries again.
  if (m_pObject != nullptr && m_bAcquired) m_bAcquired = !m_pObject->Unlock();
  return !m_bAcquired;
}
