// Windows backend: the record of the calling thread's last failed LoadLibraryW and
// FormatMessageW, which names that library in the system's text of the failure. May contain:
// the record, and FormatMessageW over the system's.

#include "LoadFailure.win32.h"

#include "ImportTable.win32.h"
#include "MessageText.h"

#include "Platform/Error.h"

#include <vector>

namespace Platform::Detail {

namespace {

struct LoadFailure {
  DWORD code = 0;
  std::wstring path;
  std::wstring reason;  // empty: the path is all that is known
};

thread_local LoadFailure tFailure;

}  // namespace

void RecordLoadFailure(DWORD code, const std::wstring& path) {
  tFailure.code = code;
  tFailure.path = path;
  tFailure.reason.clear();
  // The system says "module not found" both for the file and for one of its imports.
  if (code == ERROR_MOD_NOT_FOUND) {
    if (GetFileAttributesW(path.c_str()) == INVALID_FILE_ATTRIBUTES)
      tFailure.reason = path + L" does not exist";
    else
      tFailure.reason = DescribeMissingImport(path);
  }
  SetLastError(code);
}

void ClearLoadFailure() { tFailure = LoadFailure(); }

}  // namespace Platform::Detail

#undef FormatMessageW

// The system's text of a load failure has an insert for the file ("%1 is not a valid Win32
// application.") that a caller who formats without inserts gets unfilled, and "module not found"
// names no module: for the thread's last failed load, while GetLastError() still gives its code,
// the insert is filled with the library's path and the reason follows in parentheses.
DWORD PlatformFormatMessageW(DWORD flags, LPCVOID source, DWORD messageId, DWORD languageId, LPWSTR buffer,
                             DWORD size, va_list* arguments) {
  const DWORD last = GetLastError();
  const Platform::Detail::LoadFailure& failure = Platform::Detail::tFailure;
  const bool fromSystemOnly = (flags & FORMAT_MESSAGE_FROM_SYSTEM) != 0 &&
                              (flags & (FORMAT_MESSAGE_FROM_STRING | FORMAT_MESSAGE_FROM_HMODULE)) == 0;
  const bool ownInserts = (flags & FORMAT_MESSAGE_IGNORE_INSERTS) == 0 && arguments != nullptr;
  if (!fromSystemOnly || ownInserts || failure.code == 0 || messageId != failure.code || last != failure.code ||
      buffer == nullptr)
    return FormatMessageW(flags, source, messageId, languageId, buffer, size, arguments);

  // Every insert a system text may have stands for the file.
  std::vector<DWORD_PTR> inserts(99, reinterpret_cast<DWORD_PTR>(failure.path.c_str()));
  LPWSTR text = nullptr;
  const DWORD width = flags & FORMAT_MESSAGE_MAX_WIDTH_MASK;
  const DWORD formatted =
      FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_ARGUMENT_ARRAY | width,
                     nullptr, messageId, languageId, reinterpret_cast<LPWSTR>(&text), 0,
                     reinterpret_cast<va_list*>(inserts.data()));
  if (formatted == 0 || text == nullptr) {
    SetLastError(last);
    return FormatMessageW(flags, source, messageId, languageId, buffer, size, arguments);
  }
  std::wstring message(text, formatted);
  LocalFree(text);
  std::size_t end = message.size();
  while (end > 0 && (message[end - 1] == L'\r' || message[end - 1] == L'\n' || message[end - 1] == L' '))
    --end;
  const bool named = message.find(failure.path) != std::wstring::npos;
  if (!failure.reason.empty() || !named)
    message.insert(end, L" (" + (failure.reason.empty() ? failure.path : failure.reason) + L")");

  const DWORD length = Platform::Detail::HandOutMessageText(message, flags, buffer, size);
  // The caller may ask again, as for any system text.
  if (length != 0)
    SetLastError(last);
  return length;
}
