#pragma once
// What the portable code asks of the operating system beyond the plain calls of the public
// headers. Each OS folder (posix/, win32/) implements every function here; the portable sources
// call nothing else of the system. Keep the list short: a function belongs here only when
// portable class code cannot be written over a plain call.

#include "Platform/String.h"
#include "Platform/Types.h"
#include "Platform/Window.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace Platform::Detail {

// ---- Threads (Thread.cpp) ----

typedef DWORD (*OsThreadMain)(void* param);

// Starts a thread that calls main(param) and ends with its result as exit code. The thread has
// its message queue before this returns, so a post to *id right after it is never lost; *handle
// (a new handle the caller closes) and *id are stored before the thread runs. suspended: main
// waits for ResumeThread. stackSize 0 means the system's default. False (with the last error,
// *handle null and *id 0) when no thread could be started.
bool StartOsThread(OsThreadMain main, void* param, UINT stackSize, bool suspended, HANDLE* handle, DWORD* id);

// Gives the calling thread its message queue if it has none yet (the application object's
// thread, which the platform did not start).
void EnsureOsMessageQueue();

// ---- Files (Files.cpp) ----

struct OsFileStatus {
  std::uint64_t size = 0;
  std::int64_t modified = 0;  // seconds since 1970
  BYTE attributes = 0;        // CFile::Attribute bits
  bool regular = false;       // a plain file (not a folder, device or pipe)
};

// Status of path, links followed; false with the last error.
bool GetOsFileStatus(const CString& path, OsFileStatus& status);

// Absolute form of path (relative to the current directory), "." and ".." taken out of the text
// alone; empty with the last error when there is no current directory.
CString GetOsFullPath(const CString& path);

struct OsDirectoryEntry {
  CString name;
  bool directory = false;
};

// The entries of folder (an absolute path) whose names wanted accepts, in no particular order;
// false with the last error (ERROR_PATH_NOT_FOUND for a missing folder).
bool ListOsDirectory(const CString& folder, const std::function<bool(const CString&)>& wanted,
                     std::vector<OsDirectoryEntry>& entries);

// ---- Windows (Window.cpp) ----

// A window that CWnd::CreateEx has checked the arguments of: the object has no window yet, and
// parent is a window or null.
struct OsWindowCreation {
  DWORD exStyle = 0;
  LPCWSTR className = nullptr;
  LPCWSTR windowName = nullptr;
  DWORD style = 0;
  RECT rect{};
  HWND parent = nullptr;
  UINT id = 0;
};

// Makes wnd's window, owned by the calling thread, and sends it WM_CREATE; a result of -1 destroys
// it again. FALSE with the last error when there is no window (wnd may then be gone, deleted by
// its own hooks).
BOOL CreateOsWindow(CWnd& wnd, const OsWindowCreation& creation);

// ---- Languages (Language.cpp) ----

// The user's language settings as locale names ("de_DE.UTF-8", "de-CH", "fr"), most preferred
// first, empty ones left out.
std::vector<std::string> GetOsUserLanguages();

// The language the calling thread chose with SetThreadUILanguage; 0 when it chose none.
WORD GetOsThreadLanguageChoice();

// ---- Child processes (Process.cpp) ----

// Async-signal-safe. The crash's name ("segmentation fault", "access violation"), or null for a
// code without one. A crash is a signal on POSIX, an exception code on Windows.
const char* OsCrashName(int code);
// Whether crash codes read best in hexadecimal, eight digits (exception codes), or in decimal.
bool OsCrashCodeIsHex();

}  // namespace Platform::Detail
