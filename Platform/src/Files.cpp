// CFile status and CFileFind: name patterns, ordering and the search itself, over the Os.h file
// functions.

#include "Platform/Files.h"

#include "CaseFold.h"
#include "Os.h"

#include "Platform/Error.h"

#include <algorithm>
#include <vector>

#ifndef _WIN32
#include <climits>
#endif

namespace {

// Reads a file's status, measures paths against the system's limit and searches one folder by name
// pattern. FindFile splits its argument into folder and name pattern, lists the matching entries,
// sorts them and keeps them as a snapshot in m_search. FindNextFile then moves a position through
// that snapshot, and the accessors read the entry just before the position. They therefore give
// empty or FALSE results until FindFile has succeeded and FindNextFile has run once.
bool IsEmptyName(LPCWSTR name) { return name == nullptr || name[0] == 0; }

CString JoinPath(const CString& folder, const CString& name) {
  if (!folder.IsEmpty() && folder[folder.GetLength() - 1] == Platform::kPathSeparator) return folder + name;
  return folder + Platform::kPathSeparator + name;
}

bool MatchFrom(const wchar_t* pattern, const wchar_t* name) {
  // Iterative glob with one backtrack point for the last '*': linear in practice, and no
  // recursion a long pattern could exhaust.
  const wchar_t* starPattern = nullptr;
  const wchar_t* starName = nullptr;
  while (*name) {
    // The star is tested before the literal comparison, since a name may itself contain '*' and
    // would then use the star up as an ordinary character.
    if (*pattern == L'*') {
      starPattern = ++pattern;
      starName = name;
    } else if (*pattern == L'?' || (*pattern && Platform::Detail::FoldLower(*pattern) == Platform::Detail::FoldLower(*name))) {
      ++pattern;
      ++name;
    } else if (starPattern) {
      // On a mismatch the last star takes in one more character and the rest of the pattern is
      // tried again. With "*.txt" and "a.b.txt", the try at ".b.txt" fails on 'b', and the star
      // grows until ".txt" is left.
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
  // This is how "*.*" finds "README": the first match fails for want of a dot, then "*" alone is
  // tried.
  if (n >= 2 && pattern[n - 2] == L'.' && pattern[n - 1] == L'*' && name.Find(L'.') < 0)
    return MatchFrom(pattern.Left(n - 2).GetString(), name.GetString());
  return false;
}

bool IsDotsName(const CString& name) { return name == L"." || name == L".."; }

// A path's length as the system counts it.
long long SystemLength(const CString& path) {
#ifdef _WIN32
  return path.GetLength();
#else
  // The limit is in bytes here, so a character outside ASCII counts for two or more.
  return static_cast<long long>(path.ToUtf8().size());
#endif
}

bool IsAbsolute(const CString& path) {
#ifdef _WIN32
  return (path.GetLength() >= 2 && path[1] == L':') || (!path.IsEmpty() && (path[0] == L'\\' || path[0] == L'/'));
#else
  return !path.IsEmpty() && path[0] == L'/';
#endif
}

}  // namespace

long long Platform::MaxPathLength(bool folder) {
#ifdef _WIN32
  return folder ? MAX_PATH - 2 : MAX_PATH - 1;
#else
  (void)folder;
  // PATH_MAX counts the terminator, which a path's length leaves out.
  return PATH_MAX - 1;
#endif
}

// A relative path is measured with the current directory and one separator before it: "a.txt" in
// "/home/u" counts 7 + 1 + 5 = 13.
bool Platform::IsPathTooLong(const CString& path, bool folder) {
  long long length = SystemLength(path);
  if (!IsAbsolute(path)) {
    std::vector<wchar_t> current(MAX_PATH);
    for (;;) {
      const DWORD got = GetCurrentDirectoryW(static_cast<DWORD>(current.size()), current.data());
      // A result below the buffer size is the length without terminator. Otherwise it is the size
      // needed, and the loop asks again because the directory may change between the calls.
      if (got < current.size()) {
        length += SystemLength(CString(current.data(), static_cast<int>(got))) + 1;
        break;
      }
      current.resize(got + 1);
    }
  }
  return length > MaxPathLength(folder);
}

BOOL CFile::GetStatus(LPCWSTR name, CFileStatus& status) {
  if (IsEmptyName(name)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  const CString path(name);
  Platform::Detail::OsFileStatus info;
  if (!Platform::Detail::GetOsFileStatus(path, info)) return FALSE;
  // Both look-ups come before the first assignment, so a failure leaves the caller's status
  // untouched.
  const CString full = Platform::Detail::GetOsFullPath(path);
  if (full.IsEmpty()) return FALSE;
  status.m_mtime = info.modified;
  status.m_size = info.size;
  status.m_attribute = info.attributes;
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
  // The earlier search is dropped first, so after a failed call the object holds no results rather
  // than old ones.
  Close();
  const CString text = IsEmptyName(pattern) ? CString(L"*.*") : CString(pattern);
  const int slash = text.ReverseFind(Platform::kPathSeparator);
  const CString namePattern = text.Mid(slash + 1);
  if (namePattern.IsEmpty()) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return FALSE;
  }
  // A separator at position 0 means the root, for which Left(0) would give an empty folder name.
  CString folder = slash < 0 ? CString(L".") : (slash == 0 ? CString(Platform::kPathSeparator) : text.Left(slash));
  // Made absolute now, so that GetFilePath stays right if the current directory changes during the
  // search.
  folder = Platform::Detail::GetOsFullPath(folder);
  if (folder.IsEmpty()) return FALSE;

  std::vector<Platform::Detail::OsDirectoryEntry> found;
  if (!Platform::Detail::ListOsDirectory(
          folder, [&](const CString& name) { return MatchName(namePattern, name); }, found)) {
    return FALSE;
  }
  auto search = std::make_unique<Search>();
  search->folder = folder;
  for (auto& entry : found) search->entries.push_back({std::move(entry.name), entry.directory});

  // The listing comes in no particular order; sorting puts "." and ".." first and makes the
  // sequence repeatable.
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

// The result tells whether another entry follows, not whether this step found one. With two
// entries the first call gives TRUE and the second FALSE, yet the second entry is then current and
// must still be handled. Further calls give FALSE and stay on the last entry.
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
