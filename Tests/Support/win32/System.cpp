// The Windows form of System.h, of the checks in Modules.h and of SystemFacts.h: calls of the
// system only, no test logic.

#include "System.h"

#include "TestSupport/Modules.h"
#include "TestSupport/Process.h"
#include "TestSupport/SystemFacts.h"

#include <psapi.h>
#include <tlhelp32.h>

#include <atomic>
#include <cstdlib>
#include <cwctype>
#include <stdexcept>

namespace TestSupport {

std::filesystem::path System::TemporaryRoot() { return std::filesystem::temp_directory_path(); }

std::filesystem::path System::CreateUniqueFolder(const std::filesystem::path& parent, const std::string& prefix) {
  // The folder inherits the access of the user's temporary folder. CreateDirectoryW refuses a
  // name that exists, so a taken name is simply tried again with the next number.
  static std::atomic<unsigned> counter{0};
  // The process id keeps programs that run at the same time apart, the tick count keeps apart runs
  // that get the same id again, and the counter keeps apart the calls within one process. A name
  // looks like "test.4120.53817.1".
  const std::string stem = prefix + "." + std::to_string(GetCurrentProcessId()) + "." +
                           std::to_string(GetTickCount64() % 1000000) + ".";
  for (int attempt = 0; attempt < 1000; ++attempt) {
    const std::filesystem::path candidate = parent / (stem + std::to_string(++counter));
    if (CreateDirectoryW(candidate.wstring().c_str(), nullptr)) return candidate;
    const DWORD error = GetLastError();
    // Only a taken name is worth another try. Any other error, such as a missing parent, would
    // come back each time, so it is thrown at once.
    if (error != ERROR_ALREADY_EXISTS)
      throw std::runtime_error("cannot create a temporary folder in " + parent.string() + ": error " +
                               std::to_string(error));
  }
  throw std::runtime_error("cannot create a temporary folder in " + parent.string() + ": every name is taken");
}

bool IsLibraryMapped(const std::string& path) {
  HMODULE module = nullptr;
  const std::wstring wide = std::filesystem::path(path).wstring();
  // The flag leaves the reference count alone, so asking does not hold the library in the process
  // and module needs no release.
  return GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT, wide.c_str(), &module) != FALSE;
}

void* OpenLibrary(const std::string& path, std::string* error) {
  const std::wstring wide = std::filesystem::path(path).wstring();
  // With this flag the loader looks for the library's own dependencies in the library's folder and
  // not in the program's. It is meant for a full path.
  HMODULE library = ::LoadLibraryExW(wide.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
  if (library == nullptr && error != nullptr) *error = "LoadLibraryExW error " + std::to_string(GetLastError());
  return reinterpret_cast<void*>(library);
}

void* FindLibrarySymbol(void* library, const char* name) {
  return reinterpret_cast<void*>(::GetProcAddress(static_cast<HMODULE>(library), name));
}

bool CloseLibrary(void* library) { return ::FreeLibrary(static_cast<HMODULE>(library)) != FALSE; }

DWORD ThreadIdWithQueue() {
  MSG msg;
  // The call is made for its side effect of creating the queue; PM_NOREMOVE leaves a message that
  // is already waiting in place.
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

DWORD InvalidIconError() { return ERROR_INVALID_CURSOR_HANDLE; }

bool XmlReadsExternalFilesBesideTheDocument() { return false; }

bool RunningUnderWine() {
  // Wine's ntdll exports this function and the one of Windows does not, so finding the name is
  // enough and it is never called.
  const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
  return ntdll != nullptr && GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

namespace {

// u8path decodes the text as UTF-8 whatever the active code page is. Arguments and environment
// entries pass through here as well as paths.
std::wstring Wide(const std::string& text) { return std::filesystem::u8path(text).wstring(); }

// One argument as the C run-time's command-line parser reads it back.
std::wstring Quoted(const std::wstring& argument) {
  // An empty argument needs its quotes too, or it would vanish from the command line.
  if (!argument.empty() && argument.find_first_of(L" \t\"") == std::wstring::npos)
    return argument;
  std::wstring quoted = L"\"";
  // A backslash is special to the parser only in a run that ends at a quote, so backslashes are
  // counted and held back until the next character is known.
  std::size_t backslashes = 0;
  for (wchar_t c : argument) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    // Before a quote the run is doubled and one more backslash escapes the quote itself: two
    // backslashes and a quote become five backslashes and a quote. Before any other character the
    // run is written as it was.
    quoted.append(c == L'"' ? 2 * backslashes + 1 : backslashes, L'\\');
    backslashes = 0;
    quoted += c;
  }
  // The closing quote comes next, so a run at the end is doubled as well; a single one would
  // otherwise escape that quote and let the argument run on into the next.
  quoted.append(2 * backslashes, L'\\');
  return quoted + L"\"";
}

// Windows ignores case in variable names, so "path" matches "Path=C:\". The '=' must stand right
// after the name, which keeps PATH from matching "PATHEXT=.EXE". The size test comes first and
// keeps every index in range.
bool SameName(const std::wstring& entry, const std::wstring& name) {
  if (entry.size() <= name.size() || entry[name.size()] != L'=')
    return false;
  for (std::size_t i = 0; i < name.size(); ++i)
    if (std::towupper(entry[i]) != std::towupper(name[i]))
      return false;
  return true;
}

}  // namespace

std::wstring CommandLine(const std::wstring& program, const std::vector<std::wstring>& arguments) {
  std::wstring line = Quoted(program);
  for (const std::wstring& argument : arguments)
    line += L" " + Quoted(argument);
  return line;
}

ProgramResult RunProgram(const std::string& program, const std::vector<std::string>& arguments,
                         const std::string& folder, const std::vector<std::string>& unset,
                         const std::vector<std::string>& set) {
  ProgramResult result;
  std::wstring environment;
  if (wchar_t* block = GetEnvironmentStringsW()) {
    // The block is a row of null-terminated strings closed by an empty one; length plus one steps
    // over the terminator to the next entry.
    for (const wchar_t* entry = block; *entry != L'\0'; entry += wcslen(entry) + 1) {
      const std::wstring text = entry;
      bool removed = false;
      for (const std::string& name : unset)
        removed = removed || SameName(text, Wide(name));
      if (!removed)
        environment += text + L'\0';
    }
    FreeEnvironmentStringsW(block);
  }
  for (const std::string& entry : set)
    environment += Wide(entry) + L'\0';
  // Each entry brought its own null; this extra one ends the block.
  environment += L'\0';

  std::vector<std::wstring> wideArguments;
  for (const std::string& argument : arguments)
    wideArguments.push_back(Wide(argument));
  // CreateProcessW may write into its command line, so this string cannot be const.
  std::wstring commandLine = CommandLine(Wide(program), wideArguments);

  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  HANDLE readEnd = nullptr, writeEnd = nullptr;
  if (!CreatePipe(&readEnd, &writeEnd, &inherit, 0))
    return result;
  // Both ends were created inheritable, but only the write end is meant for the child.
  SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, 0);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  // This flag makes the child take all three handles from startup, so input and error output have
  // to be filled in with the caller's own.
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
  startup.hStdOutput = writeEnd;
  startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
  PROCESS_INFORMATION process{};
  const std::wstring directory = Wide(folder);
  const std::wstring path = Wide(program);
  const BOOL created = CreateProcessW(path.c_str(), commandLine.data(), nullptr, nullptr, TRUE,
                                      CREATE_UNICODE_ENVIRONMENT, environment.data(),
                                      folder.empty() ? nullptr : directory.c_str(), &startup, &process);
  // ReadFile reports the end only when no write handle is left, so with this copy open the loop
  // below would never finish.
  CloseHandle(writeEnd);
  if (created) {
    result.started = true;
    char buffer[4096];
    DWORD n = 0;
    // Reading comes before the wait, because a child whose output fills the pipe stops until it is
    // read.
    while (ReadFile(readEnd, buffer, sizeof buffer, &n, nullptr) && n > 0)
      result.output.append(buffer, n);
    WaitForSingleObject(process.hProcess, INFINITE);
    DWORD code = 0;
    GetExitCodeProcess(process.hProcess, &code);
    // The code is an unsigned 32-bit number, so one with the top bit set turns negative:
    // 0xC0000005 gives -1073741819.
    result.exitCode = static_cast<int>(code);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
  }
  CloseHandle(readEnd);
  return result;
}

void SetEnvironment(const char* name, const char* value) { _putenv_s(name, value); }

int ThreadCount() {
  const HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
  // -1 tells a failed snapshot from a real count, which is at least 1.
  if (snapshot == INVALID_HANDLE_VALUE)
    return -1;
  int count = 0;
  THREADENTRY32 entry{};
  // Thread32First fails unless the size is set beforehand.
  entry.dwSize = sizeof entry;
  // The snapshot holds the threads of the whole system whatever process id it was given, so each
  // entry's owner is compared.
  for (BOOL more = Thread32First(snapshot, &entry); more; more = Thread32Next(snapshot, &entry))
    count += entry.th32OwnerProcessID == GetCurrentProcessId();
  CloseHandle(snapshot);
  return count;
}

long long ResidentBytes() {
  PROCESS_MEMORY_COUNTERS counters{};
  counters.cb = sizeof counters;
  if (!GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof counters))
    return 0;
  return static_cast<long long>(counters.WorkingSetSize);
}

}  // namespace TestSupport
