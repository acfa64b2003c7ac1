// Windows backend: modules. May contain: LoadLibraryW, GetModuleFileNameW and GetProcAddress (the system's, with
// the platform's rules on top; a failed load is recorded for its text, LoadFailure.win32.h), the
// library entry point's bookkeeping, AcquireModuleOf and ReleaseModule; the other module calls
// are the system's.

#include "Platform/Module.h"
#include "Platform/ModuleState.h"

#include "LoadFailure.win32.h"

#include <cstdint>
#include <mutex>
#include <set>
#include <vector>

namespace {

// Refused before the loader opens them: what the name denotes is no plain file.
bool IsDeviceNamespace(const std::wstring& path) {
  if (path.compare(0, 4, L"\\\\.\\") == 0) return true;
  // \\?\ only as the long-path form of a drive or share path.
  if (path.compare(0, 4, L"\\\\?\\") == 0) {
    const std::wstring rest = path.substr(4);
    const bool drive = rest.size() >= 3 && rest[1] == L':' && rest[2] == L'\\';
    return !drive && rest.compare(0, 4, L"UNC\\") != 0;
  }
  return false;
}

// Modules whose entry point accepted the attach; guarded by its own lock, never held across a
// call of the entry point.
struct AttachedModules {
  std::mutex lock;
  std::set<HINSTANCE> modules;
};

AttachedModules& Attached() {
  static AttachedModules* attached = new AttachedModules;
  return *attached;
}

}  // namespace

// From here on the three names are the system's.
#undef LoadLibraryW
#undef GetModuleFileNameW
#undef GetProcAddress

FARPROC PlatformGetProcAddress(HMODULE module, LPCSTR procName) {
  const HMODULE base = module != nullptr ? module : GetModuleHandleW(nullptr);
  const FARPROC symbol = GetProcAddress(module, procName);
  if (symbol == nullptr || base == nullptr) return symbol;
  // The loader mapped the headers it checked: the image's extent is read from there.
  const auto* start = reinterpret_cast<const BYTE*>(base);
  const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(start);
  const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(start + dos->e_lfanew);
  const auto address = reinterpret_cast<std::uintptr_t>(symbol);
  const auto first = reinterpret_cast<std::uintptr_t>(start);
  if (address < first || address - first >= nt->OptionalHeader.SizeOfImage) {
    SetLastError(ERROR_PROC_NOT_FOUND);
    return nullptr;
  }
  return symbol;
}

HMODULE PlatformLoadLibraryW(LPCWSTR fileName) {
  Platform::Detail::ClearLoadFailure();
  if (fileName == nullptr || fileName[0] == L'\0') {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  // The system would search its DLL path for a bare name: every name becomes absolute against
  // the current directory, so the file examined before the load is the file loaded.
  const DWORD needed = GetFullPathNameW(fileName, 0, nullptr, nullptr);
  if (needed == 0) return nullptr;
  std::vector<wchar_t> buffer(needed + 1);
  const DWORD length = GetFullPathNameW(fileName, static_cast<DWORD>(buffer.size()), buffer.data(), nullptr);
  if (length == 0 || length >= buffer.size()) {
    if (length != 0) SetLastError(ERROR_BUFFER_OVERFLOW);
    return nullptr;
  }
  const std::wstring path(buffer.data(), length);
  if (IsDeviceNamespace(path)) {
    Platform::Detail::RecordLoadFailure(ERROR_BAD_EXE_FORMAT, path);
    return nullptr;
  }
  // A folder or device is never handed to the loader; a missing file is, for its own code.
  WIN32_FILE_ATTRIBUTE_DATA data{};
  if (GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data) &&
      (data.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE)) != 0) {
    Platform::Detail::RecordLoadFailure(ERROR_BAD_EXE_FORMAT, path);
    return nullptr;
  }
  HMODULE module = LoadLibraryExW(path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
  // Kept for FormatMessageW, which says which library the code is about.
  if (module == nullptr)
    Platform::Detail::RecordLoadFailure(GetLastError(), path);
  return module;
}

DWORD PlatformGetModuleFileNameW(HMODULE module, LPWSTR fileName, DWORD size) {
  if (fileName == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  const DWORD length = GetModuleFileNameW(module, fileName, size);
  // A cut path is terminated whatever the system left there.
  if (length != 0 && length >= size) {
    if (size > 0) fileName[size - 1] = L'\0';
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return size;
  }
  return length;
}

namespace Platform {

BOOL ModuleEntryAttach(HINSTANCE instance, PLATFORM_DLL_ENTRY_FN entry) {
  if (entry == nullptr) return TRUE;
  // The system answers a refused attach with ERROR_DLL_INIT_FAILED for the load.
  if (!entry(instance, DLL_PROCESS_ATTACH, nullptr)) return FALSE;
  AttachedModules& attached = Attached();
  std::lock_guard<std::mutex> guard(attached.lock);
  attached.modules.insert(instance);
  return TRUE;
}

void ModuleEntryDetach(HINSTANCE instance, PLATFORM_DLL_ENTRY_FN entry) {
  bool wasAttached = false;
  {
    AttachedModules& attached = Attached();
    std::lock_guard<std::mutex> guard(attached.lock);
    wasAttached = attached.modules.erase(instance) != 0;
  }
  if (wasAttached && entry != nullptr) entry(instance, DLL_PROCESS_DETACH, nullptr);
}

// The system's handle of a module is valid for as long as the module is mapped, and the module
// state that asks lives inside that module, so no reference needs to be held.
HINSTANCE AcquireModuleOf(const void* address) {
  HMODULE module = nullptr;
  if (!GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                          static_cast<LPCWSTR>(address), &module))
    return nullptr;
  return module;
}

void ReleaseModule(HINSTANCE) {}

}  // namespace Platform
