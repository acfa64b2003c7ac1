// Windows backend: resources are the system's, embedded in each module. May contain:
// CString::LoadString of a module.

#include "Platform/String.h"

BOOL CString::LoadString(HINSTANCE module, UINT id) {
  if (module == nullptr) module = GetModuleHandleW(nullptr);
  // With no buffer size the system gives a pointer to the text in the module, which is not
  // terminated, and its length.
  const wchar_t* text = nullptr;
  const int length = ::LoadStringW(module, id, reinterpret_cast<LPWSTR>(&text), 0);
  if (length <= 0 || text == nullptr) {
    Empty();
    return FALSE;
  }
  *this = CString(text, length);
  return TRUE;
}
