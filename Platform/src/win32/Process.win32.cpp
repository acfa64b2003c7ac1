// Windows form of the child process: CreateProcessW with an inherited pipe (and, for a child
// that takes requests, a second pipe as its standard input). The child finds its end of the
// pipe, and the parent's process id, in its environment; it watches the parent and ends with it.

#include "Platform/Process.h"

#include "Os.h"
#include "ProcessLines.h"

#include "Platform/String.h"

#include <windows.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

const wchar_t kChannelVariable[] = L"PLUGINHOST_CHANNEL";
const wchar_t kParentVariable[] = L"PLUGINHOST_PARENT";

// Set by HasParent: the child's end of the channel.
HANDLE gChannel = INVALID_HANDLE_VALUE;
DWORD gParentId = 0;

std::wstring ExecutablePath() {
  std::vector<wchar_t> path(MAX_PATH);
  // Asked of the process, not of the loader: the start-up guard starts a child while a library
  // may hold the loader in its DllMain, which GetModuleFileNameW would wait for.
  DWORD size = static_cast<DWORD>(path.size());
  if (QueryFullProcessImageNameW(GetCurrentProcess(), 0, path.data(), &size))
    return std::wstring(path.data(), size);
  for (;;) {
    const DWORD n = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (n == 0)
      return std::wstring();
    if (n < path.size() - 1)
      return std::wstring(path.data(), n);
    path.resize(path.size() * 2);
  }
}

// One argument as the C run-time's command-line parser reads it back.
void AppendQuoted(std::wstring& line, const std::wstring& arg) {
  if (!arg.empty() && arg.find_first_of(L" \t\n\v\"") == std::wstring::npos) {
    line += arg;
    return;
  }
  line += L'"';
  for (std::size_t i = 0;; ++i) {
    std::size_t backslashes = 0;
    while (i < arg.size() && arg[i] == L'\\') {
      ++i;
      ++backslashes;
    }
    if (i == arg.size()) {
      line.append(backslashes * 2, L'\\');
      break;
    }
    if (arg[i] == L'"')
      line.append(backslashes * 2 + 1, L'\\');
    else
      line.append(backslashes, L'\\');
    line += arg[i];
  }
  line += L'"';
}

// An inheritable copy of a handle of ours (null when there is none).
HANDLE Inheritable(HANDLE handle) {
  HANDLE copy = nullptr;
  if (handle == nullptr || handle == INVALID_HANDLE_VALUE ||
      !DuplicateHandle(GetCurrentProcess(), handle, GetCurrentProcess(), &copy, 0, TRUE, DUPLICATE_SAME_ACCESS))
    return nullptr;
  return copy;
}

// Our environment with the two variables that tell the child where its channel is. searchFirst,
// when not empty, comes first on the child's PATH.
std::vector<wchar_t> ChildEnvironment(HANDLE channel, const std::wstring& searchFirst) {
  std::vector<wchar_t> block;
  bool pathSeen = false;
  if (LPWCH strings = GetEnvironmentStringsW()) {
    for (const wchar_t* entry = strings; *entry != L'\0'; entry += wcslen(entry) + 1) {
      std::wstring text(entry);
      if (text.rfind(std::wstring(kChannelVariable) + L"=", 0) == 0 ||
          text.rfind(std::wstring(kParentVariable) + L"=", 0) == 0)
        continue;
      if (!searchFirst.empty() && _wcsnicmp(text.c_str(), L"PATH=", 5) == 0) {
        text = text.substr(0, 5) + searchFirst + L";" + text.substr(5);
        pathSeen = true;
      }
      block.insert(block.end(), text.begin(), text.end());
      block.push_back(L'\0');
    }
    FreeEnvironmentStringsW(strings);
  }
  std::vector<std::wstring> added = {
      std::wstring(kChannelVariable) + L"=" + std::to_wstring(reinterpret_cast<std::uintptr_t>(channel)),
      std::wstring(kParentVariable) + L"=" + std::to_wstring(GetCurrentProcessId())};
  if (!searchFirst.empty() && !pathSeen)
    added.push_back(L"PATH=" + searchFirst);
  for (const std::wstring& text : added) {
    block.insert(block.end(), text.begin(), text.end());
    block.push_back(L'\0');
  }
  block.push_back(L'\0');
  return block;
}

std::wstring Variable(const wchar_t* name) {
  wchar_t value[64];
  const DWORD n = GetEnvironmentVariableW(name, value, sizeof value / sizeof value[0]);
  return n > 0 && n < sizeof value / sizeof value[0] ? std::wstring(value, n) : std::wstring();
}

// Writes line and a line break to handle in full.
bool WriteLineTo(HANDLE handle, const std::string& line) {
  const std::string text = line + "\n";
  std::size_t written = 0;
  while (written < text.size()) {
    DWORD n = 0;
    if (!WriteFile(handle, text.data() + written, static_cast<DWORD>(text.size() - written), &n, nullptr) || n == 0)
      return false;
    written += n;
  }
  return true;
}

DWORD WINAPI WatchParent(LPVOID parent) {
  WaitForSingleObject(static_cast<HANDLE>(parent), INFINITE);
  TerminateProcess(GetCurrentProcess(), 1);
  return 0;
}

}  // namespace

struct CChildProcess::State {
  HANDLE process = nullptr;
  HANDLE channel = nullptr;   // our read end
  HANDLE requests = nullptr;  // our write end of the child's input, when it takes requests
  std::string pending;
  bool waited = false;
  End end;
};

CChildProcess::CChildProcess() : mpState(new State) {}

CChildProcess::~CChildProcess() {
  if (mpState->process != nullptr && !mpState->waited) {
    Kill();
    Wait();
  }
  if (mpState->channel != nullptr)
    CloseHandle(mpState->channel);
  if (mpState->requests != nullptr)
    CloseHandle(mpState->requests);
  if (mpState->process != nullptr)
    CloseHandle(mpState->process);
}

bool CChildProcess::Start(const std::vector<std::string>& args, const CString& given, bool requests) {
  const std::wstring program = given.IsEmpty() ? ExecutablePath() : std::wstring(given.GetString());
  if (program.empty())
    return false;
  SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
  HANDLE readEnd = nullptr;
  HANDLE writeEnd = nullptr;
  if (!CreatePipe(&readEnd, &writeEnd, &inherit, 0))
    return false;
  // Only the child's end is inherited.
  SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, 0);
  // What the child prints goes to our standard error, so nothing it says mixes with our output.
  HANDLE error = Inheritable(GetStdHandle(STD_ERROR_HANDLE));
  HANDLE input = INVALID_HANDLE_VALUE;
  HANDLE requestEnd = nullptr;
  if (requests) {
    HANDLE childInput = nullptr;
    if (CreatePipe(&childInput, &requestEnd, &inherit, 0)) {
      SetHandleInformation(requestEnd, HANDLE_FLAG_INHERIT, 0);
      input = childInput;
    }
  } else {
    input = CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit, OPEN_EXISTING, 0, nullptr);
  }

  std::wstring line;
  AppendQuoted(line, program);
  for (const std::string& arg : args) {
    line += L' ';
    AppendQuoted(line, std::wstring(CString::FromUtf8(arg).GetString()));
  }
  // A library that a child serving requests loads finds its dependencies as it would in this
  // process, where the libraries beside this program are loaded already: that folder is searched.
  std::wstring searchFirst;
  if (requests) {
    const std::wstring self = ExecutablePath();
    searchFirst = self.substr(0, self.find_last_of(L"\\/") == std::wstring::npos ? 0 : self.find_last_of(L"\\/"));
  }
  std::vector<wchar_t> environment = ChildEnvironment(writeEnd, searchFirst);
  STARTUPINFOW startup = {};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = input != INVALID_HANDLE_VALUE ? input : nullptr;
  startup.hStdOutput = error;
  startup.hStdError = error;
  PROCESS_INFORMATION created = {};
  // A child that serves requests (the library probe) works unseen: no console of its own.
  const DWORD flags = CREATE_UNICODE_ENVIRONMENT | (requests ? CREATE_NO_WINDOW : 0);
  const BOOL started = CreateProcessW(program.c_str(), &line[0], nullptr, nullptr, TRUE, flags,
                                      environment.data(), nullptr, &startup, &created);
  CloseHandle(writeEnd);
  if (error != nullptr)
    CloseHandle(error);
  if (input != INVALID_HANDLE_VALUE)
    CloseHandle(input);
  if (!started || (requests && requestEnd == nullptr)) {
    if (started) {
      TerminateProcess(created.hProcess, 1);
      CloseHandle(created.hProcess);
      CloseHandle(created.hThread);
    }
    CloseHandle(readEnd);
    if (requestEnd != nullptr)
      CloseHandle(requestEnd);
    return false;
  }
  CloseHandle(created.hThread);
  mpState->process = created.hProcess;
  mpState->channel = readEnd;
  mpState->requests = requestEnd;
  return true;
}

bool CChildProcess::WriteLine(const std::string& line) {
  return mpState->requests != nullptr && WriteLineTo(mpState->requests, line);
}

CChildProcess::Read CChildProcess::ReadLine(std::string& line, DWORD milliseconds) {
  using Clock = std::chrono::steady_clock;
  const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(milliseconds);
  for (;;) {
    if (Platform::Detail::TakeLine(mpState->pending, line))
      return LINE;
    if (mpState->channel == nullptr)
      return CLOSED;
    // An anonymous pipe cannot be waited on: look at it, and otherwise wait for the child a
    // little (its end closes the pipe too), until the deadline.
    DWORD available = 0;
    if (!PeekNamedPipe(mpState->channel, nullptr, 0, nullptr, &available, nullptr)) {
      CloseHandle(mpState->channel);
      mpState->channel = nullptr;
      // A last line without its break still counts.
      if (!mpState->pending.empty())
        mpState->pending += '\n';
      continue;
    }
    if (available > 0) {
      char buffer[4096];
      DWORD n = 0;
      if (ReadFile(mpState->channel, buffer, available < sizeof buffer ? available : sizeof buffer, &n, nullptr) &&
          n > 0)
        mpState->pending.append(buffer, n);
      continue;
    }
    // An ended child has said everything, even if a process started on its behalf still holds
    // the pipe (under Wine the desktop process keeps the handles of the program it was made for).
    if (WaitForSingleObject(mpState->process, 0) == WAIT_OBJECT_0) {
      CloseHandle(mpState->channel);
      mpState->channel = nullptr;
      if (!mpState->pending.empty())
        mpState->pending += '\n';
      continue;
    }
    const long long left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0)
      return TIMEOUT;
    WaitForSingleObject(mpState->process, left < 10 ? static_cast<DWORD>(left) : 10);
  }
}

void CChildProcess::Kill() {
  if (mpState->process != nullptr && !mpState->waited)
    TerminateProcess(mpState->process, 1);
}

CChildProcess::End CChildProcess::Wait() {
  if (mpState->process == nullptr || mpState->waited)
    return mpState->end;
  WaitForSingleObject(mpState->process, INFINITE);
  DWORD code = 0;
  GetExitCodeProcess(mpState->process, &code);
  mpState->waited = true;
  // An exception code has its top bit set (0xC0000005, 0x80000003, 0xE06D7363): the child
  // crashed. Programs end with small statuses.
  mpState->end.signaled = (code & 0x80000000u) != 0;
  mpState->end.code = static_cast<int>(code);
  return mpState->end;
}

bool CChildProcess::HasParent() {
  if (gChannel != INVALID_HANDLE_VALUE)
    return true;
  const std::wstring channel = Variable(kChannelVariable);
  const std::wstring parent = Variable(kParentVariable);
  // Programs this one starts are no probes.
  SetEnvironmentVariableW(kChannelVariable, nullptr);
  SetEnvironmentVariableW(kParentVariable, nullptr);
  if (channel.empty() || parent.empty())
    return false;
  HANDLE handle = reinterpret_cast<HANDLE>(static_cast<std::uintptr_t>(wcstoull(channel.c_str(), nullptr, 10)));
  if (GetFileType(handle) != FILE_TYPE_PIPE)
    return false;
  gChannel = handle;
  gParentId = static_cast<DWORD>(wcstoul(parent.c_str(), nullptr, 10));
  return true;
}

void CChildProcess::EndWithParent() {
  HANDLE parent = OpenProcess(SYNCHRONIZE, FALSE, gParentId);
  if (parent == nullptr)
    ExitProcess(1);  // the parent is gone already
  HANDLE watcher = CreateThread(nullptr, 0, WatchParent, parent, 0, nullptr);
  if (watcher != nullptr)
    CloseHandle(watcher);
}

bool CChildProcess::WriteToParent(const std::string& line) {
  return gChannel != INVALID_HANDLE_VALUE && WriteLineTo(gChannel, line);
}

bool CChildProcess::ReadFromParent(std::string& line) {
  // The child's one reader of its input.
  static std::string pending;
  HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
  for (;;) {
    if (Platform::Detail::TakeLine(pending, line))
      return true;
    char buffer[4096];
    DWORD n = 0;
    if (input == nullptr || input == INVALID_HANDLE_VALUE || !ReadFile(input, buffer, sizeof buffer, &n, nullptr) ||
        n == 0)
      return false;
    pending.append(buffer, n);
  }
}

namespace Platform::Detail {

const char* OsCrashName(int code) {
  switch (static_cast<DWORD>(code)) {
    case EXCEPTION_ACCESS_VIOLATION: return "access violation";
    case EXCEPTION_STACK_OVERFLOW: return "stack overflow";
    case EXCEPTION_ILLEGAL_INSTRUCTION: return "illegal instruction";
    case EXCEPTION_PRIV_INSTRUCTION: return "privileged instruction";
    case EXCEPTION_INT_DIVIDE_BY_ZERO: return "integer division by zero";
    case EXCEPTION_FLT_DIVIDE_BY_ZERO: return "floating-point division by zero";
    case EXCEPTION_BREAKPOINT: return "breakpoint";
    case EXCEPTION_IN_PAGE_ERROR: return "in-page error";
    case EXCEPTION_DATATYPE_MISALIGNMENT: return "misaligned data";
    case EXCEPTION_ARRAY_BOUNDS_EXCEEDED: return "array bounds exceeded";
    case EXCEPTION_NONCONTINUABLE_EXCEPTION: return "non-continuable exception";
    case 0xC0000409u: return "stack buffer overrun or fast fail";
    case 0xC0000374u: return "heap corruption";
    case 0xE06D7363u: return "C++ exception";
    default: return nullptr;
  }
}

bool OsCrashCodeIsHex() { return true; }

}  // namespace Platform::Detail

const char* CrashCodeMember() { return "exception"; }
long long CrashCodeValue(int code) { return static_cast<long long>(static_cast<DWORD>(code)); }
