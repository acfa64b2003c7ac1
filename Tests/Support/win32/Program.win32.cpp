// The Windows form of Program.h: CreateProcessW with a command line quoted for the C run-time,
// pipes read as they fill, a console's Ctrl-C for an interrupt and TerminateProcess at the limit.

#include "System.h"

#include <windows.h>

#include <chrono>
#include <thread>

namespace TestSupport {

namespace {

std::wstring Wide(const std::string& text) { return std::filesystem::u8path(text).wstring(); }

std::string Utf8(const std::wstring& text) { return std::filesystem::path(text).u8string(); }

// One argument as the C run-time's command-line parser reads it back.
std::wstring Quoted(const std::wstring& argument) {
  // An empty argument goes on to be quoted, since without quotes it would vanish from the command
  // line.
  if (!argument.empty() && argument.find_first_of(L" \t\"") == std::wstring::npos)
    return argument;
  std::wstring quoted = L"\"";
  std::size_t backslashes = 0;
  for (wchar_t c : argument) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    // Backslashes are plain characters unless a quote follows them. Before a quote each is doubled
    // and one more escapes the quote: one backslash and a quote give 2 * 1 + 1 = 3 backslashes and
    // the quote. Before another character the count stays as it was.
    quoted.append(c == L'"' ? 2 * backslashes + 1 : backslashes, L'\\');
    backslashes = 0;
    quoted += c;
  }
  // The closing quote follows these, so they are doubled too; a single one at the end would escape
  // that quote and run into the next argument.
  quoted.append(2 * backslashes, L'\\');
  return quoted + L"\"";
}

// What CreateProcessW needs of a program: its path, its command line and its environment block.
struct Start {
  explicit Start(const Program& program)
      : path(std::filesystem::absolute(std::filesystem::u8path(program.path)).make_preferred().wstring()),
        line(Quoted(path)), folder(Wide(program.folder)) {
    for (const std::string& argument : program.arguments)
      line += L" " + Quoted(Wide(argument));
    // Every entry ends with a null, and one more null after the loop ends the block.
    for (const std::string& entry : System::ChildEnvironment(program))
      environment += Wide(entry) + L'\0';
    environment += L'\0';
  }

  // CreateProcessW may write into the command line, so line must be a buffer of our own that can
  // be changed. With an empty folder the child starts in this process's current one.
  BOOL Create(BOOL inherit, STARTUPINFOW& startup, PROCESS_INFORMATION& process) {
    return CreateProcessW(path.c_str(), line.data(), nullptr, nullptr, inherit, CREATE_UNICODE_ENVIRONMENT,
                          environment.data(), folder.empty() ? nullptr : folder.c_str(), &startup, &process);
  }

  // Must stay declared before line: members are initialized in the order of declaration, and line
  // is built from path.
  std::wstring path;
  std::wstring line;
  std::wstring folder;
  std::wstring environment;
};

// Call only after the process has ended. A code with the top bit set becomes a negative signal, as
// 0xC0000005 gives -1073741819; a code such as 3 goes to exitCode.
void Ended(HANDLE process, ProgramResult& result) {
  DWORD code = 0;
  GetExitCodeProcess(process, &code);
  if ((code & 0x80000000u) != 0)  // an exception code
    result.signal = static_cast<int>(code);
  else
    result.exitCode = static_cast<int>(code);
}

}  // namespace

std::vector<std::string> System::Environment() {
  std::vector<std::string> entries;
  if (wchar_t* block = GetEnvironmentStringsW()) {
    // The block is a run of null-ended strings closed by an empty one; the + 1 steps over each
    // null.
    for (const wchar_t* entry = block; *entry != L'\0'; entry += wcslen(entry) + 1)
      entries.push_back(Utf8(entry));
    FreeEnvironmentStringsW(block);
  }
  return entries;
}

bool System::EnvironmentIgnoresCase() { return true; }

bool System::LibrariesAreFoundOnPath() { return true; }

char System::PathListSeparator() { return ';'; }

ProgramResult RunProgram(const Program& program) {
  ProgramResult result;
  Start start(program);
  // TRUE makes both ends of each pipe inheritable, so the ends this process keeps have the flag
  // taken off again below.
  SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
  HANDLE out[2], err[2];
  if (!CreatePipe(&out[0], &out[1], &inherit, 0))
    return result;
  if (!CreatePipe(&err[0], &err[1], &inherit, 0)) {
    CloseHandle(out[0]);
    CloseHandle(out[1]);
    return result;
  }
  SetHandleInformation(out[0], HANDLE_FLAG_INHERIT, 0);
  SetHandleInformation(err[0], HANDLE_FLAG_INHERIT, 0);
  HANDLE in = INVALID_HANDLE_VALUE, feed = nullptr;
  // An input file wins over input text, and with neither the child reads NUL, which ends at once.
  // The child must not inherit feed: holding a write end of its own input, it would never see the
  // end of it.
  if (program.inputFile.empty() && !program.input.empty() && CreatePipe(&in, &feed, &inherit, 0))
    SetHandleInformation(feed, HANDLE_FLAG_INHERIT, 0);
  else
    in = CreateFileW(program.inputFile.empty() ? L"NUL" : Wide(program.inputFile).c_str(), GENERIC_READ,
                     FILE_SHARE_READ, &inherit, OPEN_EXISTING, 0, nullptr);
  STARTUPINFOW startup = {};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = in;
  startup.hStdOutput = out[1];
  startup.hStdError = err[1];
  PROCESS_INFORMATION child = {};
  const BOOL started = start.Create(TRUE, startup, child);
  // Only the child's side may hold the write ends from here on. With these copies open the pipes
  // would never report that they are finished.
  CloseHandle(out[1]);
  CloseHandle(err[1]);
  if (in != INVALID_HANDLE_VALUE)
    CloseHandle(in);
  if (!started) {
    CloseHandle(out[0]);
    CloseHandle(err[0]);
    if (feed != nullptr)
      CloseHandle(feed);
    result.errors = "could not start " + program.path;
    return result;
  }
  result.started = true;
  CloseHandle(child.hThread);
  // The pipe takes the input as the child reads it, so a thread of its own writes it.
  std::thread writer;
  if (feed != nullptr)
    writer = std::thread([feed, &program] {
      DWORD n = 0;
      // WriteFile may take less than it was given, so n moves the start forward. It fails once
      // nobody reads the pipe any more, as when the child has ended; closing feed then tells a
      // living child that its input is over.
      for (std::size_t written = 0; written < program.input.size(); written += n)
        if (!WriteFile(feed, program.input.data() + written, static_cast<DWORD>(program.input.size() - written), &n,
                       nullptr))
          break;
      CloseHandle(feed);
    });

  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(program.limitSeconds);
  std::string interruptAfter = program.interruptAfter;
  HANDLE pipes[2] = {out[0], err[0]};
  int open = 2;
  while (open > 0) {
    // A limit of 0 means none. Output gathered before the limit is kept in the result.
    if (program.limitSeconds > 0 && std::chrono::steady_clock::now() >= deadline) {
      result.timedOut = true;
      TerminateProcess(child.hProcess, 1);
      break;
    }
    bool read = false;
    for (int i = 0; i < 2; ++i) {
      if (pipes[i] == nullptr)
        continue;
      DWORD available = 0;
      // The peek fails when the last write end is closed and the data has been read; the null
      // marks this pipe as done.
      if (!PeekNamedPipe(pipes[i], nullptr, 0, nullptr, &available, nullptr)) {
        CloseHandle(pipes[i]);
        pipes[i] = nullptr;
        --open;
        continue;
      }
      if (available == 0)
        continue;
      char buffer[4096];
      DWORD n = 0;
      // Asking for no more than is available keeps ReadFile from blocking, so a silent pipe holds
      // up neither the other one nor the time limit.
      if (ReadFile(pipes[i], buffer, available < sizeof buffer ? available : sizeof buffer, &n, nullptr) && n > 0) {
        read = true;
        (i == 0 ? result.output : result.errors).append(buffer, n);
        // The whole output is searched, not just the new piece, because the text may arrive split
        // over two reads. Clearing it afterwards makes sure the interrupt is sent once.
        if (!interruptAfter.empty() && result.output.find(interruptAfter) != std::string::npos) {
          // Every process of the console gets it; this one lets it pass.
          SetConsoleCtrlHandler(nullptr, TRUE);
          result.interrupted = GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0) != 0;
          interruptAfter.clear();
        }
      }
    }
    // Once the child has ended and nothing is left to read, its output is complete, even when
    // a process started on its behalf holds the pipes (Wine's desktop process, made for the
    // first window of a session, keeps the standard handles of the program it was made for).
    if (!read && WaitForSingleObject(child.hProcess, 5) == WAIT_OBJECT_0) {
      // The child may have written between the last peek and its end, so the pipes are looked at
      // once more before the loop stops.
      bool left = false;
      for (HANDLE pipe : pipes) {
        DWORD available = 0;
        if (pipe != nullptr && PeekNamedPipe(pipe, nullptr, 0, nullptr, &available, nullptr) && available > 0)
          left = true;
      }
      if (!left)
        break;
    }
  }
  for (HANDLE pipe : pipes)
    if (pipe != nullptr)
      CloseHandle(pipe);
  // Closed pipes do not prove that the child has ended, and its exit code is final only after this
  // wait.
  WaitForSingleObject(child.hProcess, INFINITE);
  // The thread uses program by reference and must end before this function returns.
  if (writer.joinable())
    writer.join();
  if (result.interrupted)
    SetConsoleCtrlHandler(nullptr, FALSE);
  Ended(child.hProcess, result);
  CloseHandle(child.hProcess);
  return result;
}

struct RunningProgram::Child {
  PROCESS_INFORMATION process = {};
};

// Without pipes or inherited handles, the child's output is not collected. After a failed start
// the zeroed process makes Started() false, which the other methods test.
RunningProgram::RunningProgram(const Program& program) : mChild(std::make_unique<Child>()) {
  Start start(program);
  STARTUPINFOW startup = {};
  startup.cb = sizeof startup;
  if (!start.Create(FALSE, startup, mChild->process))
    mChild->process = {};
  else
    CloseHandle(mChild->process.hThread);
}

RunningProgram::~RunningProgram() {
  if (!Started())
    return;
  if (Running())
    TerminateProcess(mChild->process.hProcess, 99);
  // The wait has a limit so that the destructor cannot hang for good.
  WaitForSingleObject(mChild->process.hProcess, 30000);
  CloseHandle(mChild->process.hProcess);
}

bool RunningProgram::Started() const { return mChild->process.hProcess != nullptr; }

unsigned long RunningProgram::Id() const { return mChild->process.dwProcessId; }

bool RunningProgram::Running() const {
  return Started() && WaitForSingleObject(mChild->process.hProcess, 0) == WAIT_TIMEOUT;
}

// Zero seconds waits without limit; 3 waits 3000 ms. At the limit the process is ended with code
// 99, which the result carries beside timedOut. The handle stays open for the destructor to close.
ProgramResult RunningProgram::Wait(int seconds) {
  ProgramResult result;
  result.started = Started();
  if (!result.started)
    return result;
  if (WaitForSingleObject(mChild->process.hProcess, seconds == 0 ? INFINITE : 1000u * seconds) != WAIT_OBJECT_0) {
    result.timedOut = true;
    TerminateProcess(mChild->process.hProcess, 99);
    WaitForSingleObject(mChild->process.hProcess, INFINITE);
  }
  Ended(mChild->process.hProcess, result);
  return result;
}

}  // namespace TestSupport
