#pragma once
// The one table behind every handle kind the platform hands out itself (kernel objects, thread
// ids, windows, modules, icons): values are given out in steps from a first value and never
// reused within the process, so a stale handle is rejected instead of naming a newer object.
//
// Values are destroyed outside the lock where that matters: Take moves the value out, so a
// caller can let the last reference go after unlocking (its destructor may call back in).

#include <cstdint>
#include <mutex>
#include <shared_mutex>
#include <type_traits>
#include <unordered_map>
#include <utility>

namespace Platform::Detail {

// The map and the counter, unlocked; reached through HandleTable's accessors.
template <typename Value>
class HandleMap {
public:
  using Map = std::unordered_map<std::uintptr_t, Value>;

  HandleMap(std::uintptr_t first, std::uintptr_t step) : mNext(first), mStep(step) {}

  // Adds make(handle), for values that must know their own handle.
  template <typename Make>
  std::uintptr_t InsertWith(Make&& make) {
    const std::uintptr_t handle = mNext;
    mNext += mStep;
    mValues.emplace(handle, make(handle));
    return handle;
  }
  std::uintptr_t Insert(Value value) {
    return InsertWith([&](std::uintptr_t) { return std::move(value); });
  }
  Value* Find(std::uintptr_t handle) {
    auto it = mValues.find(handle);
    return it == mValues.end() ? nullptr : &it->second;
  }
  const Value* Find(std::uintptr_t handle) const {
    auto it = mValues.find(handle);
    return it == mValues.end() ? nullptr : &it->second;
  }
  // Removes the entry and gives its value (a default value when there is none).
  Value Take(std::uintptr_t handle) {
    auto it = mValues.find(handle);
    if (it == mValues.end()) return Value();
    Value value = std::move(it->second);
    mValues.erase(it);
    return value;
  }
  bool Erase(std::uintptr_t handle) { return mValues.erase(handle) != 0; }
  typename Map::iterator Erase(typename Map::iterator it) { return mValues.erase(it); }

  typename Map::iterator begin() { return mValues.begin(); }
  typename Map::iterator end() { return mValues.end(); }
  typename Map::const_iterator begin() const { return mValues.begin(); }
  typename Map::const_iterator end() const { return mValues.end(); }

private:
  Map mValues;
  std::uintptr_t mNext;
  const std::uintptr_t mStep;
};

// HandleMap with its lock. Exclusive() and Shared() give the map for the life of the accessor
// (or until Unlock), for look-ups and changes that must happen under one lock; the short calls
// below lock for one step.
template <typename Value>
class HandleTable {
public:
  template <typename Lock, typename MapRef>
  class Access {
  public:
    Access(std::shared_mutex& mutex, MapRef map) : mLock(mutex), mMap(&map) {}
    auto* operator->() const { return mMap; }
    auto& operator*() const { return *mMap; }
    void Unlock() { mLock.unlock(); }

  private:
    Lock mLock;
    std::remove_reference_t<MapRef>* mMap;
  };

  using ExclusiveAccess = Access<std::unique_lock<std::shared_mutex>, HandleMap<Value>&>;
  using SharedAccess = Access<std::shared_lock<std::shared_mutex>, const HandleMap<Value>&>;

  HandleTable(std::uintptr_t first, std::uintptr_t step) : mMap(first, step) {}
  HandleTable(const HandleTable&) = delete;
  HandleTable& operator=(const HandleTable&) = delete;

  ExclusiveAccess Exclusive() { return {mMutex, mMap}; }
  SharedAccess Shared() const { return {mMutex, mMap}; }

  std::uintptr_t Add(Value value) { return Exclusive()->Insert(std::move(value)); }
  // A copy of the value (a default value for an unknown handle).
  Value Find(std::uintptr_t handle) const {
    auto map = Shared();
    const Value* value = map->Find(handle);
    return value ? *value : Value();
  }
  Value Take(std::uintptr_t handle) { return Exclusive()->Take(handle); }

private:
  mutable std::shared_mutex mMutex;
  HandleMap<Value> mMap;
};

template <typename Handle>
std::uintptr_t HandleValue(Handle handle) {
  return reinterpret_cast<std::uintptr_t>(handle);
}

}  // namespace Platform::Detail
