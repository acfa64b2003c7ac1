// POSIX backend: kernel objects (events, mutexes, the thread objects' waits), their handles and
// the plain wait calls of Sync.h. This is what the system provides natively elsewhere; here it
// is built on the standard library's threads. May contain: kernel objects, the handle table of
// HANDLEs, the name table of named objects, waits, Sleep.

#include "Platform/Sync.h"

#include "Kernel.posix.h"
#include "ThreadQueue.posix.h"

#include "HandleTable.h"

#include "Platform/Error.h"

#include <algorithm>
#include <thread>
#include <unordered_map>

namespace Platform::Detail {
namespace {

// Implements events, mutexes and waits on top of standard mutexes and condition variables. A
// HANDLE is a key into a process-wide table of shared object references, and named objects are
// also found through a table of weak references. A wait resolves its handles to objects, tests and
// takes them under their own mutexes, and otherwise sleeps on the thread's Waiter until a state
// change wakes it to test again. Objects lock their own mutex first and the Waiter's second, so
// code holding a Waiter's mutex must not lock an object.
const HANDLE kCurrentProcess = reinterpret_cast<HANDLE>(static_cast<std::intptr_t>(-1));
const HANDLE kCurrentThread = reinterpret_cast<HANDLE>(static_cast<std::intptr_t>(-2));

class EventObject : public KernelObject {
public:
  EventObject(bool manual, bool initial) : KernelObject(EventKind), mManual(manual), mSignalled(initial) {}
  bool IsSignalled(std::uint64_t) const override { return mSignalled; }
  DWORD Acquire(std::uint64_t) override {
    // An auto-reset event is used up by the wait that takes it. Set wakes every registered waiter,
    // but the first to test again clears the flag and the others go back to sleep. A manual event
    // stays set until Reset.
    if (!mManual) mSignalled = false;
    return WAIT_OBJECT_0;
  }
  void Set() {
    std::lock_guard<std::mutex> lock(mutex);
    mSignalled = true;
    WakeWaiters();
  }
  void Reset() {
    std::lock_guard<std::mutex> lock(mutex);
    mSignalled = false;
  }

private:
  const bool mManual;
  bool mSignalled;
};

class MutexObject;

// Per-thread data of the plain waits; independent of the message queue so that a wait creates
// no queue.
struct SyncThread {
  std::uint64_t token;
  Waiter waiter;
  // Mutexes this thread holds, one entry each however often they were acquired. The reference
  // keeps a held mutex alive even after its last handle is closed.
  std::vector<std::shared_ptr<MutexObject>> owned;
  SyncThread();
  ~SyncThread();
};

SyncThread& Sync() {
  thread_local SyncThread sync;
  return sync;
}

class MutexObject : public KernelObject, public std::enable_shared_from_this<MutexObject> {
public:
  MutexObject() : KernelObject(MutexKind) {}
  // Owner 0 means free. The owner itself also passes, so acquiring again nests instead of blocking
  // forever.
  bool IsSignalled(std::uint64_t token) const override { return mOwner == 0 || mOwner == token; }
  DWORD Acquire(std::uint64_t token) override {
    if (mOwner == token) {
      ++mCount;
      return WAIT_OBJECT_0;
    }
    mOwner = token;
    mCount = 1;
    // The list belongs to the calling thread, so token must be that thread's own.
    Sync().owned.push_back(shared_from_this());
    // Only the first thread to take the mutex after its owner ended is told; the flag is cleared
    // with that.
    const bool abandoned = mAbandoned;
    mAbandoned = false;
    return abandoned ? WAIT_ABANDONED : WAIT_OBJECT_0;
  }
  // FALSE unless the calling thread (token) owns the mutex.
  bool Release(std::uint64_t token) {
    std::lock_guard<std::mutex> lock(mutex);
    if (mOwner != token || mCount == 0) return false;
    // Three acquisitions need three releases; only the last one frees the mutex and wakes waiters.
    if (--mCount == 0) {
      mOwner = 0;
      // This may drop a reference while the object's own mutex is locked, so the caller must hold
      // another one, as ReleaseMutex does.
      Forget();
      WakeWaiters();
    }
    return true;
  }
  // Frees the mutex whatever its nesting count. It leaves the owned list alone, because both
  // callers have already moved that list out and are looping over it.
  void Abandon(std::uint64_t token) {
    std::lock_guard<std::mutex> lock(mutex);
    if (mOwner != token) return;
    mOwner = 0;
    mCount = 0;
    mAbandoned = true;
    WakeWaiters();
  }

private:
  void Forget() {
    auto& owned = Sync().owned;
    for (auto it = owned.begin(); it != owned.end(); ++it) {
      if (it->get() == this) {
        owned.erase(it);
        return;
      }
    }
  }
  std::uint64_t mOwner = 0;
  unsigned mCount = 0;
  bool mAbandoned = false;
};

// Starts at 1 because MutexObject uses 0 for "no owner".
std::atomic<std::uint64_t> gNextToken{1};

SyncThread::SyncThread() : token(gNextToken.fetch_add(1)) {}
// Runs when the thread's thread-locals are destroyed, and so covers threads that end without
// calling AbandonOwnedMutexes.
SyncThread::~SyncThread() {
  auto owned = std::move(this->owned);
  for (auto& m : owned) m->Abandon(token);
}

// Never destroyed: threads may close handles while the process exits.
HandleTable<std::shared_ptr<KernelObject>>& Handles() {
  static auto* table = new HandleTable<std::shared_ptr<KernelObject>>(0x1000, 4);
  return *table;
}

struct NameTable {
  std::mutex mutex;
  // Weak, so a name does not keep its object alive: once the last reference is gone, the next
  // create under that name makes a new object in the same slot.
  std::unordered_map<std::wstring, std::weak_ptr<KernelObject>> objects;
};

NameTable& Names() {
  static NameTable* table = new NameTable;
  return *table;
}

template <typename Make>
HANDLE CreateNamed(LPCWSTR name, KernelObject::Kind kind, Make make) {
  if (name == nullptr || *name == 0) {
    // Replaces an ERROR_ALREADY_EXISTS left by an earlier call, which CreateMutexW would otherwise
    // read as "this mutex is not new".
    SetLastError(ERROR_SUCCESS);
    return NewHandle(make());
  }
  NameTable& names = Names();
  // Held from lookup to storing the new object, so two threads creating the same name at once end
  // up with one object.
  std::lock_guard<std::mutex> lock(names.mutex);
  auto& slot = names.objects[name];
  if (auto existing = slot.lock()) {
    // All kinds share one set of names: asking for a mutex under the name of a live event fails.
    if (existing->kind != kind) {
      SetLastError(ERROR_INVALID_HANDLE);
      return nullptr;
    }
    HANDLE h = NewHandle(existing);
    SetLastError(ERROR_ALREADY_EXISTS);
    return h;
  }
  std::shared_ptr<KernelObject> object = make();
  slot = object;
  SetLastError(ERROR_SUCCESS);
  return NewHandle(object);
}

template <typename T>
std::shared_ptr<T> LookupAs(HANDLE handle, KernelObject::Kind kind) {
  // The kind test makes the static cast below valid, since the object's real class follows from
  // its kind.
  std::shared_ptr<KernelObject> object = LookupHandle(handle);
  if (!object || object->kind != kind) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  return std::static_pointer_cast<T>(object);
}

}  // namespace

HANDLE NewHandle(std::shared_ptr<KernelObject> object) {
  return reinterpret_cast<HANDLE>(Handles().Add(std::move(object)));
}

std::shared_ptr<KernelObject> LookupHandle(HANDLE handle) {
  // The pseudo-handle means whichever thread uses it, so it is resolved at each call and is not in
  // the table. CurrentState creates a queue for a thread that has none yet.
  if (handle == kCurrentThread) return CurrentState().threadObject;
  return Handles().Find(HandleValue(handle));
}

std::uint64_t ThreadToken() { return Sync().token; }

void AbandonOwnedMutexes() {
  SyncThread& sync = Sync();
  auto owned = std::move(sync.owned);
  sync.owned.clear();
  for (auto& m : owned) m->Abandon(sync.token);
}

DWORD WaitObjects(const std::vector<std::shared_ptr<KernelObject>>& objects, bool waitAll,
                  DWORD milliseconds, Waiter& waiter, InputCheck* input) {
  using Clock = std::chrono::steady_clock;
  // Fixed once, so being woken without getting the objects does not lengthen the wait.
  const auto deadline = Clock::now() + std::chrono::milliseconds(milliseconds);
  const std::uint64_t token = ThreadToken();
  // One past the last object's index: with two objects, input is reported as WAIT_OBJECT_0 + 2.
  // Callers compare against this value.
  const DWORD inputResult = WAIT_OBJECT_0 + static_cast<DWORD>(objects.size());
  std::vector<KernelObject*> order;
  if (waitAll) {
    for (auto& o : objects) order.push_back(o.get());
    // One common order for all threads: if one waits for A and B and another for B and A, neither
    // can hold one lock while waiting for the other's.
    std::sort(order.begin(), order.end());
  }
  bool registered = false;
  DWORD result = WAIT_TIMEOUT;
  for (;;) {
    {
      std::lock_guard<std::mutex> lock(waiter.mutex);
      // Cleared before the objects are tested. A change that comes after the test sets it again,
      // and the sleep loop below sees that before blocking, so the wake-up is not lost.
      waiter.woken = false;
      // Input is looked at first, so it wins over objects that are signalled at the same moment,
      // and these are left untaken.
      if (input && input->Ready()) {
        result = inputResult;
        break;
      }
    }
    bool acquired = false;
    if (waitAll && !objects.empty()) {
      // All at once: every object is locked (in address order) while they are tested and taken.
      for (KernelObject* o : order) o->mutex.lock();
      bool all = true;
      for (KernelObject* o : order) all = all && o->IsSignalled(token);
      if (all) {
        result = WAIT_OBJECT_0;
        // Goes through the caller's list, not the sorted one, so i is the caller's index. If
        // objects 1 and 2 were both abandoned, the result stays WAIT_ABANDONED + 1.
        for (std::size_t i = 0; i < objects.size(); ++i) {
          if (objects[i]->Acquire(token) == WAIT_ABANDONED && result == WAIT_OBJECT_0)
            result = WAIT_ABANDONED + static_cast<DWORD>(i);
        }
        acquired = true;
      } else if (!registered) {
        for (KernelObject* o : order) o->waiters.push_back(&waiter);
      }
      for (auto it = order.rbegin(); it != order.rend(); ++it) (*it)->mutex.unlock();
    } else {
      for (std::size_t i = 0; i < objects.size() && !acquired; ++i) {
        KernelObject& o = *objects[i];
        std::lock_guard<std::mutex> lock(o.mutex);
        // Test and take happen under one lock, so no other thread can take the object in between.
        // The lowest signalled index wins: if 0 is busy and 1 and 2 are free, 1 is taken and 2 is
        // left alone.
        if (o.IsSignalled(token)) {
          result = (o.Acquire(token) == WAIT_ABANDONED ? WAIT_ABANDONED : WAIT_OBJECT_0) + static_cast<DWORD>(i);
          acquired = true;
        } else if (!registered) {
          o.waiters.push_back(&waiter);
        }
      }
    }
    if (acquired) break;
    registered = true;
    std::unique_lock<std::mutex> lock(waiter.mutex);
    bool timedOut = false;
    const auto inputReady = [&] { return input && input->Ready(); };
    while (!waiter.woken && !inputReady()) {
      if (milliseconds == INFINITE) {
        waiter.Wait(lock, inputReady);
      } else if (waiter.WaitUntil(lock, deadline, inputReady) == std::cv_status::timeout) {
        // A wake or input that arrived just as the time ran out still earns another round of
        // tests. With 0 milliseconds the objects are tested once before this point is reached.
        timedOut = !waiter.woken && !(input && input->Ready());
        break;
      }
    }
    if (timedOut) {
      result = WAIT_TIMEOUT;
      break;
    }
  }
  if (registered) {
    for (auto& o : objects) {
      std::lock_guard<std::mutex> lock(o->mutex);
      auto& w = o->waiters;
      auto it = std::find(w.begin(), w.end(), &waiter);
      if (it != w.end()) w.erase(it);
    }
  }
  return result;
}

// The references placed in objects keep them alive through the wait, even if another thread closes
// the handles. An empty list passes, because MsgWaitForMultipleObjects may wait for input alone.
bool ResolveWaitList(DWORD count, const HANDLE* handles, BOOL waitAll,
                     std::vector<std::shared_ptr<KernelObject>>& objects) {
  if (count > MAXIMUM_WAIT_OBJECTS || (count > 0 && handles == nullptr)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return false;
  }
  objects.reserve(count);
  for (DWORD i = 0; i < count; ++i) {
    std::shared_ptr<KernelObject> o = LookupHandle(handles[i]);
    if (!o) {
      SetLastError(ERROR_INVALID_HANDLE);
      return false;
    }
    // Compares objects, not handle values, so two handles to one object count as a duplicate.
    // Waiting for all locks every object at once and would lock the same mutex twice.
    if (waitAll && std::find(objects.begin(), objects.end(), o) != objects.end()) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return false;
    }
    objects.push_back(std::move(o));
  }
  return true;
}

Waiter& PlainWaiter() { return Sync().waiter; }

}  // namespace Platform::Detail

using namespace Platform::Detail;

HANDLE GetCurrentProcess() { return kCurrentProcess; }
HANDLE GetCurrentThread() { return kCurrentThread; }

// Ends this handle only; the object lives on while other handles, a running wait or an owning
// thread refer to it.
BOOL CloseHandle(HANDLE object) {
  // Taken out under the table's lock, released after it.
  if (!Handles().Take(HandleValue(object))) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  return TRUE;
}

BOOL DuplicateHandle(HANDLE sourceProcess, HANDLE source, HANDLE targetProcess, HANDLE* target,
                     DWORD, BOOL, DWORD options) {
  if (sourceProcess != kCurrentProcess || targetProcess != kCurrentProcess || target == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // Duplicating GetCurrentThread() gives a real handle to the calling thread, which other threads
  // can then use.
  std::shared_ptr<KernelObject> object = LookupHandle(source);
  if (!object) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  *target = NewHandle(std::move(object));
  if ((options & DUPLICATE_CLOSE_SOURCE) && source != kCurrentThread) CloseHandle(source);
  return TRUE;
}

// If the name already exists, manualReset and initialState have no effect: the existing event
// keeps its mode and state.
HANDLE CreateEventW(void*, BOOL manualReset, BOOL initialState, LPCWSTR name) {
  return CreateNamed(name, KernelObject::EventKind,
                     [&] { return std::make_shared<EventObject>(manualReset != FALSE, initialState != FALSE); });
}

BOOL SetEvent(HANDLE event) {
  auto e = LookupAs<EventObject>(event, KernelObject::EventKind);
  if (!e) return FALSE;
  e->Set();
  return TRUE;
}

BOOL ResetEvent(HANDLE event) {
  auto e = LookupAs<EventObject>(event, KernelObject::EventKind);
  if (!e) return FALSE;
  e->Reset();
  return TRUE;
}

HANDLE CreateMutexW(void*, BOOL initialOwner, LPCWSTR name) {
  HANDLE h = CreateNamed(name, KernelObject::MutexKind, [] { return std::make_shared<MutexObject>(); });
  // Only a newly made mutex is taken initially.
  if (h != nullptr && initialOwner && GetLastError() != ERROR_ALREADY_EXISTS) {
    auto m = LookupAs<MutexObject>(h, KernelObject::MutexKind);
    std::lock_guard<std::mutex> lock(m->mutex);
    m->Acquire(ThreadToken());
  }
  return h;
}

BOOL ReleaseMutex(HANDLE mutex) {
  auto m = LookupAs<MutexObject>(mutex, KernelObject::MutexKind);
  if (!m) return FALSE;
  if (!m->Release(ThreadToken())) {
    SetLastError(ERROR_NOT_OWNER);
    return FALSE;
  }
  return TRUE;
}

DWORD WaitForSingleObject(HANDLE object, DWORD milliseconds) {
  return WaitForMultipleObjects(1, &object, FALSE, milliseconds);
}

DWORD WaitForMultipleObjects(DWORD count, const HANDLE* objects, BOOL waitAll, DWORD milliseconds) {
  std::vector<std::shared_ptr<KernelObject>> list;
  if (count == 0 || !ResolveWaitList(count, objects, waitAll, list)) {
    // ResolveWaitList was not called for a count of 0, so the error is set here.
    if (count == 0) SetLastError(ERROR_INVALID_PARAMETER);
    return WAIT_FAILED;
  }
  return WaitObjects(list, waitAll != FALSE, milliseconds, PlainWaiter(), nullptr);
}

void Sleep(DWORD milliseconds) {
  // INFINITE never returns; taken as a number of milliseconds it would end after about 49.7 days.
  if (milliseconds == INFINITE) {
    for (;;) std::this_thread::sleep_for(std::chrono::hours(24));
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

