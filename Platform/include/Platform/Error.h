#pragma once
// Per-thread last error codes and their system texts.

#include "Platform/Export.h"
#include "Platform/Types.h"

// On Windows all of this is the system's own (<windows.h>).
#ifndef _WIN32
// The one list of the codes the POSIX layer sets, in order of value: name, value and the system
// text that FormatMessageW gives (ErrorCodes.posix.cpp makes its table from this list).
#define PLATFORM_ERROR_LIST(X) \
  X(ERROR_SUCCESS, 0u, L"The operation completed successfully.") \
  X(ERROR_INVALID_FUNCTION, 1u, L"Incorrect function.") \
  X(ERROR_FILE_NOT_FOUND, 2u, L"The system cannot find the file specified.") \
  X(ERROR_PATH_NOT_FOUND, 3u, L"The system cannot find the path specified.") \
  X(ERROR_TOO_MANY_OPEN_FILES, 4u, L"The system cannot open the file because too many files are open.") \
  X(ERROR_ACCESS_DENIED, 5u, L"Access is denied.") \
  X(ERROR_INVALID_HANDLE, 6u, L"The handle is invalid.") \
  X(ERROR_NOT_ENOUGH_MEMORY, 8u, L"Not enough memory is available to process this command.") \
  X(ERROR_INVALID_DATA, 13u, L"The data is invalid.") \
  X(ERROR_OUTOFMEMORY, 14u, L"Not enough memory is available to complete this operation.") \
  X(ERROR_NO_MORE_FILES, 18u, L"There are no more files.") \
  X(ERROR_WRITE_PROTECT, 19u, L"The media is write protected.") \
  X(ERROR_SHARING_VIOLATION, 32u, L"The file is being used by another process.") \
  X(ERROR_HANDLE_EOF, 38u, L"The end of the file has been reached.") \
  X(ERROR_NOT_SUPPORTED, 50u, L"The request is not supported.") \
  X(ERROR_FILE_EXISTS, 80u, L"The file exists.") \
  X(ERROR_INVALID_PARAMETER, 87u, L"The parameter is incorrect.") \
  X(ERROR_BROKEN_PIPE, 109u, L"The pipe has been ended.") \
  X(ERROR_DISK_FULL, 112u, L"There is not enough space on the disk.") \
  X(ERROR_CALL_NOT_IMPLEMENTED, 120u, L"This function is not supported on this system.") \
  X(ERROR_INSUFFICIENT_BUFFER, 122u, L"The data area passed to a system call is too small.") \
  X(ERROR_INVALID_NAME, 123u, L"The file name, directory name, or volume label syntax is incorrect.") \
  X(ERROR_MOD_NOT_FOUND, 126u, L"The specified module could not be found.") \
  X(ERROR_PROC_NOT_FOUND, 127u, L"The specified procedure could not be found.") \
  X(ERROR_DIR_NOT_EMPTY, 145u, L"The directory is not empty.") \
  X(ERROR_BUSY, 170u, L"The requested resource is in use.") \
  X(ERROR_ALREADY_EXISTS, 183u, L"Cannot create a file when that file already exists.") \
  X(ERROR_BAD_EXE_FORMAT, 193u, L"The file is not a valid shared library for this system.") \
  X(ERROR_FILENAME_EXCED_RANGE, 206u, L"The file name or path is too long.") \
  X(ERROR_DIRECTORY, 267u, L"The directory name is invalid.") \
  X(ERROR_NOT_OWNER, 288u, L"Attempt to release a mutex not owned by the caller.") \
  X(ERROR_NOACCESS, 998u, L"Invalid access to memory location.") \
  X(ERROR_NO_UNICODE_TRANSLATION, 1113u, L"No mapping for the Unicode character exists in the target code page.") \
  X(ERROR_DLL_INIT_FAILED, 1114u, L"The initialization routine of the library failed.") \
  X(ERROR_IO_DEVICE, 1117u, L"The request could not be performed because of an I/O device error.") \
  X(ERROR_FILE_CORRUPT, 1392u, L"The file is damaged or incomplete and cannot be loaded.") \
  X(ERROR_INVALID_WINDOW_HANDLE, 1400u, L"Invalid window handle.") \
  X(ERROR_INVALID_THREAD_ID, 1444u, L"The thread identifier is invalid.") \
  X(ERROR_TIMEOUT, 1460u, L"This operation returned because the timeout period expired.") \
  X(ERROR_RESOURCE_DATA_NOT_FOUND, 1812u, L"The specified image file did not contain a resource section.") \
  X(ERROR_RESOURCE_TYPE_NOT_FOUND, 1813u, L"The specified resource type cannot be found in the image file.") \
  X(ERROR_RESOURCE_NAME_NOT_FOUND, 1814u, L"The specified resource name cannot be found in the image file.") \
  X(ERROR_CANT_RESOLVE_FILENAME, 1921u, L"The name of the file cannot be resolved by the system.")

#define PLATFORM_DEFINE_ERROR(name, value, text) constexpr DWORD name = value;
PLATFORM_ERROR_LIST(PLATFORM_DEFINE_ERROR)
#undef PLATFORM_DEFINE_ERROR

#define FORMAT_MESSAGE_ALLOCATE_BUFFER 0x00000100u
#define FORMAT_MESSAGE_IGNORE_INSERTS 0x00000200u
#define FORMAT_MESSAGE_FROM_STRING 0x00000400u
#define FORMAT_MESSAGE_FROM_HMODULE 0x00000800u
#define FORMAT_MESSAGE_FROM_SYSTEM 0x00001000u

#define LANG_NEUTRAL 0x00
#define SUBLANG_DEFAULT 0x01
#define MAKELANGID(p, s) ((static_cast<WORD>(s) << 10) | static_cast<WORD>(p))

// Thread-safe; each thread has its own value.
PLATFORM_API DWORD GetLastError();
PLATFORM_API void SetLastError(DWORD code);

// Writes the system text of messageId followed by a line break. With
// FORMAT_MESSAGE_ALLOCATE_BUFFER, buffer is really a LPWSTR* that receives a LocalAlloc'ed text
// which the caller frees with LocalFree. Returns the number of characters written, or 0 (and sets
// the last error) for a code the platform has no text for.
PLATFORM_API DWORD FormatMessageW(DWORD flags, const void* source, DWORD messageId, DWORD languageId,
                                  LPWSTR buffer, DWORD size, void* arguments);

PLATFORM_API HLOCAL LocalAlloc(UINT flags, std::size_t bytes);
PLATFORM_API HLOCAL LocalFree(HLOCAL memory);
#define LMEM_FIXED 0x0000u
#define LMEM_ZEROINIT 0x0040u
#define LPTR (LMEM_FIXED | LMEM_ZEROINIT)
#endif  // _WIN32

#ifdef _WIN32
#include <cstdarg>
// The system's FormatMessageW, but for the code that the calling thread's last failed
// LoadLibraryW left (while GetLastError() still gives it) the text names that library: an insert
// of the text ("%1") is the library's path, also with FORMAT_MESSAGE_IGNORE_INSERTS, and the
// reason follows in parentheses (for ERROR_MOD_NOT_FOUND the missing file or the import that
// was not found), as the POSIX form gives the loader's reason. A macro, since <windows.h>
// declares the system's FormatMessageW: the manager's text of a failed load calls it by that name.
#define FormatMessageW PlatformFormatMessageW
PLATFORM_API DWORD FormatMessageW(DWORD flags, LPCVOID source, DWORD messageId, DWORD languageId, LPWSTR buffer,
                                  DWORD size, va_list* arguments);
#endif  // _WIN32
