#pragma once
// POSIX backend: last-error helpers shared by the POSIX files (Error.posix.cpp, ErrorCodes.posix.cpp).

#include "Platform/Error.h"

#include <string>

namespace Platform::Detail {

// Sets the calling thread's last error and attaches the operating system's own explanation
// (UTF-8, one line), which FormatMessageW of that same code on this thread appends to the text.
// A later SetLastError replaces both.
void SetLastErrorWithReason(DWORD code, const std::string& reason);

// The platform code for an errno value (ERROR_FILE_NOT_FOUND for ENOENT, ...).
DWORD ErrorFromErrno(int error);
inline void SetLastErrorFromErrno(int error) { SetLastError(ErrorFromErrno(error)); }

// The plain system text of code without the line break, or an empty string when there is none.
std::wstring SystemErrorText(DWORD code);

}  // namespace Platform::Detail
