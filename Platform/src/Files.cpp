#include "Platform/Files.h"

#include "CaseFold.h"
#include "posix/LastError.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

bool IsEmptyName(LPCWSTR name) { return name == nullptr || name[0] == 0; }

CString CurrentDirectory() {
  char* cwd = ::getcwd(nullptr, 0);
  if (!cwd) return CString();
  CString result = CString::FromUtf8(cwd);
  std::free(cwd);
  return result;
}

// Absolute form of path: relative paths start at the current directory, and "." and ".."
// components are removed from the text alone (as a path a user typed is read), so a link in the
// path is kept as written.
CString FullPath(const CString& path) {
  std::wstring text = path.Str();
  if (text.empty() || text[0] != L'/') {
    const CString cwd = CurrentDirectory();
    if (cwd.IsEmpty()) return CString();
    text = cwd.Str() + L"/" + text;
  }
  std::vector<std::wstring> parts;
  std::size_t pos = 0;
  while (pos <= text.size()) {
    std::size_t slash = text.find(L'/', pos);
    if (slash == std::wstring::npos) slash = text.size();
    const std::wstring part = text.substr(pos, slash - pos);
    if (part == L"..") {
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

CString JoinPath(const CString& folder, const CString& name) {
  if (!folder.IsEmpty() && folder[folder.GetLength() - 1] == L'/') return folder + name;
  return folder + L"/" + name;
}

bool StatFollowingLinks(const CString& path, struct stat& info) {
  return ::stat(path.ToUtf8().c_str(), &info) == 0;
}

BYTE AttributesOf(const struct stat& info, const CString& name) {
  BYTE attributes = 0;
  if (S_ISDIR(info.st_mode)) attributes |= CFile::directory;
  if ((info.st_mode & S_IWUSR) == 0) attributes |= CFile::readOnly;
  const int slash = name.ReverseFind(L'/');
  const CString last = name.Mid(slash + 1);
  if (last.GetLength() > 0 && last[0] == L'.' && last != L"." && last != L"..") attributes |= CFile::hidden;
  return attributes;
}

bool MatchFrom(const wchar_t* pattern, const wchar_t* name) {
  // Iterative glob with one backtrack point for the last '*': linear in practice, and no
  // recursion a long pattern could exhaust.
  const wchar_t* starPattern = nullptr;
  const wchar_t* starName = nullptr;
  while (*name) {
    if (*pattern == L'*') {
      starPattern = ++pattern;
      starName = name;
    } else if (*pattern == L'?' || (*pattern && Platform::FoldCase(*pattern) == Platform::FoldCase(*name))) {
      ++pattern;
      ++name;
    } else if (starPattern) {
      pattern = starPattern;
      name = ++starName;
    } else {
      return false;
    }
  }
  while (*pattern == L'*') ++pattern;
  return *pattern == 0;
}

bool MatchName(const CString& pattern, const CString& name) {
  if (MatchFrom(pattern.GetString(), name.GetString())) return true;
  // "name.*" also matches "name": an absent extension is an empty one.
  const int n = pattern.GetLength();
  if (n >= 2 && pattern[n - 2] == L'.' && pattern[n - 1] == L'*' && name.Find(L'.') < 0)
    return MatchFrom(pattern.Left(n - 2).GetString(), name.GetString());
  return false;
}

bool IsDotsName(const CString& name) { return name == L"." || name == L".."; }

}  // namespace

BOOL SetCurrentDirectoryW(LPCWSTR path) {
  if (IsEmptyName(path)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (::chdir(CString(path).ToUtf8().c_str()) != 0) {
    Platform::SetLastErrorFromErrno(errno);
    return FALSE;
  }
  return TRUE;
}

DWORD GetCurrentDirectoryW(DWORD size, LPWSTR buffer) {
  char* cwd = ::getcwd(nullptr, 0);
  if (!cwd) {
    Platform::SetLastErrorFromErrno(errno);
    return 0;
  }
  const CString text = CString::FromUtf8(cwd);
  std::free(cwd);
  const auto length = static_cast<DWORD>(text.GetLength());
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
    Platform::SetLastErrorFromErrno(errno);
    return INVALID_FILE_ATTRIBUTES;
  }
  const DWORD attributes = AttributesOf(info, name);
  return attributes == 0 ? FILE_ATTRIBUTE_NORMAL : attributes;
}

BOOL PathFileExistsW(LPCWSTR path) {
  return GetFileAttributesW(path) != INVALID_FILE_ATTRIBUTES ? TRUE : FALSE;
}

BOOL CFile::GetStatus(LPCWSTR name, CFileStatus& status) {
  if (IsEmptyName(name)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  const CString path(name);
  struct stat info;
  if (!StatFollowingLinks(path, info)) {
    Platform::SetLastErrorFromErrno(errno);
    return FALSE;
  }
  const CString full = FullPath(path);
  if (full.IsEmpty()) {
    Platform::SetLastErrorFromErrno(errno);
    return FALSE;
  }
  status.m_mtime = static_cast<std::int64_t>(info.st_mtime);
  status.m_size = static_cast<std::uint64_t>(info.st_size);
  status.m_attribute = AttributesOf(info, path);
  status.m_szFullName = full;
  return TRUE;
}

struct CFileFind::Search {
  struct Entry {
    CString name;
    bool directory;
  };
  CString folder;  // absolute
  std::vector<Entry> entries;
  std::size_t next = 0;  // entries[next - 1] is current once FindNextFile ran
};

CFileFind::CFileFind() = default;
CFileFind::~CFileFind() = default;

void CFileFind::Close() { m_search.reset(); }

BOOL CFileFind::FindFile(LPCWSTR pattern) {
  Close();
  const CString text = IsEmptyName(pattern) ? CString(L"*.*") : CString(pattern);
  const int slash = text.ReverseFind(L'/');
  const CString namePattern = text.Mid(slash + 1);
  if (namePattern.IsEmpty()) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return FALSE;
  }
  CString folder = slash < 0 ? CString(L".") : (slash == 0 ? CString(L"/") : text.Left(slash));
  folder = FullPath(folder);
  if (folder.IsEmpty()) {
    Platform::SetLastErrorFromErrno(errno);
    return FALSE;
  }

  const std::string folderUtf8 = folder.ToUtf8();
  DIR* dir = ::opendir(folderUtf8.c_str());
  if (!dir) {
    const int error = errno;
    SetLastError(error == ENOENT || error == ENOTDIR ? ERROR_PATH_NOT_FOUND : Platform::ErrorFromErrno(error));
    return FALSE;
  }
  auto search = std::make_unique<Search>();
  search->folder = folder;
  errno = 0;
  while (const dirent* entry = ::readdir(dir)) {
    const CString name = CString::FromUtf8(entry->d_name);
    if (!MatchName(namePattern, name)) continue;
    bool directory = entry->d_type == DT_DIR;
    if (entry->d_type == DT_UNKNOWN || entry->d_type == DT_LNK) {
      struct stat info;
      directory = ::fstatat(::dirfd(dir), entry->d_name, &info, 0) == 0 && S_ISDIR(info.st_mode);
    }
    search->entries.push_back({name, directory});
  }
  ::closedir(dir);

  auto rank = [](const CString& name) { return name == L"." ? 0 : (name == L".." ? 1 : 2); };
  std::sort(search->entries.begin(), search->entries.end(), [&](const Search::Entry& a, const Search::Entry& b) {
    const int ra = rank(a.name), rb = rank(b.name);
    return ra != rb ? ra < rb : a.name < b.name;
  });
  if (search->entries.empty()) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return FALSE;
  }
  m_search = std::move(search);
  return TRUE;
}

BOOL CFileFind::FindNextFile() {
  if (!m_search || m_search->next >= m_search->entries.size()) return FALSE;
  ++m_search->next;
  return m_search->next < m_search->entries.size() ? TRUE : FALSE;
}

CString CFileFind::GetFileName() const {
  if (!m_search || m_search->next == 0) return CString();
  return m_search->entries[m_search->next - 1].name;
}

CString CFileFind::GetFilePath() const {
  if (!m_search || m_search->next == 0) return CString();
  return JoinPath(m_search->folder, m_search->entries[m_search->next - 1].name);
}

BOOL CFileFind::IsDirectory() const {
  if (!m_search || m_search->next == 0) return FALSE;
  return m_search->entries[m_search->next - 1].directory ? TRUE : FALSE;
}

BOOL CFileFind::IsDots() const {
  if (!m_search || m_search->next == 0) return FALSE;
  return IsDotsName(m_search->entries[m_search->next - 1].name) ? TRUE : FALSE;
}
