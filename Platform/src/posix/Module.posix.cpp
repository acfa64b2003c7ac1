// POSIX backend: modules over dlopen. May contain: the module table (ModuleTable.posix.h), the plain
// module calls of Module.h (LoadLibraryW, FreeLibrary, GetProcAddress, ...) and the Platform
// functions of Module.h, ModuleState.h and Resources.h that announce a module from inside it.

#include "OsPath.posix.h"
#include "Platform/Module.h"

#include "ElfImage.posix.h"
#include "LastError.posix.h"
#include "ModuleTable.posix.h"
#include "ResourceFile.h"

#include "Platform/ModuleState.h"
#include "Platform/Resources.h"
#include "Platform/String.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <link.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <cwchar>
#include <memory>

namespace Platform::Detail {
namespace {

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

ModuleTable& Table() { return ModuleTable::Instance(); }

// The loaded object containing address: its link_map and full path. Calls the loader, so never
// under the table lock.
bool ObjectOf(const void* address, void*& map, std::string& path) {
  Dl_info info{};
  link_map* lm = nullptr;
  if (dladdr1(address, &info, reinterpret_cast<void**>(&lm), RTLD_DL_LINKMAP) == 0 || lm == nullptr) return false;
  map = lm;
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
  auto records = table.Lock();
  const std::uintptr_t handle = records.FindOrAdd(map, path);
  records.Find(handle)->pins++;
  return handle;
}

void Unpin(std::uintptr_t handle) {
  auto records = Table().Lock();
  ModuleRecord* record = records.Find(handle);
  if (record == nullptr || record->pins == 0) return;
  record->pins--;
  records.EraseIfUnused(handle);
}

std::uintptr_t HandleOf(const void* anchor) {
  void* map = nullptr;
  std::string path;
  ModuleTable& table = Table();
  if (!ObjectOf(anchor, map, path)) return 0;
  return table.Lock().FindMap(map);
}

// Refuses, with the reason as the last error, a file the loader must not map (ElfImage.posix.h). A
// file that cannot be opened is left to the loader, which says why.
bool CheckLibraryFile(const std::string& path) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return true;
  const ElfVerdict verdict = CheckElfImage(fd);
  close(fd);
  if (verdict.code == ERROR_SUCCESS) return true;
  SetLastErrorWithReason(verdict.code, path + ": " + verdict.reason);
  return false;
}

// Full path of module, UTF-8; false when the handle names no module.
bool ModulePath(HINSTANCE module, std::string& path) {
  auto records = Table().Lock();
  ModuleRecord* record = records.FindOrExecutable(module);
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
  const bool aboutFile = message.compare(0, path.size() + 1, path + ":") == 0;
  if (message.find("Permission denied") != std::string::npos) return ERROR_ACCESS_DENIED;
  if (message.find("cannot open shared object file") != std::string::npos &&
      (!aboutFile || message.find("No such file") != std::string::npos)) {
    return ERROR_MOD_NOT_FOUND;
  }
  return ERROR_BAD_EXE_FORMAT;
}

}  // namespace

ModuleTable::ModuleTable() {
  void* self = dlopen(nullptr, RTLD_NOW);
  void* map = nullptr;
  if (self == nullptr || dlinfo(self, RTLD_DI_LINKMAP, &map) != 0) map = self;
  auto records = mRecords.Exclusive();
  ModuleRecord record;
  record.map = map;
  record.path = ExecutablePath();
  record.executable = true;
  const std::uintptr_t handle = records->Insert(std::move(record));
  mByMap[map] = handle;
  mExecutable = ToHandle(handle);
}

ModuleTable& ModuleTable::Instance() {
  static ModuleTable* table = new ModuleTable;
  return *table;
}

bool VisitModuleResources(HINSTANCE module, const std::function<void(const ResourceFile&)>& visit) {
  auto records = Table().Lock();
  ModuleRecord* record = records.FindOrExecutable(module);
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

}  // namespace Platform::Detail

using namespace Platform::Detail;

namespace Platform {

HINSTANCE AcquireModuleOf(const void* address) { return ToHandle(Pin(address)); }

void ReleaseModule(HINSTANCE module) { Unpin(reinterpret_cast<std::uintptr_t>(module)); }

void RegisterModuleResources(const void* anchor, const void* data, std::size_t size) {
  auto parsed = std::make_shared<ResourceFile>();
  // A damaged tail loses only the entries after the damage.
  ParseResourceFile(static_cast<const BYTE*>(data), size, *parsed);
  const std::uintptr_t handle = Pin(anchor);
  if (handle == 0) return;
  auto records = Table().Lock();
  if (ModuleRecord* record = records.Find(handle)) {
    record->resourceData = data;
    record->resources = std::move(parsed);
  }
}

void UnregisterModuleResources(const void* anchor, const void* data) {
  const std::uintptr_t handle = HandleOf(anchor);
  if (handle == 0) return;
  {
    auto records = Table().Lock();
    ModuleRecord* record = records.Find(handle);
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
  auto records = Table().Lock();
  if (ModuleRecord* record = records.Find(handle)) {
    record->attached = accepted != FALSE;
    record->initFailed = accepted == FALSE;
  }
}

void ModuleEntryDetach(const void* anchor, PLATFORM_DLL_ENTRY_FN entry) {
  const std::uintptr_t handle = HandleOf(anchor);
  if (handle == 0) return;
  bool attached = false;
  {
    auto records = Table().Lock();
    ModuleRecord* record = records.Find(handle);
    if (record != nullptr) {
      attached = record->attached;
      record->attached = false;
    }
  }
  if (attached && entry != nullptr) entry(ToHandle(handle), DLL_PROCESS_DETACH, nullptr);
  Unpin(handle);
}

}  // namespace Platform


HMODULE LoadLibraryW(LPCWSTR fileName) {
  if (fileName == nullptr || fileName[0] == L'\0') {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  std::string path = Platform::Detail::ToOsPath(fileName);
  // dlopen searches the library path for a name without '/': make every name absolute, so
  // the file examined before the load is the file loaded.
  if (path[0] != '/') {
    char cwd[4096];
    if (getcwd(cwd, sizeof cwd) == nullptr) {
      Platform::Detail::SetLastErrorFromErrno(errno);
      return nullptr;
    }
    path = std::string(cwd) + "/" + path;
  }

  // The loader opens whatever the name denotes: a FIFO would block it until a writer comes, a
  // directory or device gives a muddled error. Only a regular file is handed to it.
  struct stat kind{};
  if (stat(path.c_str(), &kind) == 0 && !S_ISREG(kind.st_mode)) {
    const char* what = S_ISDIR(kind.st_mode) ? "a directory" : S_ISFIFO(kind.st_mode) ? "a FIFO" : "not a regular file";
    Platform::Detail::SetLastErrorWithReason(ERROR_BAD_EXE_FORMAT, path + ": " + what + ", not a library file");
    return nullptr;
  }

  // The loader maps what the headers describe, past the end of a cut file too, and the process
  // dies at the first read there: it gets only a file that holds what its headers promise.
  if (!Platform::Detail::CheckLibraryFile(path)) return nullptr;

  dlerror();
  void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) {
    const char* why = dlerror();
    std::string message = why ? why : path + ": cannot be loaded";
    DWORD code = ClassifyLoadFailure(path, message);
    // The loader names the object it gave up on: a dependency, or nothing at all when a damaged
    // library's own entry names none (": cannot open shared object file").
    if (message.compare(0, path.size() + 1, path + ":") != 0)
      message = path + (message.compare(0, 1, ":") == 0 ? "" : ": ") + message;
    struct stat status{};
    if (stat(path.c_str(), &status) != 0) {
      code = ERROR_MOD_NOT_FOUND;
    }
    Platform::Detail::SetLastErrorWithReason(code, message);
    return nullptr;
  }
  void* map = nullptr;
  if (dlinfo(handle, RTLD_DI_LINKMAP, &map) != 0 || map == nullptr) map = handle;

  auto records = Table().Lock();
  const std::uintptr_t module = records.FindOrAdd(map, path);
  ModuleRecord& record = *records.Find(module);
  if (record.initFailed) {
    records.EraseIfUnused(module);
    records.Unlock();
    dlclose(handle);
    Platform::Detail::SetLastErrorWithReason(ERROR_DLL_INIT_FAILED, path + ": the library's entry point refused to attach");
    return nullptr;
  }
  if (record.loads++ == 0) {
    record.dlHandle = handle;
  } else {
    // One loader reference is enough; the count is ours.
    records.Unlock();
    dlclose(handle);
  }
  return ToHandle(module);
}

BOOL FreeLibrary(HMODULE module) {
  void* handle = nullptr;
  {
    auto records = Table().Lock();
    ModuleRecord* record = records.Find(HandleValue(module));
    if (record == nullptr || record->loads == 0) {
      SetLastError(ERROR_INVALID_HANDLE);
      return FALSE;
    }
    if (--record->loads == 0) {
      handle = record->dlHandle;
      record->dlHandle = nullptr;
      records.EraseIfUnused(HandleValue(module));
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
  void* map = nullptr;
  void* handle = nullptr;
  std::string path;
  bool executable = false;
  {
    auto records = Table().Lock();
    ModuleRecord* record = records.FindOrExecutable(module);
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
    if (!ObjectOf(symbol, owner, ownerPath) || owner != map) {
      reason = std::string(procName) + " is not defined in " + path;
      symbol = nullptr;
    }
  }
  dlclose(handle);
  if (symbol == nullptr) {
    Platform::Detail::SetLastErrorWithReason(ERROR_PROC_NOT_FOUND, reason);
    return nullptr;
  }
  return reinterpret_cast<FARPROC>(symbol);
}

DWORD GetModuleFileNameW(HMODULE module, LPWSTR fileName, DWORD size) {
  std::string path;
  if (!ModulePath(module, path)) {
    SetLastError(ERROR_MOD_NOT_FOUND);
    return 0;
  }
  if (fileName == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  const std::wstring wide = Platform::Detail::FromOsPath(path.c_str()).Str();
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
  ModuleTable& table = Table();
  if (moduleName == nullptr) return table.Executable();
  const std::string name = Platform::Detail::ToOsPath(moduleName);
  auto records = table.Lock();
  for (const auto& [handle, record] : records) {
    const std::size_t slash = record.path.rfind('/');
    const std::string base = slash == std::string::npos ? record.path : record.path.substr(slash + 1);
    if (record.path == name || base == name) return ToHandle(handle);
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
      dot = nullptr;
    } else if (*p == L'.') {
      dot = p;
    }
  }
  return const_cast<LPWSTR>(dot ? dot : p);
}

LPWSTR lstrcpyW(LPWSTR destination, LPCWSTR source) {
  if (destination == nullptr || source == nullptr) return nullptr;
  return std::wcscpy(destination, source);
}
