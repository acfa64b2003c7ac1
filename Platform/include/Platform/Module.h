#pragma once
// Dynamic libraries (modules), library entry points, extension modules and language libraries.
//
// A module handle (HMODULE / HINSTANCE) names a module record of the platform layer: the
// executable, a library loaded with LoadLibraryW, or a library that announced itself (through
// its embedded resources, its entry point or its module state). Handles are never reused within a
// process, so a handle kept after the module is gone fails cleanly instead of naming another one.
// All functions here are thread-safe.

#include "Platform/Export.h"
#include "Platform/Types.h"

#include <vector>

#ifdef _WIN32
#include <shlwapi.h>
#endif

namespace Platform {
// The file name extension of dynamic libraries, the dot included.
#ifdef _WIN32
constexpr wchar_t kLibrarySuffix[] = L".dll";
#else
constexpr wchar_t kLibrarySuffix[] = L".so";
#endif
// The file name extension of programs, the dot included; empty where programs have none.
#ifdef _WIN32
constexpr wchar_t kProgramSuffix[] = L".exe";
#else
constexpr wchar_t kProgramSuffix[] = L"";
#endif
}  // namespace Platform

// On Windows the plain module calls are the system's own (<windows.h>, <shlwapi.h>).
#ifndef _WIN32
// A generic function pointer; cast it to the symbol's real type. void(*)() is the type that
// compilers accept in such casts without a function-type warning.
typedef void (*FARPROC)();

// Loads exactly the file that fileName denotes: an absolute path, or a path (or bare name)
// relative to the current directory. No library search path is consulted. Symbols are bound at
// load, so a library with an unresolved symbol fails to load. Loading a loaded file again gives
// the same handle and counts one more load; each load is matched by one FreeLibrary. On failure
// returns null and GetLastError() gives ERROR_MOD_NOT_FOUND (file or dependency missing),
// ERROR_BAD_EXE_FORMAT (not a shared library), ERROR_PROC_NOT_FOUND (unresolved symbol),
// ERROR_ACCESS_DENIED or ERROR_DLL_INIT_FAILED (its entry point refused); FormatMessageW of that
// code on the same thread names the loader's reason.
PLATFORM_API HMODULE LoadLibraryW(LPCWSTR fileName);
// Ends one load; the library is unloaded after the last one.
PLATFORM_API BOOL FreeLibrary(HMODULE module);
// The symbol procName defined in that very module (never one of its dependencies), or null with
// ERROR_PROC_NOT_FOUND.
PLATFORM_API FARPROC GetProcAddress(HMODULE module, const char* procName);
// Full path of the module (null: the executable). Returns the length; when the buffer is too
// small, the cut path (terminated) and the buffer size, with ERROR_INSUFFICIENT_BUFFER.
PLATFORM_API DWORD GetModuleFileNameW(HMODULE module, LPWSTR fileName, DWORD size);
// Null: the executable. Otherwise the handle of a loaded module whose full path or file name is
// moduleName (no load count is taken), or null with ERROR_MOD_NOT_FOUND.
PLATFORM_API HMODULE GetModuleHandleW(LPCWSTR moduleName);

// Pointer to the last '.' of the file-name part of path, or to its terminator when it has none.
PLATFORM_API LPWSTR PathFindExtensionW(LPCWSTR path);
PLATFORM_API LPWSTR lstrcpyW(LPWSTR destination, LPCWSTR source);
#else
// The system's loader would search its DLL path for a bare name, and Wine leaves a cut module
// path unterminated: these two (and GetProcAddress, below) keep the promises above on Windows too (the rest of the module
// calls are the system's). The codes are the system's own: ERROR_MOD_NOT_FOUND (126) for a
// missing file or dependency, ERROR_PROC_NOT_FOUND (127), ERROR_BAD_EXE_FORMAT (193, also for a
// name that is no regular file), ERROR_DLL_INIT_FAILED (1114). A library's own dependencies are
// looked for in its folder first (LOAD_WITH_ALTERED_SEARCH_PATH). Macros, since <windows.h>
// declares the system's functions of these names: every call written against them gets the rules.
#define LoadLibraryW PlatformLoadLibraryW
#define GetModuleFileNameW PlatformGetModuleFileNameW
PLATFORM_API HMODULE LoadLibraryW(LPCWSTR fileName);
PLATFORM_API DWORD GetModuleFileNameW(HMODULE module, LPWSTR fileName, DWORD size);
// As on POSIX, a symbol defined in that very module: an address outside the module's image (a
// damaged export table, or an export forwarded to another library) is refused with
// ERROR_PROC_NOT_FOUND, never handed out to be called.
#define GetProcAddress PlatformGetProcAddress
PLATFORM_API FARPROC GetProcAddress(HMODULE module, LPCSTR procName);
#endif  // _WIN32

// Library entry point. PLATFORM_DLL_ENTRY(fn) in one source file of a shared library makes the
// platform call fn(ownHandle, DLL_PROCESS_ATTACH, nullptr) when the library is loaded and
// fn(ownHandle, DLL_PROCESS_DETACH, nullptr) when it is unloaded. An attach that returns FALSE
// makes LoadLibraryW of the library fail with ERROR_DLL_INIT_FAILED (the library is unloaded
// again and gets no detach call); for a library linked to the executable, which the program
// loader brings in before main, it can only be recorded. fn runs on the thread that loads or
// unloads the library, with the library's resources already available.
#ifndef _WIN32
#define DLL_PROCESS_DETACH 0u
#define DLL_PROCESS_ATTACH 1u
#define DLL_THREAD_ATTACH 2u
#define DLL_THREAD_DETACH 3u
#endif  // _WIN32
typedef BOOL (*PLATFORM_DLL_ENTRY_FN)(HINSTANCE instance, DWORD reason, LPVOID reserved);

#ifdef _WIN32
namespace Platform {
// Called by the DllMain that PLATFORM_DLL_ENTRY defines: hands the process attach and detach to
// entry, and no detach to a library whose attach was refused (the system would send one).
PLATFORM_API BOOL ModuleEntryAttach(HINSTANCE instance, PLATFORM_DLL_ENTRY_FN entry);
PLATFORM_API void ModuleEntryDetach(HINSTANCE instance, PLATFORM_DLL_ENTRY_FN entry);
}  // namespace Platform

// fn is taken into a constant first: a library may name its own function DllMain (in an unnamed
// namespace), which the system's entry point defined here would otherwise make ambiguous.
#define PLATFORM_DLL_ENTRY(fn)                                                                      \
  namespace { const ::PLATFORM_DLL_ENTRY_FN gPlatformDllEntry = fn; }                             \
  extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {                       \
    if (reason == DLL_PROCESS_ATTACH) return ::Platform::ModuleEntryAttach(instance, gPlatformDllEntry); \
    if (reason == DLL_PROCESS_DETACH) ::Platform::ModuleEntryDetach(instance, gPlatformDllEntry);       \
    return TRUE;                                                                                     \
  }
#else
namespace Platform {
// Called by PLATFORM_DLL_ENTRY; anchor is an address inside the calling module.
PLATFORM_API void ModuleEntryAttach(const void* anchor, PLATFORM_DLL_ENTRY_FN entry);
PLATFORM_API void ModuleEntryDetach(const void* anchor, PLATFORM_DLL_ENTRY_FN entry);

struct ModuleEntryHook {
  ModuleEntryHook(PLATFORM_DLL_ENTRY_FN entry) : m_entry(entry) { ModuleEntryAttach(this, m_entry); }
  ~ModuleEntryHook() { ModuleEntryDetach(this, m_entry); }
  ModuleEntryHook(const ModuleEntryHook&) = delete;
  ModuleEntryHook& operator=(const ModuleEntryHook&) = delete;
  PLATFORM_DLL_ENTRY_FN m_entry;
};
}  // namespace Platform

#define PLATFORM_DLL_ENTRY(fn) \
  namespace { const ::Platform::ModuleEntryHook gPlatformDllEntryHook(fn); }
#endif  // _WIN32

namespace Platform {
// The process's end as the platform library sees it: observer runs once when the process ends
// by exit() (after the executable's atexit handlers) or, on Windows, by ExitProcess, which runs
// no atexit handler of the executable; both unload the libraries loaded after the platform first.
// Not on a crash or _exit. On Windows the loader's lock is held and the other threads are gone,
// so it may only write. Null removes it; one observer at a time. Any thread.
PLATFORM_API void SetProcessEndObserver(void (*observer)());
}  // namespace Platform

// Extension modules: a library brings its module into the process-wide chain of extension
// libraries. Typical entry point:
//   static AFX_EXTENSION_MODULE gModule = {};
//   BOOL DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
//     if (reason == DLL_PROCESS_ATTACH) {
//       if (!AfxInitExtensionModule(gModule, instance)) return FALSE;
//       new CDynLinkLibrary(gModule);
//     } else if (reason == DLL_PROCESS_DETACH) {
//       AfxTermExtensionModule(gModule);
//     }
//     return TRUE;
//   }
//   PLATFORM_DLL_ENTRY(DllMain)
struct AFX_EXTENSION_MODULE {
  BOOL bInitialized;
  HMODULE hModule;
  HMODULE hResource;
};

// Fills state for module (its resources are its own); FALSE for a null module.
PLATFORM_API BOOL AfxInitExtensionModule(AFX_EXTENSION_MODULE& state, HMODULE module);
// Deletes every CDynLinkLibrary of state's module and marks state uninitialised.
PLATFORM_API void AfxTermExtensionModule(AFX_EXTENSION_MODULE& state, BOOL all = FALSE);

// One link of the extension chain; construction joins it (at the head), destruction leaves it.
// Create with new; AfxTermExtensionModule deletes it.
class PLATFORM_API CDynLinkLibrary {
public:
  explicit CDynLinkLibrary(AFX_EXTENSION_MODULE& state);
  virtual ~CDynLinkLibrary();
  CDynLinkLibrary(const CDynLinkLibrary&) = delete;
  CDynLinkLibrary& operator=(const CDynLinkLibrary&) = delete;

  HMODULE m_hModule;
  HMODULE m_hResource;
};

// The modules of the extension chain, most recently joined first.
PLATFORM_API std::vector<HMODULE> AfxGetExtensionModuleChain();

// Language resource library: replaces the one "%s" of pattern (other '%' stay as they are) with
// the three-letter abbreviation of each of the user's languages in turn (the thread's UI
// language if one was set, then LANGUAGE (a colon list), LC_ALL, LC_MESSAGES, LANG, each followed
// by its language's primary abbreviation, e.g. de_AT gives DEA, then DEU), then the neutral
// "LOC", and loads the first such file that exists and loads. Returns its handle, or null.
PLATFORM_API HINSTANCE AfxLoadLangResourceDLL(LPCWSTR pattern);
