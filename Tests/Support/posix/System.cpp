// The POSIX form of System.h, of the checks in Modules.h and of SystemFacts.h: calls of the C
// library, the dynamic loader and the platform layer only, no test logic.

#include "System.h"

#include "TestSupport/Modules.h"
#include "TestSupport/Process.h"
#include "TestSupport/SystemFacts.h"

#include "Platform/Error.h"
#include "Platform/Messages.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <stdexcept>

#include <dirent.h>
#include <dlfcn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace TestSupport {

std::filesystem::path System::TemporaryRoot() {
  const char* root = std::getenv("TMPDIR");
  // A TMPDIR that is set but empty counts as unset; both cases fall back to /tmp.
  return root != nullptr && *root != '\0' ? std::filesystem::path(root) : std::filesystem::path("/tmp");
}

std::filesystem::path System::CreateUniqueFolder(const std::filesystem::path& parent, const std::string& prefix) {
  std::string pattern = (parent / (prefix + ".XXXXXX")).string();
  // mkdtemp replaces the six X characters in place, so it needs the writable buffer of pattern,
  // which afterwards holds the real name.
  if (::mkdtemp(pattern.data()) == nullptr)
    throw std::runtime_error("cannot create a temporary folder in " + parent.string() + ": " + std::strerror(errno));
  return pattern;
}

bool IsLibraryMapped(const std::string& path) {
  // RTLD_NOLOAD maps nothing: it only answers for a library that is already there.
  void* handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
  // The successful dlopen added a reference although it mapped nothing; without this dlclose the
  // check itself would keep the library loaded.
  if (handle != nullptr)
    ::dlclose(handle);
  return handle != nullptr;
}

void* OpenLibrary(const std::string& path, std::string* error) {
  // RTLD_NOW makes an unresolved symbol fail here and not at a later call; RTLD_LOCAL keeps the
  // library's symbols from resolving those of libraries loaded afterwards.
  void* library = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr && error != nullptr) *error = ::dlerror();
  return library;
}

void* FindLibrarySymbol(void* library, const char* name) { return ::dlsym(library, name); }

bool CloseLibrary(void* library) { return ::dlclose(library) == 0; }

DWORD ThreadIdWithQueue() { return GetCurrentThreadId(); }

bool RegisteredNamesIgnoreCase() { return false; }

bool WindowDuringNcDestroy() { return false; }

bool HandleValuesAreNeverReused() { return true; }

bool MsgWaitServesSends() { return true; }

bool TimersRefuseWindowsOfOtherThreads() { return true; }

bool ThreadOnlyFilterGivesThreadTimers() { return true; }

bool LoadedIconsTakeTheAskedSize() { return false; }

DWORD InvalidIconError() { return ERROR_INVALID_HANDLE; }

bool XmlReadsExternalFilesBesideTheDocument() { return true; }

bool RunningUnderWine() { return false; }

ProgramResult RunProgram(const std::string& program, const std::vector<std::string>& arguments,
                         const std::string& folder, const std::vector<std::string>& unset,
                         const std::vector<std::string>& set) {
  // Everything the child needs is made before fork: only async-signal-safe calls after it.
  std::vector<std::string> environment;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    const std::string text = *entry;
    bool removed = false;
    // The name is compared together with its '=', so unsetting FOO drops "FOO=1" and keeps
    // "FOOBAR=1".
    for (const std::string& name : unset)
      removed = removed || text.compare(0, name.size() + 1, name + "=") == 0;
    if (!removed)
      environment.push_back(text);
  }
  environment.insert(environment.end(), set.begin(), set.end());
  // envp and argv hold only pointers into environment, path and words, so those must not change or
  // go away before execve. Both lists end with a null pointer.
  std::vector<char*> envp;
  for (std::string& entry : environment)
    envp.push_back(entry.data());
  envp.push_back(nullptr);
  std::string path = program;
  std::vector<std::string> words = arguments;
  std::vector<char*> argv{path.data()};
  for (std::string& word : words)
    argv.push_back(word.data());
  argv.push_back(nullptr);

  ProgramResult result;
  int out[2];
  // started stays false when the parent's own steps fail, here or at fork.
  if (::pipe(out) != 0)
    return result;
  const pid_t child = ::fork();
  if (child == 0) {
    ::dup2(out[1], STDOUT_FILENO);
    ::close(out[0]);
    ::close(out[1]);
    // Past fork the child can report only through its exit code: 126 for a folder it cannot enter,
    // 127 for a program it cannot execute. started is true for the caller in both cases. _exit
    // skips the exit handlers and the buffered output copied from the parent.
    if (!folder.empty() && ::chdir(folder.c_str()) != 0)
      ::_exit(126);
    ::execve(path.c_str(), argv.data(), envp.data());
    ::_exit(127);
  }
  ::close(out[1]);
  if (child < 0) {
    ::close(out[0]);
    return result;
  }
  result.started = true;
  char buffer[4096];
  // Output is drained before waitpid, since a child that fills the pipe blocks until somebody
  // reads. The loop ends when the last copy of the write end closes, which is why the parent
  // closed its own copy first.
  for (ssize_t n; (n = ::read(out[0], buffer, sizeof buffer)) > 0;)
    result.output.append(buffer, static_cast<std::size_t>(n));
  ::close(out[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  // The status keeps only the low 8 bits of the exit code, so a program that exits with 256 reads
  // as 0.
  result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}

void SetEnvironment(const char* name, const char* value) { ::setenv(name, value, 1); }

// Every thread has an entry in /proc/self/task; the test of the first character leaves out "." and
// "..". The result is 0 where that folder cannot be opened.
int ThreadCount() {
  int count = 0;
  if (DIR* dir = ::opendir("/proc/self/task")) {
    while (const dirent* entry = ::readdir(dir))
      count += entry->d_name[0] != '.';
    ::closedir(dir);
  }
  return count;
}

// The second number in statm is the resident size in pages; the first is read only to get past it.
// With pages of 4096 bytes, 200 resident pages give 819200. An unreadable file gives 0.
long long ResidentBytes() {
  std::ifstream statm("/proc/self/statm");
  long long pages = 0, resident = 0;
  statm >> pages >> resident;
  return resident * ::sysconf(_SC_PAGESIZE);
}

}  // namespace TestSupport
