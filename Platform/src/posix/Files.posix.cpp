// POSIX backend: the file system. May contain: the Os.h file functions (status, full path,
// folder listing) and the plain file calls of Files.h.

#include "Platform/Files.h"

#include "LastError.posix.h"
#include "OsPath.posix.h"
#include "Os.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Answers the platform's file calls with POSIX ones: paths are converted to the system's encoding,
// the system call runs, and a failing errno becomes the thread's last error before the failure
// value is returned. Attribute queries and status queries share one path, StatFollowingLinks and
// then AttributesOf, so both describe the target of a link. Full paths are worked out on the text
// alone, apart from asking for the current directory. The calls keep no state of their own, but
// changing the current directory affects the whole process.
bool IsEmptyName(LPCWSTR name) { return name == nullptr || name[0] == 0; }

CString CurrentDirectory() {
  // With a null buffer and size 0, getcwd allocates a string of the needed length, which must be
  // freed here. On failure errno is left for the caller; GetOsFullPath reads it.
  char* cwd = ::getcwd(nullptr, 0);
  if (!cwd) return CString();
  CString result = Platform::Detail::FromOsPath(cwd);
  std::free(cwd);
  return result;
}

bool StatFollowingLinks(const CString& path, struct stat& info) {
  return ::stat(Platform::Detail::ToOsPath(path).c_str(), &info) == 0;
}

// Names starting with a dot are hidden on this system.
BYTE AttributesOf(const struct stat& info, const CString& name) {
  // Only the owner's write bit counts for readOnly, not whether this process may write. A file
  // ".x" with mode 0444 gives readOnly and hidden.
  BYTE attributes = 0;
  if (S_ISDIR(info.st_mode)) attributes |= CFile::directory;
  if ((info.st_mode & S_IWUSR) == 0) attributes |= CFile::readOnly;
  // Without a slash ReverseFind gives -1, so Mid(0) takes the whole name. Only the last part
  // matters: "a/.git" is hidden, "a/.git/x" is not, and a path ending in a slash has an empty last
  // part and is not.
  const int slash = name.ReverseFind(L'/');
  const CString last = name.Mid(slash + 1);
  if (last.GetLength() > 0 && last[0] == L'.' && last != L"." && last != L"..") attributes |= CFile::hidden;
  return attributes;
}

}  // namespace

namespace Platform::Detail {

bool GetOsFileStatus(const CString& path, OsFileStatus& status) {
  struct stat info;
  if (!StatFollowingLinks(path, info)) {
    SetLastErrorFromErrno(errno);
    return false;
  }
  status.size = static_cast<std::uint64_t>(info.st_size);
  status.modified = static_cast<std::int64_t>(info.st_mtime);
  status.attributes = AttributesOf(info, path);
  status.regular = S_ISREG(info.st_mode);
  return true;
}

// A link in the path is kept as written.
CString GetOsFullPath(const CString& path) {
  // Example: with the current directory "/home/u", "../a/./b" becomes "/home/u/../a/./b", the
  // parts home, a, b remain, and the result is "/home/a/b". The path need not exist.
  std::wstring text = path.Str();
  if (text.empty() || text[0] != L'/') {
    const CString cwd = CurrentDirectory();
    if (cwd.IsEmpty()) {
      SetLastErrorFromErrno(errno);
      return CString();
    }
    text = cwd.Str() + L"/" + text;
  }
  std::vector<std::wstring> parts;
  std::size_t pos = 0;
  while (pos <= text.size()) {
    std::size_t slash = text.find(L'/', pos);
    if (slash == std::wstring::npos) slash = text.size();
    const std::wstring part = text.substr(pos, slash - pos);
    if (part == L"..") {
      // At the root there is nothing to remove, so "/../a" gives "/a".
      if (!parts.empty()) parts.pop_back();
    } else if (!part.empty() && part != L".") {
      parts.push_back(part);
    }
    pos = slash + 1;
  }
  std::wstring result;
  for (const std::wstring& part : parts) result += L"/" + part;
  return CString(result.empty() ? std::wstring(L"/") : result);
}

// Adds to what entries already holds. wanted receives bare names, "." and ".." among them, and
// must turn those away if the caller does not want them.
bool ListOsDirectory(const CString& folder, const std::function<bool(const CString&)>& wanted,
                     std::vector<OsDirectoryEntry>& entries) {
  DIR* dir = ::opendir(ToOsPath(folder).c_str());
  if (!dir) {
    const int error = errno;
    // A missing folder is reported as a missing path, whereas ErrorFromErrno would give
    // ERROR_FILE_NOT_FOUND for ENOENT.
    SetLastError(error == ENOENT || error == ENOTDIR ? ERROR_PATH_NOT_FOUND : ErrorFromErrno(error));
    return false;
  }
  errno = 0;
  while (const dirent* entry = ::readdir(dir)) {
    const CString name = FromOsPath(entry->d_name);
    if (!wanted(name)) continue;
    bool directory = entry->d_type == DT_DIR;
    // Some file systems give no type, and a link's type says nothing about its target, so both are
    // looked up. A link to a folder counts as a folder; a dangling link is still listed, as a
    // non-folder.
    if (entry->d_type == DT_UNKNOWN || entry->d_type == DT_LNK) {
      struct stat info;
      directory = ::fstatat(::dirfd(dir), entry->d_name, &info, 0) == 0 && S_ISDIR(info.st_mode);
    }
    entries.push_back({name, directory});
  }
  ::closedir(dir);
  return true;
}

}  // namespace Platform::Detail

BOOL SetCurrentDirectoryW(LPCWSTR path) {
  if (IsEmptyName(path)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (::chdir(Platform::Detail::ToOsPath(path).c_str()) != 0) {
    Platform::Detail::SetLastErrorFromErrno(errno);
    return FALSE;
  }
  return TRUE;
}

DWORD GetCurrentDirectoryW(DWORD size, LPWSTR buffer) {
  char* cwd = ::getcwd(nullptr, 0);
  if (!cwd) {
    Platform::Detail::SetLastErrorFromErrno(errno);
    return 0;
  }
  const CString text = Platform::Detail::FromOsPath(cwd);
  std::free(cwd);
  const auto length = static_cast<DWORD>(text.GetLength());
  // Too small a buffer yields the size needed with the terminator, a success the length without
  // it. For "/tmp", size 4 returns 5 and copies nothing, size 5 copies and returns 4.
  if (buffer == nullptr || size <= length) return length + 1;
  std::copy(text.GetString(), text.GetString() + length + 1, buffer);
  return length;
}

DWORD GetFileAttributesW(LPCWSTR path) {
  if (IsEmptyName(path)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return INVALID_FILE_ATTRIBUTES;
  }
  const CString name(path);
  struct stat info;
  if (!StatFollowingLinks(name, info)) {
    Platform::Detail::SetLastErrorFromErrno(errno);
    return INVALID_FILE_ATTRIBUTES;
  }
  const DWORD attributes = AttributesOf(info, name);
  // Zero would mean no attributes at all, so a plain writable file reports FILE_ATTRIBUTE_NORMAL
  // instead.
  return attributes == 0 ? FILE_ATTRIBUTE_NORMAL : attributes;
}

BOOL PathFileExistsW(LPCWSTR path) {
  return GetFileAttributesW(path) != INVALID_FILE_ATTRIBUTES ? TRUE : FALSE;
}

bool Platform::GetFileIdentity(LPCWSTR path, FileIdentity& identity) {
  struct stat status;
  if (path == nullptr || stat(CString(path).ToUtf8().c_str(), &status) != 0) {
    Platform::Detail::SetLastErrorFromErrno(path == nullptr ? EINVAL : errno);
    return false;
  }
  identity.size = static_cast<std::uint64_t>(status.st_size);
  // Whole seconds and nanoseconds are joined into one count: 2 s and 5 ns give 2000000005. This is
  // finer than the whole seconds in OsFileStatus.
  identity.modified = static_cast<std::int64_t>(status.st_mtim.tv_sec) * 1000000000 + status.st_mtim.tv_nsec;
  identity.changed = static_cast<std::int64_t>(status.st_ctim.tv_sec) * 1000000000 + status.st_ctim.tv_nsec;
  identity.volume = static_cast<std::uint64_t>(status.st_dev);
  identity.file = static_cast<std::uint64_t>(status.st_ino);
  return true;
}

// A relative value in either variable is ignored and the next choice tried; with neither usable
// the result is empty. The folder is not created or checked here.
CString Platform::UserCacheFolder() {
  const char* cache = std::getenv("XDG_CACHE_HOME");
  if (cache != nullptr && cache[0] == '/')
    return CString::FromUtf8(cache);
  const char* home = std::getenv("HOME");
  if (home != nullptr && home[0] == '/')
    return CString::FromUtf8(std::string(home) + "/.cache");
  return CString();
}
