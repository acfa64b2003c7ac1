// Windows backend: the file system. May contain: GetOsFileStatus, GetOsFullPath and
// ListOsDirectory (Os.h); the plain file calls are the system's own.

#include "Os.h"

#include "Platform/Files.h"

namespace Platform::Detail {

bool GetOsFileStatus(const CString& path, OsFileStatus& status) {
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (!GetFileAttributesExW(path.GetString(), GetFileExInfoStandard, &data)) return false;
  status.size = (static_cast<std::uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
  // FILETIME counts 100 ns steps from 1601-01-01.
  const std::uint64_t ticks =
      (static_cast<std::uint64_t>(data.ftLastWriteTime.dwHighDateTime) << 32) | data.ftLastWriteTime.dwLowDateTime;
  status.modified = static_cast<std::int64_t>(ticks / 10000000u) - 11644473600LL;
  status.attributes = static_cast<BYTE>(data.dwFileAttributes & (CFile::readOnly | CFile::hidden | CFile::directory));
  status.regular = (data.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE)) == 0;
  return true;
}

CString GetOsFullPath(const CString& path) {
  const DWORD needed = GetFullPathNameW(path.GetString(), 0, nullptr, nullptr);
  if (needed == 0) return CString();
  CString full;
  const DWORD length = GetFullPathNameW(path.GetString(), needed, full.GetBuffer(static_cast<int>(needed)), nullptr);
  full.ReleaseBuffer(length < needed ? static_cast<int>(length) : 0);
  return full;
}

bool ListOsDirectory(const CString& folder, const std::function<bool(const CString&)>& wanted,
                     std::vector<OsDirectoryEntry>& entries) {
  const DWORD attributes = GetFileAttributesW(folder.GetString());
  if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY)) {
    SetLastError(ERROR_PATH_NOT_FOUND);
    return false;
  }
  CString pattern = folder;
  if (pattern.IsEmpty() || pattern[pattern.GetLength() - 1] != L'\\') pattern += L'\\';
  pattern += L'*';
  WIN32_FIND_DATAW data;
  HANDLE find = FindFirstFileExW(pattern.GetString(), FindExInfoBasic, &data, FindExSearchNameMatch, nullptr,
                                 FIND_FIRST_EX_LARGE_FETCH);
  if (find == INVALID_HANDLE_VALUE) return GetLastError() == ERROR_FILE_NOT_FOUND;  // an empty folder
  do {
    const CString name(data.cFileName);
    if (wanted(name)) entries.push_back({name, (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0});
  } while (FindNextFileW(find, &data));
  const DWORD error = GetLastError();
  FindClose(find);
  if (error != ERROR_NO_MORE_FILES) {
    SetLastError(error);
    return false;
  }
  return true;
}

}  // namespace Platform::Detail

bool Platform::GetFileIdentity(LPCWSTR path, FileIdentity& identity) {
  if (path == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return false;
  }
  // Attributes only: the file stays usable by everyone meanwhile.
  HANDLE file = CreateFileW(path, FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                            OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  BY_HANDLE_FILE_INFORMATION information;
  FILE_BASIC_INFO basic;
  const bool read = GetFileInformationByHandle(file, &information) &&
                    GetFileInformationByHandleEx(file, FileBasicInfo, &basic, sizeof basic);
  const DWORD error = GetLastError();
  CloseHandle(file);
  if (!read) {
    SetLastError(error);
    return false;
  }
  identity.size = (static_cast<std::uint64_t>(information.nFileSizeHigh) << 32) | information.nFileSizeLow;
  identity.modified = basic.LastWriteTime.QuadPart;
  identity.changed = basic.ChangeTime.QuadPart;
  identity.volume = information.dwVolumeSerialNumber;
  identity.file = (static_cast<std::uint64_t>(information.nFileIndexHigh) << 32) | information.nFileIndexLow;
  return true;
}

CString Platform::UserCacheFolder() {
  const DWORD needed = GetEnvironmentVariableW(L"LOCALAPPDATA", nullptr, 0);
  if (needed == 0) return CString();
  CString folder;
  const DWORD length = GetEnvironmentVariableW(L"LOCALAPPDATA", folder.GetBuffer(static_cast<int>(needed)), needed);
  folder.ReleaseBuffer(length < needed ? static_cast<int>(length) : 0);
  return folder;
}
