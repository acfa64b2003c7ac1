#pragma once
// Internal: the manager's two locks around the one plug-in slot.

#include <mutex>

// The lock that keeps loads and unloads of plug-ins apart; recursive. Waiting for it serves sent
// messages. Any thread.
class LoadUnloadLock {
public:
  LoadUnloadLock();
  ~LoadUnloadLock();
  LoadUnloadLock(const LoadUnloadLock&) = delete;
  LoadUnloadLock& operator=(const LoadUnloadLock&) = delete;
};

// Guards the manager's loaded-plug-in pointer against deletion for the queries that any thread
// may make; held only while the pointer is set or one query reads through it, never across a
// wait. Loads and unloads write the pointer under it.
std::mutex& LoadedSlotLock();
