// Windows backend: resources are the system's, embedded in each module. May contain:
// CString::LoadString of a module, in the language the system's resource loader picks for the
// calling thread.

#include "Platform/String.h"

// windows.h names the member LoadStringW as well; the system function is ::LoadStringW.
BOOL CString::LoadString(HINSTANCE module, UINT id) {
  Empty();
  if (module == nullptr) module = GetModuleHandleW(nullptr);
  // A string table entry is at most 65535 characters and is not terminated: a zero buffer size
  // gives its address in the mapped module instead of a copy.
  const wchar_t* text = nullptr;
  SetLastError(ERROR_SUCCESS);
  const int length = ::LoadStringW(module, id, reinterpret_cast<LPWSTR>(&text), 0);
  if (length <= 0 || text == nullptr) {
    // A missing id in an existing table sets no error.
    if (GetLastError() == ERROR_SUCCESS) SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
    return FALSE;
  }
  m_text.assign(text, static_cast<std::size_t>(length));
  return TRUE;
}
