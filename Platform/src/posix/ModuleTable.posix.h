#pragma once
// POSIX backend: the process-wide table of module records behind HMODULE / HINSTANCE (one per
// loaded ELF object that the platform knows of), and what Module.posix.cpp offers the other POSIX
// files about modules.
//
// Locking rule: the table lock is never held across a call into the dynamic loader (dlopen,
// dlclose, dladdr, dlsym), because the loader runs module constructors and destructors under its
// own lock and those call back into the table.

#include "HandleTable.h"

#include "Platform/Types.h"

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>

namespace Platform::Detail {

struct ResourceFile;

struct ModuleRecord {
  void* map = nullptr;        // the loader's link_map of the object: the record's key
  std::string path;           // full path as the loader knows it (never canonicalised)
  void* dlHandle = nullptr;   // our own dlopen reference while loads > 0
  int loads = 0;              // LoadLibraryW calls not yet matched by FreeLibrary
  int pins = 0;               // announcements from inside the module (resources, entry, state)
  bool executable = false;
  bool attached = false;      // entry point called with DLL_PROCESS_ATTACH and accepted
  bool initFailed = false;    // entry point refused DLL_PROCESS_ATTACH
  const void* resourceData = nullptr;
  std::shared_ptr<const ResourceFile> resources;
};

class ModuleTable {
public:
  // The records, under the table's lock for the life of this object (or until Unlock).
  class Records {
  public:
    ModuleRecord* Find(std::uintptr_t handle) { return mAccess->Find(handle); }
    // The record of module; null names the executable.
    ModuleRecord* FindOrExecutable(HINSTANCE module) {
      return Find(HandleValue(module ? module : mTable.mExecutable));
    }
    // The handle of the record of link_map map; 0 when there is none.
    std::uintptr_t FindMap(void* map) const {
      auto it = mTable.mByMap.find(map);
      return it == mTable.mByMap.end() ? 0 : it->second;
    }
    std::uintptr_t Add(void* map, const std::string& path) {
      ModuleRecord record;
      record.map = map;
      record.path = path;
      const std::uintptr_t handle = mAccess->Insert(std::move(record));
      mTable.mByMap[map] = handle;
      return handle;
    }
    std::uintptr_t FindOrAdd(void* map, const std::string& path) {
      const std::uintptr_t handle = FindMap(map);
      return handle != 0 ? handle : Add(map, path);
    }
    // Drops the record once nothing loads or pins it; the executable's stays.
    void EraseIfUnused(std::uintptr_t handle) {
      ModuleRecord* record = Find(handle);
      if (record == nullptr || record->executable || record->loads != 0 || record->pins != 0) return;
      mTable.mByMap.erase(record->map);
      mAccess->Erase(handle);
    }
    auto begin() { return mAccess->begin(); }
    auto end() { return mAccess->end(); }
    void Unlock() { mAccess.Unlock(); }

  private:
    friend class ModuleTable;
    explicit Records(ModuleTable& table) : mTable(table), mAccess(table.mRecords.Exclusive()) {}
    ModuleTable& mTable;
    HandleTable<ModuleRecord>::ExclusiveAccess mAccess;
  };

  // Immortal: modules may call in from their destructors while the process exits.
  static ModuleTable& Instance();

  Records Lock() { return Records(*this); }
  // The executable's handle (never null, never released).
  HINSTANCE Executable() const { return mExecutable; }

private:
  ModuleTable();

  // Handles are never reused, so a stale handle never names a newer module.
  HandleTable<ModuleRecord> mRecords{0x10000, 0x10};
  std::unordered_map<void*, std::uintptr_t> mByMap;  // guarded by mRecords' lock
  HINSTANCE mExecutable = nullptr;
};

// Calls visit with the parsed embedded resources of module (null: the executable) while the
// module cannot go away. Returns false with a last error when the handle names no module
// (ERROR_INVALID_HANDLE) or the module has no resources (ERROR_RESOURCE_DATA_NOT_FOUND). visit
// must not call back into the module table or the loader.
bool VisitModuleResources(HINSTANCE module, const std::function<void(const ResourceFile&)>& visit);

}  // namespace Platform::Detail
