#pragma once
// The calling thread's last failed LoadLibraryW, kept so that the system text of its code can
// say which library it was about and why. Windows only.

#include <windows.h>

#include <string>

namespace Platform::Detail {

// After a failed load: code is what the load left in GetLastError(), path the library's full
// path. Clear before each load.
void RecordLoadFailure(DWORD code, const std::wstring& path);
void ClearLoadFailure();

}  // namespace Platform::Detail
