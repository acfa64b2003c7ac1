// POSIX backend: the platform's error codes for errno values and their system texts. May contain
// only functions without state, since the tests link this file directly.

#include "LastError.posix.h"

#include <cerrno>

namespace Platform::Detail {
namespace {

struct ErrorText {
  DWORD code;
  const wchar_t* text;
};

// One list supplies both code and text, so a code added there gets its message here without
// another edit. The macro drops the list's value because the name already stands for it.
const ErrorText kErrorTexts[] = {
#define PLATFORM_ERROR_TEXT(name, value, text) {name, text},
    PLATFORM_ERROR_LIST(PLATFORM_ERROR_TEXT)
#undef PLATFORM_ERROR_TEXT
};

const wchar_t* FindText(DWORD code) {
  for (const ErrorText& entry : kErrorTexts) {
    if (entry.code == code) return entry.text;
  }
  return nullptr;
}

}  // namespace

// Several errno values can share one code, as EACCES and EPERM do, so the mapping cannot be
// reversed.
DWORD ErrorFromErrno(int error) {
  switch (error) {
    case 0: return ERROR_SUCCESS;
    // A missing parent folder also gives ENOENT and so lands here; ENOTDIR means that a component
    // of the path exists but is no folder.
    case ENOENT: return ERROR_FILE_NOT_FOUND;
    case ENOTDIR: return ERROR_PATH_NOT_FOUND;
    case EACCES:
    case EPERM: return ERROR_ACCESS_DENIED;
    case EBADF: return ERROR_INVALID_HANDLE;
    case ENOMEM: return ERROR_NOT_ENOUGH_MEMORY;
    case EINVAL: return ERROR_INVALID_PARAMETER;
    case EMFILE:
    case ENFILE: return ERROR_TOO_MANY_OPEN_FILES;
    case EROFS: return ERROR_WRITE_PROTECT;
    case ETXTBSY: return ERROR_SHARING_VIOLATION;
    case EEXIST: return ERROR_ALREADY_EXISTS;
    case EPIPE: return ERROR_BROKEN_PIPE;
    case ENOSPC:
    case EDQUOT: return ERROR_DISK_FULL;
    case ENOSYS: return ERROR_CALL_NOT_IMPLEMENTED;
    // Linux gives EOPNOTSUPP the same number, so a separate case for it would not compile there.
    case ENOTSUP: return ERROR_NOT_SUPPORTED;
    case ENOTEMPTY: return ERROR_DIR_NOT_EMPTY;
    case EBUSY: return ERROR_BUSY;
    case ENAMETOOLONG: return ERROR_FILENAME_EXCED_RANGE;
    case EISDIR: return ERROR_DIRECTORY;
    case EFAULT: return ERROR_NOACCESS;
    case EILSEQ: return ERROR_NO_UNICODE_TRANSLATION;
    case EIO: return ERROR_IO_DEVICE;
    case ETIMEDOUT: return ERROR_TIMEOUT;
    case ELOOP: return ERROR_CANT_RESOLVE_FILENAME;
    case ENOEXEC: return ERROR_BAD_EXE_FORMAT;
    // An unlisted errno, such as EAGAIN, still comes out as a failure and not as ERROR_SUCCESS.
    default: return ERROR_INVALID_FUNCTION;
  }
}

// An unknown code gives an empty string, which FormatMessageW takes as "no such message" and turns
// into ERROR_RESOURCE_NAME_NOT_FOUND.
std::wstring SystemErrorText(DWORD code) {
  const wchar_t* text = FindText(code);
  return text ? std::wstring(text) : std::wstring();
}

}  // namespace Platform::Detail
