#pragma once
// How a formatted system text is handed out, the same on both systems.

#include "Platform/Error.h"

#include <string>

namespace Platform::Detail {

// Into the caller's buffer of size characters, or with FORMAT_MESSAGE_ALLOCATE_BUFFER into a
// LocalAlloc'ed one (size then being the least the caller wants) whose address goes where buffer
// points. The length without the terminator, or 0 with the last error set.
inline DWORD HandOutMessageText(const std::wstring& message, DWORD flags, LPWSTR buffer, DWORD size) {
  const std::size_t length = message.size();
  LPWSTR target = buffer;
  if ((flags & FORMAT_MESSAGE_ALLOCATE_BUFFER) != 0) {
    const std::size_t characters = (length > size ? length : size) + 1;
    target = static_cast<LPWSTR>(LocalAlloc(LMEM_FIXED, characters * sizeof(wchar_t)));
    if (target == nullptr) {
      SetLastError(ERROR_NOT_ENOUGH_MEMORY);
      return 0;
    }
    *reinterpret_cast<LPWSTR*>(buffer) = target;
  } else if (length + 1 > size) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  message.copy(target, length);
  target[length] = L'\0';
  return static_cast<DWORD>(length);
}

}  // namespace Platform::Detail
