// The POSIX form of System.h (but for the child processes, in Program.posix.cpp), of the checks
// in Modules.h, of SystemFacts.h and of CreateFifo: calls of the C library, the dynamic loader
// and the platform layer only, no test logic.

#include "System.h"

#include "TestSupport/Files.h"
#include "TestSupport/Modules.h"
#include "TestSupport/SystemFacts.h"
#include "TestSupport/ThisProcess.h"

#include "Platform/Error.h"
#include "Platform/Messages.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <stdexcept>

#include <dirent.h>
#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

namespace TestSupport {

std::filesystem::path System::TemporaryRoot() {
  const char* root = std::getenv("TMPDIR");
  // An empty TMPDIR counts as unset.
  return root != nullptr && *root != '\0' ? std::filesystem::path(root) : std::filesystem::path("/tmp");
}

// mkdtemp replaces the X's in place with a name not yet in use, so pattern holds the real path
// afterwards. The parent folder must exist.
std::filesystem::path System::CreateUniqueFolder(const std::filesystem::path& parent, const std::string& prefix) {
  std::string pattern = (parent / (prefix + ".XXXXXX")).string();
  if (::mkdtemp(pattern.data()) == nullptr)
    throw std::runtime_error("cannot create a temporary folder in " + parent.string() + ": " + std::strerror(errno));
  return pattern;
}

bool IsLibraryMapped(const std::string& path) {
  // RTLD_NOLOAD maps nothing: it only answers for a library that is already there.
  void* handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
  // A successful dlopen adds a reference even with RTLD_NOLOAD. Without giving it back, the check
  // itself would keep the library loaded.
  if (handle != nullptr)
    ::dlclose(handle);
  return handle != nullptr;
}

void* OpenLibrary(const std::string& path, std::string* error) {
  // RTLD_NOW makes a missing function fail here instead of at its first call; RTLD_LOCAL keeps the
  // library's symbols from those loaded later.
  void* library = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  // The message is copied at once, since a later call of the loader may replace it.
  if (library == nullptr && error != nullptr) *error = ::dlerror();
  return library;
}

void* FindLibrarySymbol(void* library, const char* name) { return ::dlsym(library, name); }

// True means that the reference was given back, not that the library is gone; IsLibraryMapped
// tells that.
bool CloseLibrary(void* library) { return ::dlclose(library) == 0; }

DWORD ThreadIdWithQueue() { return GetCurrentThreadId(); }

// The facts from here to FolderAsLibraryReason are constants, except PermissionBitsStopReading,
// which depends on the user.
bool RegisteredNamesIgnoreCase() { return false; }

bool WindowDuringNcDestroy() { return false; }

bool HandleValuesAreNeverReused() { return true; }

bool MsgWaitServesSends() { return true; }

bool TimersRefuseWindowsOfOtherThreads() { return true; }

bool ThreadOnlyFilterGivesThreadTimers() { return true; }

bool LoadedIconsTakeTheAskedSize() { return false; }

bool IconsAreDecodedWhenLoaded() { return false; }

DWORD InvalidIconError() { return ERROR_INVALID_HANDLE; }

bool XmlReadsExternalFilesBesideTheDocument() { return true; }

bool RunningUnderWine() { return false; }

// RunProgram then reports the crash in the result's signal, not in its exit code.
bool CrashesEndProgramsBySignal() { return true; }
const char* CacheFolderVariable() { return "XDG_CACHE_HOME"; }

bool InterruptReachesPrograms() { return true; }

bool ProgramsRunAtAPseudoTerminal() { return true; }

bool XmlReasonsAreLibxml2s() { return true; }

// Root reads files whatever their permission bits say.
bool PermissionBitsStopReading() { return ::geteuid() != 0; }

bool ModeBitsGiveOthersWrite() { return true; }

bool AccessListsAreKept() { return false; }

bool FileNamesAreBytes() { return true; }

bool FoldersHoldFifos() { return true; }

// The same words as the reason of the "folder" row in DamagedCopiesOf; change both together.
std::string FolderAsLibraryReason() { return "a directory"; }

bool LetEveryoneWrite(const std::filesystem::path& path) {
  struct stat info{};
  // Adds the one bit and keeps the others: 0644 becomes 0646. The mask drops the file type, which
  // stat puts into the same field.
  return ::stat(path.c_str(), &info) == 0 && ::chmod(path.c_str(), (info.st_mode & 07777) | S_IWOTH) == 0;
}

// Fails when the path already exists.
bool CreateFifo(const std::filesystem::path& path) { return ::mkfifo(path.c_str(), 0600) == 0; }

// The 1 replaces an existing value. System::Environment sees the change, as it reads the same
// array.
void SetEnvironment(const char* name, const char* value) { ::setenv(name, value, 1); }

int ThreadCount() {
  int count = 0;
  // The folder has one entry per thread, named by its id; "." and ".." are left out by their first
  // character. The result is 0 when the folder cannot be opened.
  if (DIR* dir = ::opendir("/proc/self/task")) {
    while (const dirent* entry = ::readdir(dir))
      count += entry->d_name[0] != '.';
    ::closedir(dir);
  }
  return count;
}

long long ResidentBytes() {
  std::ifstream statm("/proc/self/statm");
  long long pages = 0, resident = 0;
  // The first two fields are the total and the resident size in pages; the total is read only to
  // get past it. With 4096-byte pages, 1200 resident pages give 4915200 bytes. If the file cannot
  // be read, the result is 0.
  statm >> pages >> resident;
  return resident * ::sysconf(_SC_PAGESIZE);
}

}  // namespace TestSupport
