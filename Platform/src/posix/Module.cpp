// Module records and the library loader over dlopen.

#include "Platform/Module.h"

#include "LastError.h"
#include "ModuleTable.h"
#include "ResourceFile.h"

#include "Platform/ModuleState.h"
#include "Platform/String.h"

#include <dlfcn.h>
#include <link.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <cwchar>
#include <memory>
#include <mutex>
#include <unordered_map>

namespace Platform {
namespace {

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

struct ModuleTable {
  std::mutex lock;
  std::unordered_map<std::uintptr_t, ModuleRecord> byHandle;
  std::unordered_map<void*, std::uintptr_t> byMap;
  // Handles are never reused, so a stale handle never names a newer module.
  std::uintptr_t nextHandle = 0x10000;
  std::uintptr_t executable = 0;

  ModuleRecord* Find(HINSTANCE module) {
    auto it = byHandle.find(reinterpret_cast<std::uintptr_t>(module));
    return it == byHandle.end() ? nullptr : &it->second;
  }
  std::uintptr_t FindMap(void* map) const {
    auto it = byMap.find(map);
    return it == byMap.end() ? 0 : it->second;
  }
  std::uintptr_t Add(void* map, const std::string& path) {
    const std::uintptr_t handle = nextHandle;
    nextHandle += 0x10;
    ModuleRecord& record = byHandle[handle];
    record.map = map;
    record.path = path;
    byMap[map] = handle;
    return handle;
  }
  std::uintptr_t FindOrAdd(void* map, const std::string& path) {
    const std::uintptr_t handle = FindMap(map);
    return handle != 0 ? handle : Add(map, path);
  }
  void EraseIfUnused(std::uintptr_t handle) {
    auto it = byHandle.find(handle);
    if (it == byHandle.end() || it->second.executable) return;
    if (it->second.loads == 0 && it->second.pins == 0) {
      byMap.erase(it->second.map);
      byHandle.erase(it);
    }
  }
};

// readlink neither terminates its result nor reports a cut one, so a result that fills the buffer
// counts as possibly cut. A path of exactly 256 bytes gives n == 256 and is read again into 512
// bytes. An empty string means the link could not be read.
std::string ExecutablePath() {
  std::string path(256, '\0');
  for (;;) {
    const ssize_t n = readlink("/proc/self/exe", &path[0], path.size());
    if (n < 0) return std::string();
    if (static_cast<std::size_t>(n) < path.size()) {
      path.resize(static_cast<std::size_t>(n));
      return path;
    }
    path.resize(path.size() * 2);
  }
}

// Immortal: modules may call in from their destructors while the process exits.
ModuleTable& Table() {
  static ModuleTable* table = [] {
    auto* t = new ModuleTable;
    void* self = dlopen(nullptr, RTLD_NOW);
    void* map = nullptr;
    if (self == nullptr || dlinfo(self, RTLD_DI_LINKMAP, &map) != 0) map = self;
    t->executable = t->Add(map, ExecutablePath());
    t->byHandle[t->executable].executable = true;
    return t;
  }();
  return *table;
}

// The loaded object containing address: its link_map and full path. Calls the loader, so never
// under the table lock.
bool ObjectOf(const void* address, void*& map, std::string& path) {
  Dl_info info{};
  link_map* lm = nullptr;
  if (dladdr1(address, &info, reinterpret_cast<void**>(&lm), RTLD_DL_LINKMAP) == 0 || lm == nullptr) return false;
  map = lm;
  // The loader leaves the main program's l_name empty, so its path comes from dli_fname. On a
  // false return map and path keep their old values.
  path = (lm->l_name != nullptr && lm->l_name[0] != '\0') ? lm->l_name : (info.dli_fname ? info.dli_fname : "");
  return true;
}

HINSTANCE ToHandle(std::uintptr_t handle) { return reinterpret_cast<HINSTANCE>(handle); }

// Pins the record of the module containing anchor; returns its handle (0 when the loader does
// not know the address).
std::uintptr_t Pin(const void* anchor) {
  void* map = nullptr;
  std::string path;
  ModuleTable& table = Table();
  if (!ObjectOf(anchor, map, path)) return 0;
  std::lock_guard<std::mutex> guard(table.lock);
  const std::uintptr_t handle = table.FindOrAdd(map, path);
  table.byHandle[handle].pins++;
  return handle;
}

void Unpin(std::uintptr_t handle) {
  ModuleTable& table = Table();
  std::lock_guard<std::mutex> guard(table.lock);
  auto it = table.byHandle.find(handle);
  if (it == table.byHandle.end() || it->second.pins == 0) return;
  it->second.pins--;
  table.EraseIfUnused(handle);
}

std::uintptr_t HandleOf(const void* anchor) {
  void* map = nullptr;
  std::string path;
  ModuleTable& table = Table();
  if (!ObjectOf(anchor, map, path)) return 0;
  std::lock_guard<std::mutex> guard(table.lock);
  return table.FindMap(map);
}

bool IsElfFile(const std::string& path) {
  FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) return false;
  unsigned char magic[4] = {};
  // The literal is split because E is a hex digit and would otherwise become part of the \x
  // escape. A file shorter than four bytes, or one that cannot be opened, counts as not ELF.
  const bool elf = std::fread(magic, 1, 4, file) == 4 && std::memcmp(magic, "\x7f" "ELF", 4) == 0;
  std::fclose(file);
  return elf;
}

}  // namespace

HINSTANCE ExecutableModule() {
  ModuleTable& table = Table();
  return ToHandle(table.executable);
}

bool VisitModuleResources(HINSTANCE module, const std::function<void(const ResourceFile&)>& visit) {
  ModuleTable& table = Table();
  std::lock_guard<std::mutex> guard(table.lock);
  ModuleRecord* record = table.Find(module ? module : ToHandle(table.executable));
  if (record == nullptr) {
    SetLastError(ERROR_INVALID_HANDLE);
    return false;
  }
  if (!record->resources) {
    SetLastError(ERROR_RESOURCE_DATA_NOT_FOUND);
    return false;
  }
  visit(*record->resources);
  return true;
}

bool ModulePath(HINSTANCE module, std::string& path) {
  ModuleTable& table = Table();
  std::lock_guard<std::mutex> guard(table.lock);
  ModuleRecord* record = table.Find(module ? module : ToHandle(table.executable));
  if (record == nullptr) return false;
  path = record->path;
  return true;
}

// Classifies a failed dlopen of path from the loader's message: ERROR_MOD_NOT_FOUND,
// ERROR_BAD_EXE_FORMAT, ERROR_PROC_NOT_FOUND or ERROR_ACCESS_DENIED.
DWORD ClassifyLoadFailure(const std::string& path, const std::string& message) {
  if (message.find("undefined symbol") != std::string::npos ||
      (message.find("version `") != std::string::npos && message.find("not found") != std::string::npos)) {
    return ERROR_PROC_NOT_FOUND;
  }
  // The loader's message starts with the name of the file it concerns. With path /a/x.so,
  // "libz.so: cannot open shared object file" is about a dependency and gives ERROR_MOD_NOT_FOUND
  // whatever the cause, while the same text about /a/x.so itself must also say "No such file".
  // Permission problems are tested before that, because their message contains the same "cannot
  // open" words.
  const bool aboutFile = message.compare(0, path.size() + 1, path + ":") == 0;
  if (message.find("Permission denied") != std::string::npos) return ERROR_ACCESS_DENIED;
  if (message.find("cannot open shared object file") != std::string::npos &&
      (!aboutFile || message.find("No such file") != std::string::npos)) {
    return ERROR_MOD_NOT_FOUND;
  }
  return ERROR_BAD_EXE_FORMAT;
}

HINSTANCE AcquireModuleOf(const void* address) { return ToHandle(Pin(address)); }

void ReleaseModule(HINSTANCE module) { Unpin(reinterpret_cast<std::uintptr_t>(module)); }

void RegisterModuleResources(const void* anchor, const void* data, std::size_t size) {
  auto parsed = std::make_shared<ResourceFile>();
  // A damaged tail loses only the entries after the damage.
  ParseResourceFile(static_cast<const BYTE*>(data), size, *parsed);
  const std::uintptr_t handle = Pin(anchor);
  if (handle == 0) return;
  ModuleTable& table = Table();
  std::lock_guard<std::mutex> guard(table.lock);
  ModuleRecord& record = table.byHandle[handle];
  record.resourceData = data;
  record.resources = std::move(parsed);
}

void UnregisterModuleResources(const void* anchor, const void* data) {
  const std::uintptr_t handle = HandleOf(anchor);
  if (handle == 0) return;
  {
    ModuleTable& table = Table();
    std::lock_guard<std::mutex> guard(table.lock);
    ModuleRecord* record = table.Find(ToHandle(handle));
    if (record != nullptr && record->resourceData == data) {
      record->resourceData = nullptr;
      record->resources.reset();
    }
  }
  Unpin(handle);
}

void ModuleEntryAttach(const void* anchor, PLATFORM_DLL_ENTRY_FN entry) {
  const std::uintptr_t handle = Pin(anchor);
  if (handle == 0 || entry == nullptr) return;
  // Called outside the lock: the entry point uses the platform freely.
  const BOOL accepted = entry(ToHandle(handle), DLL_PROCESS_ATTACH, nullptr);
  ModuleTable& table = Table();
  std::lock_guard<std::mutex> guard(table.lock);
  ModuleRecord& record = table.byHandle[handle];
  record.attached = accepted != FALSE;
  record.initFailed = accepted == FALSE;
}

void ModuleEntryDetach(const void* anchor, PLATFORM_DLL_ENTRY_FN entry) {
  const std::uintptr_t handle = HandleOf(anchor);
  if (handle == 0) return;
  bool attached = false;
  {
    ModuleTable& table = Table();
    std::lock_guard<std::mutex> guard(table.lock);
    ModuleRecord* record = table.Find(ToHandle(handle));
    if (record != nullptr) {
      attached = record->attached;
      record->attached = false;
    }
  }
  if (attached && entry != nullptr) entry(ToHandle(handle), DLL_PROCESS_DETACH, nullptr);
  Unpin(handle);
}

}  // namespace Platform

using Platform::ModuleRecord;

HMODULE LoadLibraryW(LPCWSTR fileName) {
  if (fileName == nullptr || fileName[0] == L'\0') {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  std::string path = CString(fileName).ToUtf8();
  // dlopen searches the library path for a name without '/': make every name absolute, so
  // the file examined before the load is the file loaded.
  if (path[0] != '/') {
    char cwd[4096];
    if (getcwd(cwd, sizeof cwd) == nullptr) {
      Platform::SetLastErrorFromErrno(errno);
      return nullptr;
    }
    path = std::string(cwd) + "/" + path;
  }

  dlerror();
  void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) {
    const char* why = dlerror();
    std::string message = why ? why : path + ": cannot be loaded";
    DWORD code = Platform::ClassifyLoadFailure(path, message);
    struct stat status{};
    if (stat(path.c_str(), &status) != 0) {
      code = ERROR_MOD_NOT_FOUND;
    } else if (code != ERROR_ACCESS_DENIED && S_ISREG(status.st_mode) && !Platform::IsElfFile(path)) {
      code = ERROR_BAD_EXE_FORMAT;
    }
    Platform::SetLastErrorWithReason(code, message);
    return nullptr;
  }
  void* map = nullptr;
  if (dlinfo(handle, RTLD_DI_LINKMAP, &map) != 0 || map == nullptr) map = handle;

  Platform::ModuleTable& table = Platform::Table();
  std::unique_lock<std::mutex> guard(table.lock);
  const std::uintptr_t module = table.FindOrAdd(map, path);
  ModuleRecord& record = table.byHandle[module];
  if (record.initFailed) {
    table.EraseIfUnused(module);
    guard.unlock();
    dlclose(handle);
    Platform::SetLastErrorWithReason(ERROR_DLL_INIT_FAILED, path + ": the library's entry point refused to attach");
    return nullptr;
  }
  if (record.loads++ == 0) {
    record.dlHandle = handle;
  } else {
    // One loader reference is enough; the count is ours.
    guard.unlock();
    dlclose(handle);
  }
  return Platform::ToHandle(module);
}

BOOL FreeLibrary(HMODULE module) {
  Platform::ModuleTable& table = Platform::Table();
  void* handle = nullptr;
  {
    std::lock_guard<std::mutex> guard(table.lock);
    ModuleRecord* record = table.Find(module);
    if (record == nullptr || record->loads == 0) {
      SetLastError(ERROR_INVALID_HANDLE);
      return FALSE;
    }
    if (--record->loads == 0) {
      handle = record->dlHandle;
      record->dlHandle = nullptr;
      table.EraseIfUnused(reinterpret_cast<std::uintptr_t>(module));
    }
  }
  // The module's destructors run here and unpin its record.
  if (handle != nullptr) dlclose(handle);
  return TRUE;
}

FARPROC GetProcAddress(HMODULE module, const char* procName) {
  if (procName == nullptr || IS_INTRESOURCE(procName)) {
    SetLastError(ERROR_PROC_NOT_FOUND);
    return nullptr;
  }
  Platform::ModuleTable& table = Platform::Table();
  void* map = nullptr;
  void* handle = nullptr;
  std::string path;
  bool executable = false;
  {
    std::lock_guard<std::mutex> guard(table.lock);
    ModuleRecord* record = table.Find(module ? module : Platform::ToHandle(table.executable));
    if (record == nullptr) {
      SetLastError(ERROR_INVALID_HANDLE);
      return nullptr;
    }
    map = record->map;
    path = record->path;
    executable = record->executable;
  }
  // A temporary reference keeps the object loaded during the lookup.
  handle = executable ? dlopen(nullptr, RTLD_NOW) : dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
  if (handle == nullptr) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  dlerror();
  void* symbol = dlsym(handle, procName);
  const char* why = symbol == nullptr ? dlerror() : nullptr;
  std::string reason;
  if (symbol == nullptr) {
    reason = why ? why : std::string(procName) + ": not found";
  } else {
    // dlsym also searches the module's dependencies; only the module's own symbols count.
    void* owner = nullptr;
    std::string ownerPath;
    if (!Platform::ObjectOf(symbol, owner, ownerPath) || owner != map) {
      reason = std::string(procName) + " is not defined in " + path;
      symbol = nullptr;
    }
  }
  dlclose(handle);
  if (symbol == nullptr) {
    Platform::SetLastErrorWithReason(ERROR_PROC_NOT_FOUND, reason);
    return nullptr;
  }
  return reinterpret_cast<FARPROC>(symbol);
}

DWORD GetModuleFileNameW(HMODULE module, LPWSTR fileName, DWORD size) {
  std::string path;
  if (!Platform::ModulePath(module, path)) {
    SetLastError(ERROR_MOD_NOT_FOUND);
    return 0;
  }
  if (fileName == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  const std::wstring wide = CString::FromUtf8(path).Str();
  if (wide.size() < size) {
    std::wmemcpy(fileName, wide.c_str(), wide.size() + 1);
    return static_cast<DWORD>(wide.size());
  }
  if (size > 0) {
    std::wmemcpy(fileName, wide.c_str(), size - 1);
    fileName[size - 1] = L'\0';
  }
  SetLastError(ERROR_INSUFFICIENT_BUFFER);
  return size;
}

HMODULE GetModuleHandleW(LPCWSTR moduleName) {
  Platform::ModuleTable& table = Platform::Table();
  std::lock_guard<std::mutex> guard(table.lock);
  if (moduleName == nullptr) return Platform::ToHandle(table.executable);
  const std::string name = CString(moduleName).ToUtf8();
  for (const auto& [handle, record] : table.byHandle) {
    const std::size_t slash = record.path.rfind('/');
    const std::string base = slash == std::string::npos ? record.path : record.path.substr(slash + 1);
    if (record.path == name || base == name) return Platform::ToHandle(handle);
  }
  SetLastError(ERROR_MOD_NOT_FOUND);
  return nullptr;
}

LPWSTR PathFindExtensionW(LPCWSTR path) {
  if (path == nullptr) return nullptr;
  const wchar_t* dot = nullptr;
  const wchar_t* p = path;
  for (; *p != L'\0'; ++p) {
    if (*p == L'/' || *p == L'\\') {
      // A dot in a directory name is no extension: "a.b/c" yields the end of the string,
      // "x.tar.gz" yields ".gz". Without an extension the result points at the terminator, so
      // callers can read it without a null check.
      dot = nullptr;
    } else if (*p == L'.') {
      dot = p;
    }
  }
  return const_cast<LPWSTR>(dot ? dot : p);
}

// The destination must hold the whole source and its terminator, and the two must not overlap. If
// either is null, nothing is written.
LPWSTR lstrcpyW(LPWSTR destination, LPCWSTR source) {
  if (destination == nullptr || source == nullptr) return nullptr;
  return std::wcscpy(destination, source);
}
