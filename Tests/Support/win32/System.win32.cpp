// The Windows form of System.h (but for the child processes, in Program.win32.cpp), of the
// checks in Modules.h, of SystemFacts.h and of CreateFifo: calls of the system only, no test
// logic.

#include "System.h"

#include "TestSupport/Files.h"
#include "TestSupport/Modules.h"
#include "TestSupport/SystemFacts.h"
#include "TestSupport/ThisProcess.h"

#include <aclapi.h>
#include <psapi.h>
#include <tlhelp32.h>

#include <atomic>
#include <cstdlib>
#include <stdexcept>

namespace TestSupport {

std::filesystem::path System::TemporaryRoot() { return std::filesystem::temp_directory_path(); }

std::filesystem::path System::CreateUniqueFolder(const std::filesystem::path& parent, const std::string& prefix) {
  // The folder inherits the access of the user's temporary folder. CreateDirectoryW refuses a
  // name that exists, so a taken name is simply tried again with the next number.
  static std::atomic<unsigned> counter{0};
  // The process id keeps programs running at the same time apart, the ticks a later program given
  // the same id, and the counter the calls within one program. Ticks of 987654321 contribute
  // 654321.
  const std::string stem = prefix + "." + std::to_string(GetCurrentProcessId()) + "." +
                           std::to_string(GetTickCount64() % 1000000) + ".";
  for (int attempt = 0; attempt < 1000; ++attempt) {
    const std::filesystem::path candidate = parent / (stem + std::to_string(++counter));
    if (CreateDirectoryW(candidate.wstring().c_str(), nullptr)) return candidate;
    const DWORD error = GetLastError();
    // Another name cannot cure other errors, such as a missing parent, so they end the search at
    // once.
    if (error != ERROR_ALREADY_EXISTS)
      throw std::runtime_error("cannot create a temporary folder in " + parent.string() + ": error " +
                               std::to_string(error));
  }
  throw std::runtime_error("cannot create a temporary folder in " + parent.string() + ": every name is taken");
}

bool IsLibraryMapped(const std::string& path) {
  HMODULE module = nullptr;
  const std::wstring wide = std::filesystem::path(path).wstring();
  // The flag leaves the reference count alone. Without it each check would hold the library
  // loaded, and a later check would find it mapped because of the earlier one.
  return GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT, wide.c_str(), &module) != FALSE;
}

void* OpenLibrary(const std::string& path, std::string* error) {
  const std::wstring wide = std::filesystem::path(path).wstring();
  // With this flag the libraries it depends on are looked for in its own folder first, rather than
  // in the program's. That calls for an absolute path.
  HMODULE library = ::LoadLibraryExW(wide.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
  if (library == nullptr && error != nullptr) *error = "LoadLibraryExW error " + std::to_string(GetLastError());
  return reinterpret_cast<void*>(library);
}

void* FindLibrarySymbol(void* library, const char* name) {
  return reinterpret_cast<void*>(::GetProcAddress(static_cast<HMODULE>(library), name));
}

bool CloseLibrary(void* library) { return ::FreeLibrary(static_cast<HMODULE>(library)) != FALSE; }

// A thread has no message queue until it first calls a function that needs one. This peek creates
// it and removes nothing, so messages can be posted to the returned id straight away.
DWORD ThreadIdWithQueue() {
  MSG msg;
  PeekMessageW(&msg, nullptr, WM_NULL, WM_NULL, PM_NOREMOVE);
  return GetCurrentThreadId();
}

bool RegisteredNamesIgnoreCase() { return true; }

bool WindowDuringNcDestroy() { return true; }

bool HandleValuesAreNeverReused() { return false; }

bool MsgWaitServesSends() { return false; }

bool TimersRefuseWindowsOfOtherThreads() { return false; }

bool ThreadOnlyFilterGivesThreadTimers() { return false; }

bool LoadedIconsTakeTheAskedSize() { return true; }

bool IconsAreDecodedWhenLoaded() { return true; }

DWORD InvalidIconError() { return ERROR_INVALID_CURSOR_HANDLE; }

bool XmlReadsExternalFilesBesideTheDocument() { return false; }

// Wine's ntdll exports this function and that of Windows does not.
bool RunningUnderWine() {
  const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
  return ntdll != nullptr && GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

bool CrashesEndProgramsBySignal() { return false; }
const char* CacheFolderVariable() { return "LOCALAPPDATA"; }

// RunProgram sends its Ctrl-C through the console this process shares with the child, so without a
// console there is no way to deliver it.
bool InterruptReachesPrograms() { return GetConsoleWindow() != nullptr; }

bool ProgramsRunAtAPseudoTerminal() { return false; }

bool XmlReasonsAreLibxml2s() { return false; }

bool PermissionBitsStopReading() { return false; }

bool ModeBitsGiveOthersWrite() { return false; }

bool AccessListsAreKept() { return !RunningUnderWine(); }

bool FileNamesAreBytes() { return false; }

bool FoldersHoldFifos() { return false; }

// Gives the part of the system's message for a bad image that does not depend on the file, or an
// empty string when the message cannot be had. IGNORE_INSERTS leaves the %1 in the text, to be cut
// out below.
std::string FolderAsLibraryReason() {
  char text[512] = {};
  FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, ERROR_BAD_EXE_FORMAT, 0, text,
                 sizeof text, nullptr);
  std::string reason(text);
  while (!reason.empty() && (reason.back() == '\n' || reason.back() == '\r'))
    reason.pop_back();
  // The insert is the file's path in what the platform gives: the longer side of it is the same
  // for every file.
  const std::size_t insert = reason.find("%1");
  if (insert != std::string::npos) {
    const std::string before = reason.substr(0, insert);
    const std::string after = reason.substr(insert + 2);
    // For "%1 is not a valid Win32 application." before is empty, so the text after the insert is
    // returned.
    reason = before.size() >= after.size() ? before : after;
  }
  return reason;
}

// Adds an entry to the access list the file already has. Setting a list with the new entry alone
// would drop the existing ones, so the old list is read first and merged.
bool LetEveryoneWrite(const std::filesystem::path& path) {
  std::wstring name = path.wstring();
  PACL dacl = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (GetNamedSecurityInfoW(name.c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr, &dacl, nullptr,
                            &descriptor) != ERROR_SUCCESS)
    return false;
  wchar_t everyone[] = L"Everyone";
  EXPLICIT_ACCESSW access{};
  access.grfAccessPermissions = FILE_GENERIC_READ | FILE_GENERIC_WRITE | FILE_GENERIC_EXECUTE;
  access.grfAccessMode = GRANT_ACCESS;
  // On a folder the entry counts for the folder itself and is not passed on to what it holds.
  access.grfInheritance = NO_INHERITANCE;
  access.Trustee.TrusteeForm = TRUSTEE_IS_NAME;
  access.Trustee.TrusteeType = TRUSTEE_IS_WELL_KNOWN_GROUP;
  access.Trustee.ptstrName = everyone;
  PACL widened = nullptr;
  bool done = SetEntriesInAclW(1, &access, dacl, &widened) == ERROR_SUCCESS &&
              SetNamedSecurityInfoW(name.data(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr, widened,
                                    nullptr) == ERROR_SUCCESS;
  LocalFree(widened);
  // dacl points into descriptor, so this has to wait until the merge is done, and dacl is not
  // freed by itself.
  LocalFree(descriptor);
  return done;
}

bool CreateFifo(const std::filesystem::path&) { return false; }

// An empty value removes the variable. The change reaches the process's environment as well as the
// C run-time's copy, so System::Environment sees it.
void SetEnvironment(const char* name, const char* value) { _putenv_s(name, value); }

int ThreadCount() {
  // A thread snapshot covers the whole system whatever process id is given, hence the test of the
  // owner below.
  const HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
  if (snapshot == INVALID_HANDLE_VALUE)
    return -1;
  int count = 0;
  THREADENTRY32 entry{};
  // Thread32First fails unless the size is set beforehand.
  entry.dwSize = sizeof entry;
  for (BOOL more = Thread32First(snapshot, &entry); more; more = Thread32Next(snapshot, &entry))
    count += entry.th32OwnerProcessID == GetCurrentProcessId();
  CloseHandle(snapshot);
  return count;
}

// The working set at this moment, or 0 when it cannot be read, so a caller comparing two values
// should rule out 0.
long long ResidentBytes() {
  PROCESS_MEMORY_COUNTERS counters{};
  counters.cb = sizeof counters;
  if (!GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof counters))
    return 0;
  return static_cast<long long>(counters.WorkingSetSize);
}

}  // namespace TestSupport
