// POSIX backend: the per-thread last error and the system's error texts. May contain:
// GetLastError, SetLastError, SetLastErrorWithReason, FormatMessageW, LocalAlloc, LocalFree.

#include "LastError.posix.h"
#include "MessageText.h"

#include "Platform/String.h"

#include <algorithm>
#include <cstdlib>
#include <cwchar>

namespace {

struct ThreadError {
  DWORD code = ERROR_SUCCESS;
  // Explanation attached by the operation that set code; empty when the code came without one.
  std::string reason;
};

thread_local ThreadError tError;

}  // namespace

DWORD GetLastError() { return tError.code; }

void SetLastError(DWORD code) {
  tError.code = code;
  tError.reason.clear();
}

namespace Platform::Detail {

void SetLastErrorWithReason(DWORD code, const std::string& reason) {
  tError.code = code;
  tError.reason = reason;
  // The text is one line: the framework keeps only what precedes the first line break.
  for (char& c : tError.reason) {
    if (c == '\r' || c == '\n') c = ' ';
  }
}

}  // namespace Platform::Detail

DWORD FormatMessageW(DWORD flags, const void* /*source*/, DWORD messageId, DWORD /*languageId*/,
                     LPWSTR buffer, DWORD size, void* /*arguments*/) {
  // Only the system's own texts exist here; none of them has insert sequences.
  if (!(flags & FORMAT_MESSAGE_FROM_SYSTEM) || (flags & (FORMAT_MESSAGE_FROM_STRING | FORMAT_MESSAGE_FROM_HMODULE)) ||
      buffer == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  std::wstring message = Platform::Detail::SystemErrorText(messageId);
  if (message.empty()) {
    SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
    return 0;
  }
  if (messageId == tError.code && !tError.reason.empty()) {
    message += L" (";
    message += CString::FromUtf8(tError.reason).Str();
    message += L")";
  }
  message += L"\r\n";

  return Platform::Detail::HandOutMessageText(message, flags, buffer, size);
}

HLOCAL LocalAlloc(UINT flags, std::size_t bytes) {
  // malloc(0) may give null; a successful allocation is never null.
  const std::size_t n = bytes == 0 ? 1 : bytes;
  void* memory = (flags & LMEM_ZEROINIT) ? std::calloc(1, n) : std::malloc(n);
  if (memory == nullptr) SetLastError(ERROR_NOT_ENOUGH_MEMORY);
  return memory;
}

HLOCAL LocalFree(HLOCAL memory) {
  std::free(memory);
  return nullptr;
}
