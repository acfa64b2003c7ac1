#pragma once
// Files and folders: the current directory, searching a folder by a name pattern, and a file's
// status. The path separator is '/'. Names are CStrings; they reach the file system as UTF-8.

#include "Platform/Export.h"
#include "Platform/String.h"
#include "Platform/Types.h"

#include <cstdint>
#include <memory>
#include <set>

#ifdef _WIN32
#include <shlwapi.h>
#endif

namespace Platform {
// What paths are made of here, so code above the platform layer builds paths the same way on
// every system.
#ifdef _WIN32
constexpr wchar_t kPathSeparator = L'\\';
#else
constexpr wchar_t kPathSeparator = L'/';
#endif
// The CFileFind pattern that matches every entry of a folder.
constexpr wchar_t kEveryEntryPattern[] = L"*.*";

// The longest full path this system takes: characters on Windows (MAX_PATH less the terminator,
// and one less for a folder to be made the current directory, which the system ends with a
// separator), bytes of UTF-8 on POSIX (PATH_MAX less the terminator).
PLATFORM_API long long MaxPathLength(bool folder);
// Whether path, made full (a relative one is taken from the current directory) and measured as
// MaxPathLength measures, is longer than that. A caller refuses such a path before it reaches
// the system, some of whose calls do not return on one (under Wine). Any thread.
PLATFORM_API bool IsPathTooLong(const CString& path, bool folder);
}  // namespace Platform

namespace Platform {
// Who besides the calling process's user and the system's administrators (root; Administrators,
// SYSTEM, TrustedInstaller) could change what a path names: the file itself, a link on the way
// to it or a folder above it. The first such finding on the way from the root to the file.
struct PathControl {
  enum Kind {
    kNone,               // nobody else
    kOwner,              // object belongs to account
    kGroupWrite,         // POSIX: account, a group with other members, may write object (mode)
    kOthersWrite,        // POSIX: every user may write object (mode), a folder without the sticky bit
    kWrite,              // Windows: account may write object or add entries to it
    kDelete,             // Windows: account may delete or rename object
    kChangePermissions,  // Windows: account may change object's permissions or owner
    kUnexamined,         // object cannot be examined; error is the system's code
  };
  Kind kind = kNone;
  CString object;    // the file, link or folder at fault, as an absolute path
  CString account;   // the owner or the holder of the right, by name where the system has one
  CString mode;      // POSIX: object's mode in octal ("0777"); empty elsewhere
  DWORD error = 0;   // kUnexamined
  CString realPath;  // kNone: the path with every link resolved
};

// Folders that nobody else could change, with every folder above them, as FindPathControl found
// them. Only their owner (the user or an administrator) could make that otherwise, so a caller
// may keep them for a while and let later walks through them skip their examination. Use by one
// thread at a time.
struct PathControlMemo {
  std::set<CString> folders;
};

// Examines path (relative to the current directory), following links to the real file and
// examining every link and folder on the way. POSIX: owners and modes, where a group-writable
// object is allowed when its group is root's, or the user's own with no other member, and an
// every-user writable folder when it has the sticky bit; Windows: owners and the allowing
// entries of each object's access list. With memo, the folders in it are taken as examined and
// the folders found to pass are added. Any thread.
PLATFORM_API PathControl FindPathControl(const CString& path, PathControlMemo* memo = nullptr);
}  // namespace Platform

// On Windows these are the system's own (<windows.h>, <shlwapi.h>).
#ifndef _WIN32
#define INVALID_FILE_ATTRIBUTES 0xFFFFFFFFu
#define FILE_ATTRIBUTE_READONLY 0x00000001u
#define FILE_ATTRIBUTE_HIDDEN 0x00000002u
#define FILE_ATTRIBUTE_DIRECTORY 0x00000010u
#define FILE_ATTRIBUTE_NORMAL 0x00000080u

// The current directory is process-wide, as the working directory of every thread. Thread-safe,
// but a change is seen by all threads at once.
PLATFORM_API BOOL SetCurrentDirectoryW(LPCWSTR path);
// Copies the current directory and returns its length. When size is too small for it and its
// terminator, copies nothing and returns the size needed including the terminator; 0 on failure.
PLATFORM_API DWORD GetCurrentDirectoryW(DWORD size, LPWSTR buffer);

// FILE_ATTRIBUTE_* of path (a name beginning with '.' counts as hidden, a file without write
// permission for its owner as read-only), or INVALID_FILE_ATTRIBUTES when it cannot be examined.
PLATFORM_API DWORD GetFileAttributesW(LPCWSTR path);
PLATFORM_API BOOL PathFileExistsW(LPCWSTR path);
#endif  // _WIN32

struct CFileStatus {
  std::int64_t m_mtime = 0;    // last modification, seconds since 1970-01-01 UTC
  std::uint64_t m_size = 0;    // bytes
  BYTE m_attribute = 0;        // CFile::Attribute bits
  CString m_szFullName;        // absolute path, "." and ".." removed, links not resolved
};

class PLATFORM_API CFile {
public:
  enum Attribute { normal = 0x00, readOnly = 0x01, hidden = 0x02, directory = 0x10 };

  // Fills status for the file or folder name (relative names are taken from the current
  // directory). FALSE, with the last error set, when it does not exist or cannot be examined.
  static BOOL GetStatus(LPCWSTR name, CFileStatus& status);
};

// Lists the entries of one folder whose names match a pattern. Use by one thread at a time.
//
//   CFileFind finder;
//   BOOL more = finder.FindFile(L"plugins/*.xml");
//   while (more) {
//     more = finder.FindNextFile();   // makes the next entry current
//     ... finder.GetFileName() ...    // the current entry, also after the last FindNextFile
//   }
class PLATFORM_API CFileFind {
public:
  CFileFind();
  ~CFileFind();
  CFileFind(const CFileFind&) = delete;
  CFileFind& operator=(const CFileFind&) = delete;

  // Starts a search. pattern is an optional folder part and a name pattern ("dir/*.xml"); null
  // means "*.*" in the current directory. '*' matches any run of characters and '?' exactly one,
  // ignoring case as CString::CompareNoCase does; a pattern ending in ".*" also matches names
  // without a dot, so "*.*" matches every name. "." and ".." are listed like any other entry.
  // The entries are taken when the search starts, in ordinal name order with "." and ".." first.
  // Returns FALSE, with the last error set, when nothing matches or the folder cannot be read.
  BOOL FindFile(LPCWSTR pattern = nullptr);
  // Makes the next entry current. Returns nonzero while more entries follow it, and 0 when it
  // is the last one (which is still current and to be processed) or when there is none.
  BOOL FindNextFile();
  CString GetFileName() const;  // name of the current entry, empty when there is none
  CString GetFilePath() const;  // absolute path of the current entry
  BOOL IsDirectory() const;     // a link to a folder counts as a folder
  BOOL IsDots() const;          // "." or ".."
  void Close();

private:
  struct Search;
  std::unique_ptr<Search> m_search;
};

namespace Platform {
// What tells a file from every other file and from its own earlier states: its size, the times
// of its last change of content and of status (POSIX: st_mtim and st_ctim in nanoseconds since
// 1970; Windows: the last write and change times in 100-ns steps since 1601), and the volume and
// file id (device and inode; volume serial number and file index). A file replaced, rewritten or
// touched since gives another identity.
struct FileIdentity {
  std::uint64_t size = 0;
  std::int64_t modified = 0;
  std::int64_t changed = 0;
  std::uint64_t volume = 0;
  std::uint64_t file = 0;
  bool operator==(const FileIdentity& other) const {
    return size == other.size && modified == other.modified && changed == other.changed && volume == other.volume &&
           file == other.file;
  }
  bool operator!=(const FileIdentity& other) const { return !(*this == other); }
};
// The identity of the file path names, links followed; false with the last error. Thread-safe.
PLATFORM_API bool GetFileIdentity(LPCWSTR path, FileIdentity& identity);
// The system's folder for this user's caches, which may not exist yet: XDG_CACHE_HOME when it is
// an absolute path, else ~/.cache (POSIX); %LOCALAPPDATA% (Windows). Empty when there is none.
// Thread-safe.
PLATFORM_API CString UserCacheFolder();
}  // namespace Platform
