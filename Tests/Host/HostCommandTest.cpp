// pluginhost as a user runs it, as a separate process with a time limit: its commands on the
// samples' application folder, and on application folders laid out for each case.

#include "TestSupport/Files.h"
#include "TestSupport/Process.h"
#include "TestSupport/SystemFacts.h"
#include "TestSupport/TempFolder.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <algorithm>
#include <map>
#include <regex>
#include <sstream>
#include <memory>
#include <string>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace fs = std::filesystem;

namespace {

// Exactly one of status and signal is filled in after the child has been waited for; the other
// keeps its default. An exit with 3 gives status 3 and signal 0, while a segmentation fault on
// Linux gives status -1 and signal 11. A Result made before any child ran, as when no pipe could
// be made, has status -1 as well, so a test that expects a real exit status fails on it.
struct Result {
  // Look at this before status and signal: after a timeout they describe the kill and not the
  // program, namely signal 9 from SIGKILL, or status 1 from TerminateProcess on Windows.
  bool timedOut = false;
  bool interrupted = false;  // SIGINT was sent (on Windows: Ctrl-C)
  int status = -1;  // exit status; -1 when ended by a signal
  int signal = 0;   // on Windows: the exception code of a crash
  std::string out;
  std::string err;
};

#ifdef _WIN32
// Runs program with args, standard input from the file input (NUL when empty) and the locale
// pinned to English, and kills it after the limit. The build's bin/ comes first on its PATH, so
// a copy of pluginhost in another folder finds the framework's DLLs. Once its standard output
// holds interruptAfter (when not empty), it gets Ctrl-C through the console it shares with us.
std::wstring Wide(const std::string& text) {
  // The first call has no buffer and gives the number of UTF-16 units needed. Because the length
  // is passed explicitly, no terminator is counted and the string comes out exactly n long: the
  // two UTF-8 bytes of an accented e become one unit. For empty text both calls return 0 and the
  // result is an empty string.
  const int n = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), &wide[0], n);
  return wide;
}

// Copies this process's environment without the locale variables and PATH, then adds its own
// values for PATH and LANG at the end. RunProcess passes the result to CreateProcessW, so the
// test's own environment stays as it is.
std::vector<wchar_t> ChildEnvironment() {
  std::vector<std::wstring> entries;
  std::wstring path;
  if (LPWCH strings = GetEnvironmentStringsW()) {
    // The block is a run of null-terminated strings closed by an empty one, so the step is the
    // length plus one for the terminator, and an entry that starts with a null is the end.
    for (const wchar_t* entry = strings; *entry != L'\0'; entry += wcslen(entry) + 1) {
      std::wstring text(entry);
      // Windows keeps entries such as "=C:=C:\dir" for the current folder of a drive. Their name
      // is empty here, since the first equals sign is at 0; it matches none of the tests below and
      // the entry is passed on unchanged.
      std::wstring name = text.substr(0, text.find(L'='));
      // Variable names ignore case on Windows, where the search path is usually spelled "Path".
      // Without the upper case it would slip past the comparison and stand in the block a second
      // time beside the PATH added below.
      for (wchar_t& c : name)
        c = static_cast<wchar_t>(towupper(c));
      if (name == L"LANG" || name == L"LANGUAGE" || name == L"LC_ALL" || name == L"LC_MESSAGES")
        continue;
      // Held back instead of copied, so that the block gets a single PATH with the build's folder
      // in front.
      if (name == L"PATH") {
        path = text.substr(text.find(L'=') + 1);
        continue;
      }
      entries.push_back(text);
    }
    FreeEnvironmentStringsW(strings);
  }
  // Taken from PLUGINHOST, not from the program being run, because a copy in a temporary folder
  // has no DLLs beside it. With an inherited path of "X" the entry is "PATH=bin;X"; with none the
  // semicolon is left out too, which keeps an empty element out of the list.
  const std::wstring bin = fs::absolute(fs::path(PLUGINHOST)).parent_path().make_preferred().wstring();
  entries.push_back(L"PATH=" + bin + (path.empty() ? L"" : L";" + path));
  entries.push_back(L"LANG=C.UTF-8");
  // CreateProcessW wants one buffer: each entry with its null, then one more null as the end.
  // "A=1" and "B=2" become A=1, null, B=2, null, null. Without the last one the system would read
  // on past the buffer.
  std::vector<wchar_t> block;
  for (const std::wstring& entry : entries) {
    block.insert(block.end(), entry.begin(), entry.end());
    block.push_back(L'\0');
  }
  block.push_back(L'\0');
  return block;
}

// Runs in three stages: start the child on two pipes, collect both outputs in a polling loop until
// they end or the limit passes, then wait for the process and sort its exit code into status or
// signal. The loop peeks instead of reading straight away, because a read of an anonymous pipe
// blocks and would hold up the other pipe and the deadline. interruptAfter is taken by value since
// it is cleared once used.
Result RunProcess(const std::string& program, const std::vector<std::string>& args, int limitSeconds = 60,
                  const std::string& input = std::string(), std::string interruptAfter = std::string()) {
  // The TRUE makes handles created with these attributes inheritable. The child can use the pipes
  // and its input file as standard handles only if it inherits them.
  SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
  HANDLE out[2], err[2];
  if (!CreatePipe(&out[0], &out[1], &inherit, 0) || !CreatePipe(&err[0], &err[1], &inherit, 0))
    return {};
  // The reading ends belong to this process alone, so they are taken out of the inheritance again;
  // the child gets just the writing ends and its input.
  SetHandleInformation(out[0], HANDLE_FLAG_INHERIT, 0);
  SetHandleInformation(err[0], HANDLE_FLAG_INHERIT, 0);
  // NUL gives end of file at once, so a child that reads its input does not take keys from the
  // console of the test run. When the file cannot be opened the invalid handle is passed on as it
  // is, which is why the close further down is guarded.
  HANDLE in = CreateFileW(input.empty() ? L"NUL" : Wide(input).c_str(), GENERIC_READ, FILE_SHARE_READ, &inherit,
                          OPEN_EXISTING, 0, nullptr);
  const std::wstring application = fs::absolute(fs::path(program)).make_preferred().wstring();
  std::vector<std::wstring> wideArgs;
  for (const std::string& arg : args)
    wideArgs.push_back(Wide(arg));
  // Must be a modifiable string: CreateProcessW is allowed to write into the command line it is
  // given, hence the &line[0] in the call.
  std::wstring line = TestSupport::CommandLine(application, wideArgs);
  std::vector<wchar_t> environment = ChildEnvironment();
  STARTUPINFOW startup = {};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = in;
  startup.hStdOutput = out[1];
  startup.hStdError = err[1];
  PROCESS_INFORMATION child = {};
  // The TRUE passes on the inheritable handles, without which the standard handles in startup mean
  // nothing to the child. CREATE_UNICODE_ENVIRONMENT says that the block holds wide characters;
  // without the flag it would be read as ANSI text.
  const BOOL started = CreateProcessW(application.c_str(), &line[0], nullptr, nullptr, TRUE,
                                      CREATE_UNICODE_ENVIRONMENT, environment.data(), nullptr, &startup, &child);
  // The child has its own copies now. While this process kept a writing end open, the pipes would
  // never count as broken, and the loop below could not see the end of the output that way.
  CloseHandle(out[1]);
  CloseHandle(err[1]);
  if (in != INVALID_HANDLE_VALUE)
    CloseHandle(in);
  Result result;
  // Nothing was started, so there is no process to wait for. The reason goes into err with status
  // -1, and Ended prints it in its failure message.
  if (!started) {
    CloseHandle(out[0]);
    CloseHandle(err[0]);
    result.err = "could not start " + program;
    return result;
  }
  CloseHandle(child.hThread);
  // The steady clock is used because a change of the system time must neither shorten nor stretch
  // the limit.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(limitSeconds);
  // A null entry marks a pipe that has ended and been closed, and open counts the ones left. The
  // two must change together, or the loop ends too early or not by itself.
  HANDLE pipes[2] = {out[0], err[0]};
  int open = 2;
  while (open > 0) {
    // Tested on each pass and not just when the pipes are quiet, so a child that prints without
    // end is stopped in time as well.
    if (std::chrono::steady_clock::now() >= deadline) {
      result.timedOut = true;
      TerminateProcess(child.hProcess, 1);
      break;
    }
    bool read = false;
    for (int i = 0; i < 2; ++i) {
      if (pipes[i] == nullptr)
        continue;
      DWORD available = 0;
      // Peeking fails once the last writer has closed and the buffered data has been read: that is
      // the normal end of an output, not an error to report.
      if (!PeekNamedPipe(pipes[i], nullptr, 0, nullptr, &available, nullptr)) {
        CloseHandle(pipes[i]);
        pipes[i] = nullptr;
        --open;
        continue;
      }
      // Going on to ReadFile with nothing available would block until the child writes or ends.
      if (available == 0)
        continue;
      char buffer[4096];
      DWORD n = 0;
      // Asks for no more than was seen, so the read returns at once. With 10000 bytes waiting and
      // no more written, three passes take 4096, 4096 and 1808.
      if (ReadFile(pipes[i], buffer, available < sizeof buffer ? available : sizeof buffer, &n, nullptr) && n > 0) {
        read = true;
        (i == 0 ? result.out : result.err).append(buffer, n);
        // Searches the whole output so far and not just the new piece, since the awaited text may
        // be split over two reads.
        if (!interruptAfter.empty() && result.out.find(interruptAfter) != std::string::npos) {
          // Every process of the console gets it; this one lets it pass.
          SetConsoleCtrlHandler(nullptr, TRUE);
          // Group 0 means the processes that share this console, this one included, so the line
          // above has to come first. The flag records whether the event could be sent, and it also
          // decides whether the handling is switched back at the end.
          result.interrupted = GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0) != 0;
          // Empty means done: the event is sent once, even though the awaited text stays in the
          // output.
          interruptAfter.clear();
        }
      }
    }
    // Once the child has ended and nothing is left to read, its output is complete, even when
    // a process started on its behalf holds the pipes (Wine's desktop process, made for the
    // first window of a session, keeps the standard handles of the program it was made for).
    if (!read && WaitForSingleObject(child.hProcess, 5) == WAIT_OBJECT_0) {
      // The child may have written between the peek above and its end, so the pipes are looked at
      // once more now that it is known to have ended. If bytes are left the loop goes on and reads
      // them; leaving here without this look could lose the last lines. The 5 ms wait in the
      // condition also keeps the loop from spinning.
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
  // Pipes are still open here after a timeout, or when the child had ended while another process
  // held the writing ends.
  for (HANDLE pipe : pipes)
    if (pipe != nullptr)
      CloseHandle(pipe);
  // The exit code is final only once the process has ended; before that GetExitCodeProcess gives
  // the code for a running process.
  WaitForSingleObject(child.hProcess, INFINITE);
  // Done after the child has ended, so that the event cannot strike this process late. It has to
  // be undone, because the setting that ignores Ctrl-C is inherited by child processes and the
  // next program started would be deaf to it.
  if (result.interrupted)
    SetConsoleCtrlHandler(nullptr, FALSE);
  DWORD code = 0;
  GetExitCodeProcess(child.hProcess, &code);
  CloseHandle(child.hProcess);
  // Exception codes have the top bit set: 0xC0000005 goes to signal, as the negative int
  // -1073741819, while an exit with 3 goes to status. A test that compares the signal must cast
  // its constant to int in the same way.
  if ((code & 0x80000000u) != 0)  // an exception code
    result.signal = static_cast<int>(code);
  else
    result.status = static_cast<int>(code);
  return result;
}

#else
// Runs program with args, standard input from the file input (/dev/null when empty) and the
// locale pinned to English, and kills it after the limit. Once its standard output holds
// interruptAfter (when not empty), it gets SIGINT, as from Ctrl-C.
Result RunProcess(const std::string& program, const std::vector<std::string>& args, int limitSeconds = 60,
                  const std::string& input = std::string(), std::string interruptAfter = std::string()) {
  // The counterpart of the Windows function with the same stages and the same Result. Here poll
  // can wait on both pipes with a time limit, so no peeking is needed.
  int out[2], err[2];
  if (pipe(out) != 0 || pipe(err) != 0)
    return {};
  const pid_t child = fork();
  // From here to _exit the code runs in the child, a copy of the test process. It prepares its
  // standard streams and locale and then replaces itself with the program.
  if (child == 0) {
    dup2(out[1], STDOUT_FILENO);
    dup2(err[1], STDERR_FILENO);
    // The null device gives end of file at once, so a child that reads its input does not compete
    // with the test run for the terminal.
    const int in = open(input.empty() ? "/dev/null" : input.c_str(), O_RDONLY);
    dup2(in, STDIN_FILENO);
    close(out[0]);
    close(err[0]);
    // LC_ALL and LC_MESSAGES take precedence over LANG, and LANGUAGE over them for translated
    // messages. All three must go, or the caller's language could change the texts that the tests
    // compare.
    setenv("LANG", "C.UTF-8", 1);
    unsetenv("LANGUAGE");
    unsetenv("LC_ALL");
    unsetenv("LC_MESSAGES");
    // The pointers borrow the storage of program and args, which lives until execv replaces the
    // process. The const_cast only satisfies the signature: execv does not modify the strings. The
    // null at the end tells it where the list stops.
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& arg : args)
      argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    execv(program.c_str(), argv.data());
    // Reached only when execv failed. _exit rather than exit, because this is still a copy of the
    // test process: its exit handlers and buffered output must not run or be written a second
    // time. 127 is the status shells use for a command that was not found.
    _exit(127);
  }
  // With a writing end still open here, the reads below would never see the end of the output
  // after the child has gone.
  close(out[1]);
  close(err[1]);
  Result result;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(limitSeconds);
  pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
  int open = 2;
  while (open > 0) {
    // What is left of the limit becomes poll's timeout: after 12.5 of 60 seconds it is 47500 ms.
    // The conversion drops fractions, so less than one millisecond counts as time up.
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      result.timedOut = true;
      // SIGKILL cannot be caught, so the waitpid below returns even for a child that ignores
      // gentler signals. The signal it reports is then this one.
      kill(child, SIGKILL);
      break;
    }
    if (poll(fds, 2, static_cast<int>(left.count())) < 0 && errno != EINTR)
      break;
    for (int i = 0; i < 2; ++i) {
      // A closed pipe has the descriptor -1, which poll skips. The test is for a nonzero revents
      // and not for POLLIN, because the end of a pipe may be reported as POLLHUP alone, and the
      // read has to happen then too to find the end.
      if (fds[i].fd < 0 || fds[i].revents == 0)
        continue;
      char buffer[4096];
      const ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
      if (n > 0) {
        (i == 0 ? result.out : result.err).append(buffer, static_cast<std::size_t>(n));
        // As on Windows the whole output is searched, since the text may arrive in two pieces.
        // Here the signal goes to the child alone, so this process needs no protection from it.
        if (!interruptAfter.empty() && result.out.find(interruptAfter) != std::string::npos) {
          kill(child, SIGINT);
          result.interrupted = true;
          interruptAfter.clear();
        }
      } else {
        // End of output or a read error: either way the pipe is finished. Setting -1 takes it out
        // of the next poll and of the closing loop at the end.
        close(fds[i].fd);
        fds[i].fd = -1;
        --open;
      }
    }
  }
  for (const pollfd& fd : fds)
    if (fd.fd >= 0)
      close(fd.fd);
  int status = 0;
  // Collects the exit status and removes the zombie. The pipes are read to their end before this,
  // because a child that fills a pipe nobody reads would block and not exit.
  waitpid(child, &status, 0);
  if (WIFEXITED(status))
    result.status = WEXITSTATUS(status);
  else if (WIFSIGNALED(status))
    result.signal = WTERMSIG(status);
  return result;
}

#endif

// Runs the built pluginhost in place, so it works on the samples' plugins.xml beside it. Tests
// with a configuration of their own run the copy in an AppFolder through RunProcess instead.
Result Host(const std::vector<std::string>& args, int limitSeconds = 60) { return RunProcess(PLUGINHOST, args, limitSeconds); }

::testing::AssertionResult Contains(const std::string& text, const std::string& part) {
  // An empty part is found in any text. Tables of cases rely on this when they have no particular
  // text to ask for.
  if (text.find(part) != std::string::npos)
    return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "\"" << part << "\" is not in:\n" << text;
}

// Ended by itself, in time, with this status.
::testing::AssertionResult Ended(const Result& result, int status) {
  // The order matters: a child killed at the limit also has a signal or a status, and would
  // otherwise be reported as crashed or as ended with the wrong status. Both outputs go into the
  // message, since they usually hold the reason.
  if (result.timedOut)
    return ::testing::AssertionFailure() << "timed out\n" << result.out << result.err;
  if (result.signal != 0)
    return ::testing::AssertionFailure() << "killed by signal " << result.signal << "\n" << result.out << result.err;
  if (result.status != status)
    return ::testing::AssertionFailure() << "status " << result.status << ", not " << status << "\n"
                                         << result.out << result.err;
  return ::testing::AssertionSuccess();
}

// ---- a small JSON reader for --json output ----

struct Json {
  // One struct stands for every kind of value, and kind says which of the members below was
  // filled. The others keep their defaults.
  enum Kind { Null, Bool, Number, String, Array, Object } kind = Null;
  bool flag = false;
  double number = 0;
  std::string text;
  std::vector<Json> items;
  std::map<std::string, Json> members;

  const Json& operator[](const std::string& key) const {
    // A key that is not there gives this null value instead of an exception, so lookups can be
    // chained: p["icon"]["width"] works even without an icon. It also means that an absent member
    // reads as false, 0 or empty text, so a test for one of these does not show that the member
    // exists. Being static, it stays valid after the return.
    static const Json missing;
    auto found = members.find(key);
    return found != members.end() ? found->second : missing;
  }
  // Keeps the order of the array, so comparing with an expected vector checks the order too. An
  // item that is not a string contributes an empty text.
  std::vector<std::string> Texts() const {
    std::vector<std::string> texts;
    for (const Json& item : items)
      texts.push_back(item.text);
    return texts;
  }
};

// A recursive descent over the text with one shared position i: each function starts at i and
// leaves it just behind what it accepted. A false means the text is not valid and is passed up at
// once, with i and the value left as far as they had come.
class JsonParser {
public:
  // Only a reference is kept, so the text must outlive the parser. ParseJson meets this by using
  // the parser within one expression.
  explicit JsonParser(const std::string& text) : s(text) {}
  bool Parse(Json& value) {
    if (!Value(value))
      return false;
    // Output after the value makes the parse fail. For "{} x" the value and the space end at 3
    // while the text has 4 characters, so the result is false; a stray message mixed into --json
    // output is caught in this way.
    Space();
    return i == s.size();
  }

private:
  void Space() {
    while (i < s.size() && (s[i] == ' ' || s[i] == '\n' || s[i] == '\r' || s[i] == '\t'))
      ++i;
  }
  bool Literal(const char* word) {
    const std::string w(word);
    // compare clips at the end of the text, so a cut-off word such as "tru" just does not match.
    // On a mismatch i stays where it was and the caller can try the next word.
    if (s.compare(i, w.size(), w) != 0)
      return false;
    i += w.size();
    return true;
  }
  bool Str(std::string& out) {
    // When i is at the very end this reads the terminating null, which a constant string allows,
    // and fails as any other wrong character would. The bracket and comma tests in Value count on
    // the same.
    if (s[i] != '"')
      return false;
    for (++i; i < s.size(); ++i) {
      if (s[i] == '"') {
        ++i;
        return true;
      }
      // An escape outside n, t, r and u stands for the character after the backslash, which is
      // right for the quote, the backslash and the slash.
      if (s[i] == '\\') {
        if (++i >= s.size())
          return false;
        const char c = s[i];
        if (c == 'n') out += '\n';
        else if (c == 't') out += '\t';
        else if (c == 'r') out += '\r';
        else if (c == 'u') {
          if (i + 4 >= s.size())
            return false;
          out += static_cast<char>(std::stoi(s.substr(i + 1, 4), nullptr, 16));
          i += 4;
        } else out += c;
      } else {
        out += s[i];
      }
    }
    return false;
  }
  // Picks the kind by the first character after white space and calls itself for nested values.
  // Numbers come last, because they have no single first character to be known by.
  bool Value(Json& v) {
    Space();
    if (i >= s.size())
      return false;
    const char c = s[i];
    if (c == '{') {
      v.kind = Json::Object;
      ++i;
      Space();
      // The empty object is handled before the loop, since the loop expects a key each time round.
      if (s[i] == '}') return ++i, true;
      for (;;) {
        Space();
        std::string key;
        if (!Str(key)) return false;
        Space();
        if (s[i++] != ':') return false;
        // The member is created by the lookup and parsed in place, so nested values need no
        // copying.
        if (!Value(v.members[key])) return false;
        Space();
        if (s[i] == ',') { ++i; continue; }
        return s[i++] == '}';
      }
    }
    if (c == '[') {
      v.kind = Json::Array;
      ++i;
      Space();
      if (s[i] == ']') return ++i, true;
      for (;;) {
        // The element is added first and then filled in place. The reference to it stays valid,
        // because the nested parse adds to the vectors inside the element and not to this one.
        v.items.emplace_back();
        if (!Value(v.items.back())) return false;
        Space();
        if (s[i] == ',') { ++i; continue; }
        return s[i++] == ']';
      }
    }
    if (c == '"') return v.kind = Json::String, Str(v.text);
    if (Literal("true")) return v.kind = Json::Bool, v.flag = true, true;
    if (Literal("false")) return v.kind = Json::Bool, v.flag = false, true;
    if (Literal("null")) return v.kind = Json::Null, true;
    // Whatever is left must be a number. stod reports in used how many characters it took: for
    // "48," that is 2, which leaves i on the comma. It throws when no number starts here, and the
    // catch turns this into an ordinary failed parse.
    std::size_t used = 0;
    try {
      v.number = std::stod(s.substr(i), &used);
    } catch (...) {
      return false;
    }
    v.kind = Json::Number;
    i += used;
    return true;
  }

  const std::string& s;
  std::size_t i = 0;
};

// Checks with EXPECT, since ASSERT can only be used in a function without a result. After bad
// output the test has failed, but it goes on with whatever was parsed, and the printed text shows
// the cause.
Json ParseJson(const std::string& text) {
  Json value;
  EXPECT_TRUE(JsonParser(text).Parse(value)) << "not JSON:\n" << text;
  return value;
}

// An application folder in a temporary directory: a copy of pluginhost, a plugins.xml and a
// plug-in folder.
class AppFolder {
public:
  // The program is copied because pluginhost looks for plugins.xml beside itself; running the
  // built one would bring in the samples' configuration. The plug-in folder starts empty and no
  // plugins.xml is written, which the case without a configuration uses. A failed copy throws and
  // so fails the test.
  AppFolder() {
    fs::copy_file(PLUGINHOST, Host());
    fs::create_directories(mRoot / "plugins");
  }
#ifdef _WIN32
  std::string Host() const { return (mRoot / "pluginhost.exe").string(); }
#else
  std::string Host() const { return (mRoot / "pluginhost").string(); }
#endif
  fs::path Plugins() const { return mRoot / "plugins"; }
  // The path counts from the application's folder, not from the plug-in folder: a descriptor is
  // written as "plugins/name.xml".
  void Write(const fs::path& relative, const std::string& text) const {
    TestSupport::WriteFileText(mRoot / relative, text);
  }
  // The name is free, so one library can be copied under the name that a case needs; the
  // descriptor has to use the same one. Copying to a name that already exists throws.
  void CopyLibrary(const std::string& from, const std::string& name) const {
    fs::copy_file(from, Plugins() / name);
  }

private:
  // Must stay above mRoot: members are initialised in the order of their declaration, and mRoot
  // takes its path from this one.
  TestSupport::TempFolder mFolder{"pluginhost"};
  fs::path mRoot = mFolder.Path();
};

}  // namespace

// Checks the whole description of the samples against a table, including the order in the array. A
// change to a sample's texts, flags or prerequisites in its configuration needs the matching
// change here.
TEST(HostCommand, ListJsonDescribesTheSamplesInTheirConfiguredOrder) {
  const Result result = Host({"list", "--json"});
  ASSERT_TRUE(Ended(result, 0));
  const Json list = ParseJson(result.out);
  const Json& plugins = list["plugins"];
  ASSERT_EQ(plugins.kind, Json::Array);

  struct Expected {
    const char* id;
    const char* name;
    bool forceLoad, stayLoaded, onlyFirstPage, exitApp, loaded;
    std::vector<std::string> required, recommended;
  };
  const Expected expected[] = {
      {"resident", "Resident", true, true, false, false, true, {}, {}},
      {"clock", "Clock", false, false, false, false, false, {}, {}},
      {"counter", "Counter", false, false, true, false, false, {}, {"clock"}},
      {"restart", "Restart request", false, false, false, false, false, {"farewell"}, {}},
      {"selfunload", "Self-unload", false, false, false, false, false, {"counter"}, {"resident"}},
      {"farewell", "Farewell", false, false, false, true, false, {}, {}},
  };
  // An ASSERT, because the loop below indexes the items by the table's size.
  ASSERT_EQ(plugins.items.size(), std::size(expected));
  for (std::size_t i = 0; i < std::size(expected); ++i) {
    const Expected& e = expected[i];
    const Json& p = plugins.items[i];
    // Adds the id to each failure message of this round, which would otherwise not say which
    // plug-in it is about.
    SCOPED_TRACE(e.id);
    EXPECT_EQ(p["id"].text, e.id);
    EXPECT_EQ(p["name"].text, e.name);
    EXPECT_FALSE(p["description"].text.empty());
    EXPECT_FALSE(p["caption"].text.empty());
    EXPECT_EQ(p["icon"]["width"].number, 48);
    EXPECT_EQ(p["icon"]["height"].number, 48);
    EXPECT_EQ(p["flags"]["forceLoad"].flag, e.forceLoad);
    EXPECT_EQ(p["flags"]["stayLoaded"].flag, e.stayLoaded);
    EXPECT_EQ(p["flags"]["captionOnlyOnFirstPage"].flag, e.onlyFirstPage);
    EXPECT_EQ(p["permissions"]["exitApplication"].flag, e.exitApp);
    // No sample may restart or shut down the computer. The test of a refused restart depends on
    // this.
    EXPECT_FALSE(p["permissions"]["restart"].flag);
    EXPECT_FALSE(p["permissions"]["shutdown"].flag);
    EXPECT_EQ(p["required"].Texts(), e.required);
    EXPECT_EQ(p["recommended"].Texts(), e.recommended);
    EXPECT_EQ(p["loaded"].flag, e.loaded);
    EXPECT_EQ(p["libraries"].items.size(), 1u);
  }
}

// Each sample is shown by a process of its own. The texts are the ones from before a start: a
// running clock would show a time in place of "--:--:--", and a running counter its progress.
TEST(HostCommand, ShowLoadsThePluginIntoTheViewWithoutStartingIt) {
  const struct {
    const char* id;
    const char* caption;
    const char* output;
  } samples[] = {{"resident", "Always there", "Loaded by the host."},
                 {"clock", "Clock", "--:--:--"},
                 {"counter", "Counting", "Ready to count."}};
  for (const auto& sample : samples) {
    SCOPED_TRACE(sample.id);
    const Result result = Host({"show", sample.id, "--json"});
    ASSERT_TRUE(Ended(result, 0));
    const Json show = ParseJson(result.out);
    EXPECT_EQ(show["id"].text, sample.id);
    EXPECT_EQ(show["view"]["loadResult"].number, 0);
    EXPECT_TRUE(show["view"]["window"].flag);
    EXPECT_EQ(show["view"]["caption"].text, sample.caption);
    EXPECT_EQ(show["view"]["output"].text, sample.output);
  }
}

TEST(HostCommand, CheckFindsEverySampleRegistered) {
  const Result result = Host({"check", "--json"});
  ASSERT_TRUE(Ended(result, 0));
  const Json check = ParseJson(result.out);
  EXPECT_TRUE(check["started"].flag);
  EXPECT_TRUE(check["folderEntered"].flag);
  // The number of samples. It is checked first, because the loop alone would pass on an empty
  // list.
  ASSERT_EQ(check["candidates"].items.size(), 6u);
  for (const Json& candidate : check["candidates"].items)
    EXPECT_EQ(candidate["outcome"].text, "registered") << candidate["file"].text;
}

// Lays out one descriptor for each outcome that check can give here and compares what it says of
// each. The configuration has to fit the cases: sleepy is switched off in plugins.xml but on in
// its descriptor, and lazy the other way round, so the two kinds of inactive can be told apart.
TEST(HostCommand, CheckExplainsEveryBrokenDescriptor) {
  AppFolder app;
  app.Write("plugins.xml",
            "<plugins forceloading=\"yes\"><folder path=\"plugins\"/>"
            "<plugin id=\"good\" active=\"yes\"/><plugin id=\"missing\" active=\"yes\"/>"
            "<plugin id=\"sleepy\" active=\"no\"/><plugin id=\"lazy\" active=\"yes\"/>"
            "<plugin id=\"huge\" active=\"yes\"/><plugin id=\"nameless\" active=\"yes\"/>"
            "<plugin id=\"nolib\" active=\"yes\"/></plugins>");
  app.CopyLibrary(SAMPLE_CLOCK_LIBRARY, "libClock.so");
  app.CopyLibrary(NONAME_LIBRARY, "libNameless.so");
  // One byte more than the 2000000 that a library may have, so this tests the limit itself. The
  // content does not matter, as the size alone is what the expected text complains of.
  std::ofstream(app.Plugins() / "libHuge.so", std::ios::binary) << std::string(2000001, '\0');
  struct Case {
    const char* file;
    const char* content;
    const char* outcome;
    const char* text;  // part of the framework's text, or empty
  };
  // The z in zduplicate.xml puts it after good.xml in the order of names. The two share an id, and
  // the one examined first is registered while the later one is the duplicate; swapping the names
  // would swap the outcomes.
  const Case cases[] = {
      {"good.xml", "<plugin id=\"good\" active=\"yes\"><dll name=\"libClock.so\"/></plugin>", "registered", ""},
      {"missing.xml", "<plugin id=\"missing\" active=\"yes\"><dll name=\"libNothere.so\"/></plugin>", "rejected",
       "libNothere.so named in the plug-in description cannot be found"},
      {"sleepy.xml", "<plugin id=\"sleepy\" active=\"yes\"><dll name=\"libClock.so\"/></plugin>",
       "inactive-configuration", ""},
      {"lazy.xml", "<plugin id=\"lazy\" active=\"no\"><dll name=\"libClock.so\"/></plugin>", "inactive-descriptor",
       ""},
      {"huge.xml", "<plugin id=\"huge\" active=\"yes\"><dll name=\"libHuge.so\"/></plugin>", "rejected",
       "libHuge.so is too large: a plug-in library may have at most 2000000 bytes"},
      {"nameless.xml", "<plugin id=\"nameless\" active=\"yes\"><dll name=\"libNameless.so\"/></plugin>", "rejected",
       "gives its plug-in no name (error 200)"},
      {"nolib.xml", "<plugin id=\"nolib\" active=\"yes\"/>", "no-library", ""},
      {"noid.xml", "<plugin active=\"yes\"><dll name=\"libClock.so\"/></plugin>", "no-id", ""},
      {"unparsable.xml", "<plugin id=\"broken\" active=", "unreadable", "not well-formed"},
      {"zduplicate.xml", "<plugin id=\"good\" active=\"yes\"><dll name=\"libClock.so\"/></plugin>", "duplicate-id",
       ""},
  };
  for (const Case& c : cases)
    app.Write(fs::path("plugins") / c.file, c.content);

  const Result result = RunProcess(app.Host(), {"check", "--json"});
  // Not every candidate is registered: the command says so by its status.
  ASSERT_TRUE(Ended(result, 1));
  const Json check = ParseJson(result.out);
  // Looks candidates up by file name, so this test does not depend on their order. The pointers go
  // into check, which therefore has to live as long as the map.
  std::map<std::string, const Json*> byFile;
  for (const Json& candidate : check["candidates"].items)
    byFile[candidate["file"].text] = &candidate;
  // Catches extra candidates as well as missing ones.
  ASSERT_EQ(byFile.size(), std::size(cases));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    // The lookup with [] adds a null for a name that is not there, so this has to come before the
    // pointer is used.
    ASSERT_NE(byFile[c.file], nullptr);
    const Json& candidate = *byFile[c.file];
    EXPECT_EQ(candidate["outcome"].text, c.outcome);
    EXPECT_TRUE(Contains(candidate["text"].text, c.text));
    EXPECT_FALSE(candidate["explanation"].text.empty());
  }

  // The text form says the same, one line per candidate.
  const Result text = RunProcess(app.Host(), {"check"});
  ASSERT_TRUE(Ended(text, 1));
  EXPECT_TRUE(Contains(text.out, "sleepy.xml (sleepy): skipped: plugins.xml does not mark the id \"sleepy\" active"));
  EXPECT_TRUE(Contains(text.out, "nameless.xml (nameless): rejected: A plug-in library gives its plug-in no name"));

  // Asked for by its id, a rejected plug-in is explained by its descriptor's fate.
  const Result show = RunProcess(app.Host(), {"show", "missing"});
  ASSERT_TRUE(Ended(show, 1));
  EXPECT_TRUE(Contains(show.err, "Its descriptor missing.xml was rejected: The library libNothere.so"));
}

// The folder comes from the argument while the configuration stays that of the samples. Both ids
// are active there, so counter is turned down by its own descriptor, and the status is 1 because
// of it.
TEST(HostCommand, CheckOfAFolderSearchesItInsteadOfTheConfiguredOne) {
  AppFolder other;
  other.CopyLibrary(SAMPLE_CLOCK_LIBRARY, "libClock.so");
  other.Write("plugins/clock.xml", "<plugin id=\"clock\" active=\"yes\"><dll name=\"libClock.so\"/></plugin>");
  other.Write("plugins/counter.xml", "<plugin id=\"counter\" active=\"no\"><dll name=\"libClock.so\"/></plugin>");
  // The samples' plugins.xml beside the built pluginhost decides what is active.
  const Result result = Host({"check", other.Plugins().string(), "--json"});
  ASSERT_TRUE(Ended(result, 1));
  const Json check = ParseJson(result.out);
  // Compared as paths and not as strings, so that the kind of separator makes no difference.
  EXPECT_EQ(fs::path(check["folder"].text), other.Plugins());
  ASSERT_EQ(check["candidates"].items.size(), 2u);
  EXPECT_EQ(check["candidates"].items[0]["file"].text, "clock.xml");
  EXPECT_EQ(check["candidates"].items[0]["outcome"].text, "registered");
  EXPECT_EQ(check["candidates"].items[1]["outcome"].text, "inactive-descriptor");
}

// No time limit is passed to run: the plug-in's own request has to end the host, or the test fails
// with a timeout.
TEST(HostCommand, RunOfThePluginAllowedToExitEndsTheHost) {
  const Result result = Host({"run", "farewell"});
  ASSERT_TRUE(Ended(result, 0));
  EXPECT_TRUE(Contains(result.out, "[application] The main window is asked to close"));
  EXPECT_TRUE(Contains(result.out, "The application has closed at the plug-in's request."));
}

// The plug-in asks for a restart, a shutdown and its unload as soon as it is started. Its unload
// is what ends the run, so the last check also shows that the host went on after both grants.
TEST(HostCommand, RunSaysWhatItWouldDoOnAGrantedRestartAndShutdown) {
  AppFolder app;
  app.Write("plugins.xml",
            "<plugins><folder path=\"plugins\"/>"
            "<plugin id=\"granted\" active=\"yes\" canreboot=\"yes\" canshutdown=\"yes\"/></plugins>");
  app.CopyLibrary(GRANTED_LIBRARY, "libGranted.so");
  app.Write("plugins/granted.xml", "<plugin id=\"granted\" active=\"yes\"><dll name=\"libGranted.so\"/></plugin>");
  const Result result = RunProcess(app.Host(), {"run", "granted"});
  ASSERT_TRUE(Ended(result, 0));
  EXPECT_TRUE(Contains(result.out, "granted restart request: an application would now restart the computer. "
                                   "pluginhost never does."));
  EXPECT_TRUE(Contains(result.out, "granted shutdown request: an application would now shut the computer down. "
                                   "pluginhost never does."));
  EXPECT_TRUE(Contains(result.out, "The plug-in has unloaded itself."));
}

// A refusal does not end the plug-in, so the run is limited to 2 seconds. The status is still 0,
// since running out of time is a normal end of run.
TEST(HostCommand, RunShowsTheRefusalOfAForbiddenRestart) {
  const Result result = Host({"run", "restart", "--seconds", "2"});
  ASSERT_TRUE(Ended(result, 0));
  EXPECT_TRUE(Contains(result.out, "Refused: The plug-in Restart request is not allowed to restart the computer now."));
}

// Covers the two ways to quit, a key and an interrupt, which must end with the same message and
// status 0. The built pluginhost is run; the scratch folder only holds the file with the key.
TEST(HostCommand, RunEndsWhenTheUserQuits) {
  // The reader of keys is running before "Started." is printed, so both ways reach it.
  AppFolder scratch;
  const std::string keys = (scratch.Plugins() / "q.txt").string();
  // The temporary stream is closed at the end of this statement, so the key is in the file before
  // the child opens it.
  std::ofstream(keys) << "q";
  const Result byKey = RunProcess(PLUGINHOST, {"run", "clock"}, 60, keys);
  ASSERT_TRUE(Ended(byKey, 0));
  EXPECT_TRUE(Contains(byKey.out, "Ended by the user."));

#ifdef _WIN32
  // Ctrl-C reaches a Windows program through the console it shares with the sender.
  if (GetConsoleWindow() == nullptr)
    GTEST_SKIP() << "no console to send Ctrl-C through (the tests run with pipes, as under Wine from ctest)";
#endif
  // The interrupt waits for "Started." because one sent earlier could arrive before the program
  // handles it, and would then kill it instead of ending it in order.
  const Result byInterrupt = RunProcess(PLUGINHOST, {"run", "clock"}, 60, std::string(), "Started.");
  // Without this an exit for another reason could pass: it shows that the awaited line came and
  // the interrupt went out.
  ASSERT_TRUE(byInterrupt.interrupted);
  ASSERT_TRUE(Ended(byInterrupt, 0));
  EXPECT_TRUE(Contains(byInterrupt.out, "Ended by the user."));
}

// The tour's whole output, line by line: what each sample says reaches the host, in the order
// it was said, whatever happens to its window next. Lines that depend on the clock are
// patterns; optional ones may be there or not (a minute that turns during the clock's step, a
// slow machine counting on before the stop arrives).
TEST(HostCommand, TourShowsEverySampleLineInOrder) {
  // Twice the usual limit, as the tour goes through its countdowns, clock ticks and counts in real
  // time.
  const Result result = Host({"tour"}, 120);
  ASSERT_TRUE(Ended(result, 0));
  struct Expected {
    const char* pattern;
    bool optional;
  };
  // A pattern has to match a whole line, so characters that mean something in a regular expression
  // are escaped, and an empty pattern stands for an empty line. The bar is 30 characters of # and
  // dots with its fill left open. The counts have fixed places: progress comes at 1 and then at
  // each tenth, and the failing run stops at 19.
  const Expected expected[] = {
      {R"()", false},
      {R"(1\. Start-up\. The host creates its main window and view, then calls PluginManager::Initialize:)", false},
      {R"(   it reads plugins\.xml beside the program, discovers the descriptors in the plug-in folder,)", false},
      {R"(   probes each plug-in's library for its texts and icon, and force-loads the plug-ins so marked\.)", false},
      {R"(   Registered resident, clock, counter, restart, selfunload, farewell\.)", false},
      {R"(   Force loading kept Resident \(resident\) loaded with its window; its output follows\.)", false},
      {R"(  \[resident\] caption: Always there)", false},
      {R"(  \[resident\] Loaded by the host\.)", false},
      {R"(  \[resident\] Force-loaded at start-up at \d\d:\d\d:\d\d; stays loaded\.)", false},
      {R"()", false},
      {R"(2\. The plug-ins in the configured order, as "pluginhost list" shows them:)", false},
      {R"(  resident: Resident   \[loaded\])", false},
      {R"(      Force-loaded at start-up; stays loaded with its window until another plug-in is loaded\.)", false},
      {R"(      caption: Always there   icon: 48x48)", false},
      {R"(      flags: forceload, stayloaded   permissions: none)", false},
      {R"(      requires: -   recommends: -)", false},
      {R"(  clock: Clock)", false},
      {R"(      Shows the time in its window once a second and the minute in its caption\.)", false},
      {R"(      caption: Clock   icon: 48x48)", false},
      {R"(      flags: -   permissions: none)", false},
      {R"(      requires: -   recommends: -)", false},
      {R"(  counter: Counter)", false},
      {R"(      Counts to 40 on a worker job and reports its progress; a stop aborts the count\.)", false},
      {R"(      caption: Counting   icon: 48x48)", false},
      {R"(      flags: caption-only-on-first-page   permissions: none)", false},
      {R"(      requires: -   recommends: clock)", false},
      {R"(  restart: Restart request)", false},
      {R"(      Asks for a system restart, which it is not allowed, and shows the refusal\.)", false},
      {R"(      caption: Restart\?   icon: 48x48)", false},
      {R"(      flags: -   permissions: none)", false},
      {R"(      requires: farewell   recommends: -)", false},
      {R"(  selfunload: Self-unload)", false},
      {R"(      Counts down and then asks the manager to unload it\.)", false},
      {R"(      caption: Leaving soon   icon: 48x48)", false},
      {R"(      flags: -   permissions: none)", false},
      {R"(      requires: counter   recommends: resident)", false},
      {R"(  farewell: Farewell)", false},
      {R"(      Counts down and asks the application to exit, which plugins\.xml allows it\.)", false},
      {R"(      caption: Goodbye   icon: 48x48)", false},
      {R"(      flags: -   permissions: exit-application)", false},
      {R"(      requires: -   recommends: -)", false},
      {R"()", false},
      {R"(3\. The clock\. Loading it unloads the resident plug-in first \(one plug-in at a time\)\. Started, it)", false},
      {R"(   shows the time every second, its caption, and gives the application its icon\.)", false},
      {R"(  \[clock\] caption: Clock)", false},
      {R"(  \[clock\] --:--:--)", false},
      {R"(  \[application\] The plug-in has started: the application should not close while it runs\.)", false},
      {R"(  \[clock\] \d\d:\d\d:\d\d)", false},
      {R"(  \[clock\] caption: Clock \d\d:\d\d)", false},
      {R"(  \[clock\] \d\d:\d\d:\d\d)", false},
      {R"(  \[clock\] caption: Clock \d\d:\d\d)", true},
      {R"(  \[clock\] \d\d:\d\d:\d\d)", false},
      {R"(  \[clock\] caption: Clock \d\d:\d\d)", true},
      {R"(  \[application\] The plug-in has stopped: the application may close again\.)", false},
      {R"(   Unloaded\.)", false},
      {R"()", false},
      {R"(4\. The counter runs a worker job \(CThreadJob\) that reports its progress to the view\. Stopping)", false},
      {R"(   the plug-in aborts the job; started with wParam 1 the job fails and the framework shows a)", false},
      {R"(   warning box; a complete count asks the manager to stop the plug-in\.)", false},
      {R"(  \[counter\] caption: Counting)", false},
      {R"(  \[counter\] Ready to count\.)", false},
      {R"(  \[application\] The plug-in has started: the application should not close while it runs\.)", false},
      {R"(  \[counter\] Counting\.)", false},
      {R"(  \[[#.]{30}\] 1/40)", false},
      {R"(  \[[#.]{30}\] 10/40)", false},
      {R"(  \[counter\] Counting: 10 of 40)", false},
      {R"(  \[[#.]{30}\] 20/40)", true},
      {R"(  \[counter\] Counting: 20 of 40)", true},
      {R"(  \[counter\] Aborted at \d+ of 40\.)", false},
      {R"(  \[application\] The plug-in has stopped: the application may close again\.)", false},
      {R"(  \[application\] The plug-in has started: the application should not close while it runs\.)", false},
      {R"(  \[counter\] Counting, and failing halfway\.)", false},
      {R"(  \[[#.]{30}\] 1/40)", false},
      {R"(  \[[#.]{30}\] 10/40)", false},
      {R"(  \[counter\] Counting: 10 of 40)", false},
      {R"(  \[counter\] Failed at 19 of 40\.)", false},
      {R"(  \[message box\] Counter: A background job ended with the error code -5\.)", false},
      {R"(  \[application\] The plug-in has started: the application should not close while it runs\.)", false},
      {R"(  \[counter\] Counting\.)", false},
      {R"(  \[[#.]{30}\] 1/40)", false},
      {R"(  \[[#.]{30}\] 10/40)", false},
      {R"(  \[counter\] Counting: 10 of 40)", false},
      {R"(  \[[#.]{30}\] 20/40)", false},
      {R"(  \[counter\] Counting: 20 of 40)", false},
      {R"(  \[[#.]{30}\] 30/40)", false},
      {R"(  \[counter\] Counting: 30 of 40)", false},
      {R"(  \[[#.]{30}\] 40/40)", false},
      {R"(  \[counter\] Counted to 40\.)", false},
      {R"(  \[application\] The plug-in has stopped: the application may close again\.)", false},
      {R"(   Unloaded\.)", false},
      {R"()", false},
      {R"(5\. The restart request: plugins\.xml does not allow this plug-in to restart the computer, so the)", false},
      {R"(   manager refuses and leaves its text, which the plug-in reads and shows\.)", false},
      {R"(  \[restart\] caption: Restart\?)", false},
      {R"(  \[restart\] Waiting for the start\.)", false},
      {R"(  \[application\] The plug-in has started: the application should not close while it runs\.)", false},
      {R"(  \[restart\] Asking the manager for a system restart\.\.\.)", false},
      {R"(  \[restart\] Refused: The plug-in Restart request is not allowed to restart the computer now\.)", false},
      {R"(  \[application\] The plug-in has stopped: the application may close again\.)", false},
      {R"(   Unloaded\.)", false},
      {R"()", false},
      {R"(6\. Self-unload: the plug-in counts down and asks the manager to unload it; the manager takes its)", false},
      {R"(   window down, ends its thread and frees its library\.)", false},
      {R"(  \[selfunload\] caption: Leaving soon)", false},
      {R"(  \[selfunload\] Waiting for the start\.)", false},
      {R"(  \[application\] The plug-in has started: the application should not close while it runs\.)", false},
      {R"(  \[selfunload\] Unloading myself in 3\.\.\.)", false},
      {R"(  \[selfunload\] Unloading myself in 2\.\.\.)", false},
      {R"(  \[selfunload\] Unloading myself in 1\.\.\.)", false},
      {R"(  \[selfunload\] Asked the manager to unload me\.)", false},
      {R"(  \[application\] The plug-in has stopped: the application may close again\.)", false},
      {R"(   The plug-in is gone\.)", false},
      {R"()", false},
      {R"(7\. Farewell: plugins\.xml allows this plug-in to end the application\. The manager stops it and)", false},
      {R"(   asks the main window to close, which ends the tour\.)", false},
      {R"(  \[farewell\] caption: Goodbye)", false},
      {R"(  \[farewell\] Waiting for the start\.)", false},
      {R"(  \[application\] The plug-in has started: the application should not close while it runs\.)", false},
      {R"(  \[farewell\] Asking the application to exit in 3\.\.\.)", false},
      {R"(  \[farewell\] Asking the application to exit in 2\.\.\.)", false},
      {R"(  \[farewell\] Asking the application to exit in 1\.\.\.)", false},
      {R"(  \[farewell\] Asked the application to exit\.)", false},
      {R"(  \[farewell\] Stopped\. Goodbye!)", false},
      {R"(  \[application\] The plug-in has stopped: the application may close again\.)", false},
      {R"(  \[application\] The main window is asked to close: pluginhost closes\.)", false},
      {R"()", false},
      {R"(That was the tour\. Try "pluginhost shell" to drive the plug-ins yourself\.)", false},
  };
  std::vector<std::string> lines;
  {
    std::istringstream in(result.out);
    std::string line;
    while (std::getline(in, line))
      lines.push_back(line);
  }
  // The icon request goes through the manager's thread, so its line has no fixed place among
  // the clock's: it is there once, during the clock's step.
  const auto step = [&lines](const char* start) {
    // rfind with position 0 can only match at the very start, so this finds the first line that
    // begins with the text.
    return std::find_if(lines.begin(), lines.end(), [start](const std::string& l) { return l.rfind(start, 0) == 0; });
  };
  const auto icon = std::find(lines.begin(), lines.end(), "  [application] The application's icon is now the plug-in's (16x16).");
  ASSERT_NE(icon, lines.end()) << result.out;
  EXPECT_TRUE(icon > step("3. The clock.") && icon < step("4. The counter")) << result.out;
  // Taken out so that the comparison below can go strictly in order. It comes after the test of
  // its place, because erasing invalidates the iterators from here on.
  lines.erase(icon);
  EXPECT_EQ(std::count_if(lines.begin(), lines.end(), [](const std::string& l) { return l.find("icon is now") != std::string::npos; }), 0);

  // Walks patterns and lines together. A match moves on in both; an optional pattern that does not
  // match is skipped and the same line is tried with the next one; a required one that does not
  // match fails. When the minute does not turn, the optional caption is tried against the next
  // time line, is skipped, and the time pattern takes that line.
  std::size_t at = 0;
  for (const Expected& e : expected) {
    if (at < lines.size() && std::regex_match(lines[at], std::regex(e.pattern))) {
      ++at;
      continue;
    }
    ASSERT_TRUE(e.optional) << "line " << at + 1 << " is \"" << (at < lines.size() ? lines[at] : "(none)")
                            << "\", not /" << e.pattern << "/ in:\n" << result.out;
  }
  // The loop ends with the patterns, so lines left over have to be caught here.
  EXPECT_EQ(at, lines.size()) << "more lines than expected in:\n" << result.out;
  EXPECT_TRUE(result.err.empty()) << result.err;
}

// The commands come from a file, and its end ends the shell with status 0. The order tells
// something too: after the failed "load nosuch" the unload still finds Counter, so a load of an
// unknown id leaves the loaded plug-in alone.
TEST(HostCommand, ShellFollowsTypedCommands) {
  // The commands whose answers do not wait for a plug-in; the shell ends with its input.
  AppFolder scratch;
  const std::string input = (scratch.Plugins() / "typed.txt").string();
  std::ofstream(input) << "load counter\nstatus\nmessages\nload nosuch\nunload\nstatus\nfrobnicate\n";
  const Result result = RunProcess(PLUGINHOST, {"shell"}, 60, input);
  ASSERT_TRUE(Ended(result, 0));
  for (const char* seen : {"pluginhost shell. Plug-ins: resident, clock, counter", "Loaded Counter (counter).",
                           "Loaded: Counter (counter), not running.", "(progress reports to the view)",
                           "Unloaded Counter (counter).", "Nothing is loaded.", "Unknown command \"frobnicate\""})
    EXPECT_TRUE(Contains(result.out, seen));
  // Failures of a command go to standard error, while the answers above are on standard output.
  EXPECT_TRUE(Contains(result.err, "there is no registered plug-in with the id \"nosuch\""));
}

// In the table below, status 1 stands for a command that was understood but could not be done, and
// status 2 for a command line that is itself wrong. A new case has to choose between them on that
// ground.
struct Failure {
  const char* name;
  std::vector<std::string> args;
  int status;
  const char* message;  // on standard error
};

// GoogleTest uses this to show the parameter; without it the bytes of the struct would be printed.
// It is found through the type's namespace, so the two must stay in the same one.
void PrintTo(const Failure& failure, std::ostream* out) { *out << failure.name; }

class HostFailure : public ::testing::TestWithParam<Failure> {};

TEST_P(HostFailure, IsExplainedWithAStatus) {
  const Failure& f = GetParam();
  const Result result = Host(f.args);
  ASSERT_TRUE(Ended(result, f.status));
  EXPECT_TRUE(Contains(result.err, f.message));
}

// The last argument makes the test names out of the name fields, so these have to be unique and
// made of letters and digits. "Clock" with a capital is in the table to show that ids are compared
// with their case.
INSTANTIATE_TEST_SUITE_P(
    HostCommand, HostFailure,
    ::testing::Values(
        Failure{"UnknownId", {"run", "nosuch"}, 1, "there is no registered plug-in with the id \"nosuch\""},
        Failure{"UnknownIdShown", {"show", "Clock"}, 1, "there is no registered plug-in with the id \"Clock\""},
        Failure{"MissingFolder", {"check", "/nonexistent/plugins"}, 1, "does not exist or is not a folder"},
        Failure{"UnknownCommand", {"frobnicate"}, 2, "there is no command \"frobnicate\""},
        Failure{"MissingId", {"run"}, 2, "needs a plug-in id"},
        Failure{"UnknownOption", {"list", "--fast"}, 2, "has no option --fast"},
        Failure{"BadSeconds", {"run", "clock", "--seconds", "-3"}, 2, "--seconds needs a whole number"},
        Failure{"GuiStartWithoutLoad", {"gui", "--start"}, 2, "--start needs --load ID"},
        Failure{"GuiAfterWithoutScreenshot", {"gui", "--after", "2"}, 2, "--after needs --screenshot"},
        Failure{"GuiBadAfter", {"gui", "--screenshot", "x.png", "--after", "soon"}, 2, "--after needs a whole number"},
        Failure{"GuiLoadWithoutId", {"gui", "--load", "--start"}, 2, "--load needs a plug-in id"},
        Failure{"GuiUnknownOption", {"gui", "--fast"}, 2, "has no option --fast"}),
    [](const ::testing::TestParamInfo<Failure>& info) { return std::string(info.param.name); });

#ifdef _WIN32
// The desktop host opens its frame first; an id it cannot load ends it with the reason.
TEST(HostCommand, GuiExplainsAnIdItCannotLoad) {
  // Needs no one to close the window: the failed load ends the program by itself, well inside the
  // limit.
  const Result result = Host({"gui", "--load", "nosuch", "--start"});
  ASSERT_TRUE(Ended(result, 1));
  EXPECT_TRUE(Contains(result.err, "there is no registered plug-in with the id \"nosuch\""));
}
#else
TEST(HostCommand, GuiSaysThatItNeedsTheWindowsBuild) {
  const Result result = Host({"gui", "--load", "clock", "--start"});
  ASSERT_TRUE(Ended(result, 1));
  EXPECT_TRUE(Contains(result.err, "gui needs the Windows build"));
}
#endif

class HostHelp : public ::testing::TestWithParam<const char*> {};

TEST_P(HostHelp, PrintsTheCommandsUsage) {
  const Result result = Host({GetParam(), "--help"});
  ASSERT_TRUE(Ended(result, 0));
  // A position of 0 means that the output starts with the usage line of this very command, not
  // just that it occurs somewhere.
  EXPECT_EQ(result.out.rfind(std::string("Usage: pluginhost ") + GetParam(), 0), 0u) << result.out;
}

INSTANTIATE_TEST_SUITE_P(HostCommand, HostHelp, ::testing::Values("list", "show", "run", "shell", "tour", "check", "gui"));

// Application folders whose configuration is wrong: every command that starts the framework
// explains why it cannot.
struct BrokenApp {
  const char* name;
  const char* configuration;  // null: no plugins.xml at all
  const char* message;
};

// Gives the case's name in messages in place of the raw bytes of the struct.
void PrintTo(const BrokenApp& app, std::ostream* out) { *out << app.name; }

class HostBrokenApp : public ::testing::TestWithParam<BrokenApp> {};

// Two commands are tried on each folder, so that the explanation is shown not to depend on the
// command. check is left out because it treats a missing plug-in folder differently: it searches
// the application's folder instead.
TEST_P(HostBrokenApp, ExplainsWhyTheFrameworkDoesNotStart) {
  const BrokenApp& b = GetParam();
  AppFolder app;
  // Without a configuration the file is not written at all, which is a different case from an
  // empty one.
  if (b.configuration != nullptr)
    app.Write("plugins.xml", b.configuration);
  for (const char* command : {"list", "tour"}) {
    SCOPED_TRACE(command);
    const Result result = RunProcess(app.Host(), {command});
    ASSERT_TRUE(Ended(result, 1));
    EXPECT_TRUE(Contains(result.err, "pluginhost: the framework did not start: "));
    EXPECT_TRUE(Contains(result.err, b.message));
  }
}

INSTANTIATE_TEST_SUITE_P(
    HostCommand, HostBrokenApp,
    ::testing::Values(
        BrokenApp{"NoConfiguration", nullptr, "The configuration file plugins.xml is not in the application's folder."},
        BrokenApp{"UnparsableConfiguration", "<plugins><folder path=", "not well-formed"},
        BrokenApp{"MissingPluginFolder", "<plugins><folder path=\"gone\"/><plugin id=\"a\" active=\"yes\"/></plugins>",
                  "the plug-in folder \"gone\" cannot be entered"},
        BrokenApp{"EmptyPluginFolder", "<plugins><folder path=\"plugins\"/></plugins>",
                  "holds no descriptor (*.xml)"}),
    [](const ::testing::TestParamInfo<BrokenApp>& info) { return std::string(info.param.name); });

// ---- libraries that take the process down while they are loaded ----

namespace {

// An application folder whose descriptors each name one library of the given file name.
struct Descriptor {
  const char* file;
  const char* id;
  const char* library;  // file name in the plug-in folder
};

// Writes a descriptor for each entry and a plugins.xml that marks its id as active; extra goes in
// behind them, still inside the root element. The texts are inserted as they are, so ids and names
// must not need escaping in XML. Libraries are not copied here: an entry may name one that is
// missing on purpose. An existing plugins.xml is replaced, and a test can in turn write its own
// afterwards.
void LayOut(const AppFolder& app, const std::vector<Descriptor>& descriptors, const std::string& extra = std::string()) {
  std::string configuration = "<plugins><folder path=\"plugins\"/>";
  for (const Descriptor& d : descriptors) {
    configuration += std::string("<plugin id=\"") + d.id + "\" active=\"yes\"/>";
    app.Write(fs::path("plugins") / d.file,
              std::string("<plugin id=\"") + d.id + "\" active=\"yes\"><dll name=\"" + d.library + "\"/></plugin>");
  }
  app.Write("plugins.xml", configuration + extra + "</plugins>");
}

// Lines of text in the order they were printed, each found after the one before.
::testing::AssertionResult InOrder(const std::string& text, const std::vector<std::string>& parts) {
  // The search for each part starts behind the end of the one before, so a part that is listed
  // twice has to occur twice, and parts that are all there but in the wrong order fail.
  std::size_t at = 0;
  for (const std::string& part : parts) {
    const std::size_t found = text.find(part, at);
    if (found == std::string::npos)
      return ::testing::AssertionFailure() << "\"" << part << "\" is not in order in:\n" << text;
    at = found + part.size();
  }
  return ::testing::AssertionSuccess();
}

class BadLibraries : public ::testing::Test {
protected:
  // The libraries are just put into the folder. Which of them are examined is decided by the
  // descriptors that a test lays out.
  void SetUp() override {
    app.CopyLibrary(SAMPLE_CLOCK_LIBRARY, "libClock.so");
    app.CopyLibrary(SEGFAULT_LIBRARY, "libSegfault.so");
    app.CopyLibrary(ABORT_LIBRARY, "libAbort.so");
    app.CopyLibrary(EXIT_LIBRARY, "libExit.so");
    app.CopyLibrary(HANG_LIBRARY, "libHang.so");
  }
  AppFolder app;
};

}  // namespace

// The first letters of the file names set the order of examination, which the expected lines
// follow. f_after.xml comes behind the four bad libraries to show that the check survives them,
// and g_again.xml shows that it still remembers the ids registered before them.
TEST_F(BadLibraries, CheckNamesEachAndGoesOnWithTheNext) {
  LayOut(app, {{"a_good.xml", "good", "libClock.so"},
               {"b_segfault.xml", "segfault", "libSegfault.so"},
               {"c_abort.xml", "abort", "libAbort.so"},
               {"d_exit.xml", "exit", "libExit.so"},
               {"e_hang.xml", "hang", "libHang.so"},
               {"f_after.xml", "after", "libClock.so"},
               // The same id as a_good.xml: still a duplicate after the probes that failed.
               {"g_again.xml", "good", "libClock.so"}});
  // The limit leaves a sanitizer's slow exit of a probe in time.
  const Result text = RunProcess(app.Host(), {"check", "--timeout", "5"});
  // The check itself ends in order with 1, although libraries crashed, aborted, exited and hung
  // while they were being loaded.
  ASSERT_TRUE(Ended(text, 1));
  EXPECT_TRUE(InOrder(text.out, {"a_good.xml (good): registered\n",
#ifdef _WIN32
                                 "b_segfault.xml: its library crashed while being loaded: exception 0xC0000005, access violation\n",
                                 // The run-time's abort() ends the process with status 3.
                                 "c_abort.xml: its library ended the process while being loaded: exit status 3\n",
#else
                                 "b_segfault.xml: its library crashed while being loaded: signal 11, segmentation fault\n",
                                 "c_abort.xml: its library crashed while being loaded: signal 6, aborted\n",
#endif
                                 "d_exit.xml: its library ended the process while being loaded: exit status 3\n",
                                 "e_hang.xml: did not finish within 5 s",
                                 "f_after.xml (after): registered\n",
                                 "g_again.xml (good): skipped: an earlier file already registered the id \"good\""}));

  // The same folder is checked again for the JSON form, which waits out the hanging library a
  // second time.
  const Result json = RunProcess(app.Host(), {"check", "--json", "--timeout", "5"});
  ASSERT_TRUE(Ended(json, 1));
  const Json check = ParseJson(json.out);
  EXPECT_TRUE(check["started"].flag);
  // One entry for each descriptor in the order of the layout. A null member means that there is no
  // number to compare, as for a timeout.
  const struct {
    const char* outcome;
    const char* member;  // "signal", "exception" or "exitStatus", or null
    double value;
  } expected[] = {{"registered", nullptr, 0},
#ifdef _WIN32
                  {"crashed", "exception", 0xC0000005}, {"ended-process", "exitStatus", 3},
#else
                  {"crashed", "signal", 11}, {"crashed", "signal", 6},
#endif
                  {"ended-process", "exitStatus", 3}, {"timed-out", nullptr, 0}, {"registered", nullptr, 0},
                  {"duplicate-id", nullptr, 0}};
  ASSERT_EQ(check["candidates"].items.size(), std::size(expected));
  for (std::size_t i = 0; i < std::size(expected); ++i) {
    // Goes by position, so the order of the candidates is tested along with their outcomes. The
    // size was asserted first to make the index valid.
    const Json& candidate = check["candidates"].items[i];
    SCOPED_TRACE(candidate["file"].text);
    EXPECT_EQ(candidate["outcome"].text, expected[i].outcome);
    EXPECT_FALSE(candidate["explanation"].text.empty());
    if (expected[i].member != nullptr) {
      EXPECT_EQ(candidate[expected[i].member].number, expected[i].value);
    }
  }
}

TEST_F(BadLibraries, CheckPrintsEachLineAsSoonAsItIsKnown) {
#ifdef _WIN32
  // The check is ended by Ctrl-C, which reaches a Windows program through a shared console.
  if (GetConsoleWindow() == nullptr)
    GTEST_SKIP() << "no console to send Ctrl-C through (the tests run with pipes, as under Wine from ctest)";
#endif
  // The hanging library holds the check for a minute; the line before it is there at once.
  LayOut(app, {{"a_good.xml", "good", "libClock.so"}, {"b_hang.xml", "hang", "libHang.so"}});
  // Three times have to fit together. The check would wait 60 seconds for the hanging library,
  // this run is killed after 50, and the interrupt goes out when the first line is seen. Were that
  // line held back until the check was over, it would not come within the 50 seconds, and the run
  // would count as timed out.
  const Result result = RunProcess(app.Host(), {"check", "--timeout", "60"}, 50, std::string(), "(good): registered");
  EXPECT_FALSE(result.timedOut);
  // Proves that the line arrived while the check was still busy. How the process ended is left
  // open, as an interrupt may show as a signal or as a status.
  EXPECT_TRUE(result.interrupted);
  EXPECT_TRUE(Contains(result.out, "a_good.xml (good): registered"));
}

struct InProcessCrash {
  const char* name;
  const char* library;
  int signal;  // 0: ends with status (on Windows: the exception code)
  int status;
  const char* message;
};

void PrintTo(const InProcessCrash& crash, std::ostream* out) { *out << crash.name; }

class HostInProcessCrash : public ::testing::TestWithParam<InProcessCrash> {};

// Unlike check, these commands are themselves taken down by a bad library. What is tested is that
// the process still says what happened and which descriptor it was examining, and then ends with
// the signal or status that belongs to the cause.
TEST_P(HostInProcessCrash, SaysSoAndEndsWithTheStatus) {
  const InProcessCrash& c = GetParam();
  AppFolder app;
  app.CopyLibrary(SAMPLE_CLOCK_LIBRARY, "libClock.so");
  // The library gets the same name in each case, so the layout and the expected descriptor
  // b_bad.xml do not change with the parameter.
  app.CopyLibrary(c.library, "libBad.so");
  LayOut(app, {{"a_good.xml", "good", "libClock.so"}, {"b_bad.xml", "bad", "libBad.so"}});
  for (const char* command : {"list", "tour"}) {
    SCOPED_TRACE(command);
    const Result result = RunProcess(app.Host(), {command});
    ASSERT_FALSE(result.timedOut);
    EXPECT_EQ(result.signal, c.signal);
    // After a signal there is no exit status: it stays at -1, so there is nothing to compare.
    if (c.signal == 0) {
      EXPECT_EQ(result.status, c.status);
    }
    EXPECT_TRUE(Contains(result.err, c.message));
    EXPECT_TRUE(Contains(result.err, "the descriptor being examined was b_bad.xml). \"pluginhost check\" finds which"));
  }
}

// The cast brings the exception code into the form RunProcess stores. An abort has no exception
// code on Windows but ends the process with status 3, so its signal is 0 there and SIGABRT
// elsewhere.
INSTANTIATE_TEST_SUITE_P(
    HostCommand, HostInProcessCrash,
    ::testing::Values(
#ifdef _WIN32
        InProcessCrash{"Segfault", SEGFAULT_LIBRARY, static_cast<int>(0xC0000005), 0,
                       "pluginhost: a plug-in library crashed during discovery (exception 0xC0000005, access violation;"},
        InProcessCrash{"Abort", ABORT_LIBRARY, 0, 3,
                       "pluginhost: a plug-in library crashed during discovery (abort() was called;"},
#else
        InProcessCrash{"Segfault", SEGFAULT_LIBRARY, SIGSEGV, 0,
                       "pluginhost: a plug-in library crashed during discovery (signal 11, segmentation fault;"},
        InProcessCrash{"Abort", ABORT_LIBRARY, SIGABRT, 0,
                       "pluginhost: a plug-in library crashed during discovery (signal 6, aborted;"},
#endif
        InProcessCrash{"Exit", EXIT_LIBRARY, 0, 3,
                       "pluginhost: a plug-in library ended pluginhost during discovery (it called exit;"}),
    [](const ::testing::TestParamInfo<InProcessCrash>& info) { return std::string(info.param.name); });

// ---- what check and the other commands say of the configuration ----

TEST(HostCommand, CheckSaysThatAPluginWithoutAFactoryCannotBeLoaded) {
  // Registered and loadable are two different answers here: the descriptor and library are
  // accepted, yet there is no plug-in object to be had. check counts this as a failure and ends
  // with 1.
  AppFolder app;
  app.CopyLibrary(NOFACTORY_LIBRARY, "libNoFactory.so");
  LayOut(app, {{"nofactory.xml", "nofactory", "libNoFactory.so"}});
  const Result text = RunProcess(app.Host(), {"check"});
  ASSERT_TRUE(Ended(text, 1));
  EXPECT_TRUE(Contains(text.out, "nofactory.xml (nofactory): registered, but it cannot be loaded: none of its "
                                 "libraries gives a plug-in object"));
  const Result json = RunProcess(app.Host(), {"check", "--json"});
  ASSERT_TRUE(Ended(json, 1));
  const Json check = ParseJson(json.out);
  ASSERT_EQ(check["candidates"].items.size(), 1u);
  const Json& candidate = check["candidates"].items[0];
  EXPECT_TRUE(candidate["registered"].flag);
  EXPECT_FALSE(candidate["loadable"].flag);
}

TEST(HostCommand, PrerequisitesThatNameNoPluginAreWarnedOf) {
  AppFolder app;
  app.CopyLibrary(SAMPLE_CLOCK_LIBRARY, "libClock.so");
  LayOut(app, {{"good.xml", "good", "libClock.so"}, {"other.xml", "other", "libClock.so"}});
  // The configuration written by LayOut is replaced by one with prerequisites.
  app.Write("plugins.xml",
            "<plugins><folder path=\"plugins\"/><plugin id=\"good\" active=\"yes\"><required>ghost</required>"
            "<required>other</required><recommended>phantom</recommended></plugin>"
            "<plugin id=\"other\" active=\"yes\"/></plugins>");
  // Of the two required ids one exists, so the warning must name ghost and not other. A
  // prerequisite that names no plug-in is only a warning: check and show both still end with 0.
  const char* required = "plugins.xml names \"ghost\" as required by \"good\", but no plug-in with that id is registered";
  const char* recommended = "plugins.xml names \"phantom\" as recommended by \"good\"";
  const Result check = RunProcess(app.Host(), {"check"});
  ASSERT_TRUE(Ended(check, 0));
  EXPECT_TRUE(Contains(check.out, required));
  EXPECT_TRUE(Contains(check.out, recommended));
  EXPECT_EQ(check.out.find("\"other\" as required"), std::string::npos);
  const Result show = RunProcess(app.Host(), {"show", "good"});
  ASSERT_TRUE(Ended(show, 0));
  EXPECT_TRUE(Contains(show.out, required));
  // The temporary Result lives until the end of the statement, and Json holds copies of the text,
  // so nothing refers to it afterwards.
  const Json json = ParseJson(RunProcess(app.Host(), {"check", "--json"}).out);
  ASSERT_EQ(json["unknownPrerequisites"].items.size(), 2u);
  EXPECT_EQ(json["unknownPrerequisites"].items[0]["id"].text, "ghost");
  EXPECT_EQ(json["unknownPrerequisites"].items[0]["kind"].text, "required");
}

// Two descriptors fail for different reasons, one for a library that is not there and one for
// broken XML, and both are counted. list still ends with 0: it just points to check, which gives
// the reasons.
TEST(HostCommand, ListSaysHowManyDescriptorsWereNotRegistered) {
  AppFolder app;
  app.CopyLibrary(SAMPLE_CLOCK_LIBRARY, "libClock.so");
  LayOut(app, {{"good.xml", "good", "libClock.so"}, {"missing.xml", "missing", "libNothere.so"}});
  app.Write("plugins/broken.xml", "<plugin");
  const Result result = RunProcess(app.Host(), {"list"});
  ASSERT_TRUE(Ended(result, 0));
  EXPECT_TRUE(Contains(result.out, "2 candidate descriptors were not registered; \"pluginhost check\" says why."));
  const Json json = ParseJson(RunProcess(app.Host(), {"list", "--json"}).out);
  EXPECT_EQ(json["notRegistered"].number, 2);
}

// The configured folder does not exist, so the application's folder is searched in its place. The
// one XML file there is plugins.xml itself, which therefore turns up as the single candidate and
// has to be marked as the configuration.
TEST(HostCommand, CheckSaysPlainlyThatThePluginFolderIsMissing) {
  AppFolder app;
  app.CopyLibrary(SAMPLE_CLOCK_LIBRARY, "libClock.so");
  app.Write("plugins.xml", "<plugins><folder path=\"gone\"/><plugin id=\"a\" active=\"yes\"/></plugins>");
  const Result text = RunProcess(app.Host(), {"check"});
  ASSERT_TRUE(Ended(text, 1));
  const std::string root = fs::path(app.Host()).parent_path().string();
  EXPECT_TRUE(Contains(text.out, "The plug-in folder \"gone\" is missing or is not a folder: the application's folder " +
                                     root + " was searched instead."));
  EXPECT_TRUE(Contains(text.out, "plugins.xml (the configuration, not a descriptor): "));
  const Json json = ParseJson(RunProcess(app.Host(), {"check", "--json"}).out);
  EXPECT_FALSE(json["folderEntered"].flag);
  EXPECT_EQ(json["searchedFolder"].text, root);
  ASSERT_EQ(json["candidates"].items.size(), 1u);
  EXPECT_TRUE(json["candidates"].items[0]["configuration"].flag);
}

// Each kind of unreadable descriptor has the parser's own reason, with its position when it has one.
TEST(HostCommand, CheckGivesTheXmlParsersReasonAndPosition) {
#ifdef _WIN32
  // The reasons are the XML parser's own words; these are libxml2's. Windows parses with
  // MSXML 3.0, whose words differ, and which under Wine gives a placeholder for every error.
  GTEST_SKIP() << "parser reasons are MSXML's on Windows (under Wine a placeholder without line)";
#endif
  AppFolder app;
  app.CopyLibrary(SAMPLE_CLOCK_LIBRARY, "libClock.so");
  LayOut(app, {{"good.xml", "good", "libClock.so"}});
  // The line is compared in each case, and 0 stands for a reason without a position, as a member
  // that is not there reads as 0 too. The column is compared only when it is not 0, so a case can
  // give the line alone.
  struct Case {
    const char* file;
    const char* reason;  // part of it
    long line;           // 0: none
    long column;
  };
  // A vector, because the case of the locked file is added further down only when it can be
  // tested.
  std::vector<Case> cases = {
      {"empty.xml", "Document is empty", 1, 1},
      {"typo.xml", "Opening and ending tag mismatch: plugin", 2, 0},
      {"huge.xml", "is larger than 16777216 bytes", 0, 0},
      {"doctype.xml", "not read", 1, 0},
      {"folder.xml", "is not a regular file", 0, 0},
  };
  app.Write("plugins/empty.xml", "");
  app.Write("plugins/typo.xml", "<plugin id=\"typo\" active=\"yes\">\n  <dll name=\"libClock.so\"/></plugn>\n");
  // The blanks alone make up the limit of 16777216 bytes, and the two tags add 17, so the file is
  // too large although it is well-formed.
  app.Write("plugins/huge.xml", "<plugin>" + std::string(16 * 1024 * 1024, ' ') + "</plugin>");
  app.Write("plugins/doctype.xml", "<!DOCTYPE plugin SYSTEM \"/etc/passwd\"><plugin id=\"d\"/>");
  // A folder whose name ends in .xml looks like a descriptor by its name, and has to be reported
  // instead of being skipped in silence.
  fs::create_directory(app.Plugins() / "folder.xml");
#ifdef _WIN32
  // No permission bits on Windows take reading away (that is the file's access list).
  const bool canLock = false;
#else
  // Permission bits do not stop root, so under root the locked file would be read and the case
  // would fail for no fault of the program.
  const bool canLock = geteuid() != 0;  // root reads any file
#endif
  if (canLock) {
    app.Write("plugins/locked.xml", "<plugin id=\"locked\" active=\"yes\"/>");
    fs::permissions(app.Plugins() / "locked.xml", fs::perms::none);
    cases.push_back({"locked.xml", "Permission denied", 0, 0});
  }
  const Result result = RunProcess(app.Host(), {"check", "--json"});
  ASSERT_TRUE(Ended(result, 1));
  const Json check = ParseJson(result.out);
  // Looks candidates up by name, as the order is not the point here. good.xml has no case, so the
  // number of candidates is not compared with the number of cases.
  std::map<std::string, const Json*> byFile;
  for (const Json& candidate : check["candidates"].items)
    byFile[candidate["file"].text] = &candidate;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    ASSERT_NE(byFile[c.file], nullptr);
    const Json& candidate = *byFile[c.file];
    EXPECT_EQ(candidate["outcome"].text, "unreadable");
    EXPECT_TRUE(Contains(candidate["reason"].text, c.reason));
    // The framework's own text stays the general one.
    EXPECT_TRUE(Contains(candidate["text"].text, "could not be loaded or read"));
    EXPECT_EQ(candidate["line"].number, c.line);
    if (c.column != 0) {
      EXPECT_EQ(candidate["column"].number, c.column);
    }
    EXPECT_TRUE(Contains(candidate["explanation"].text, c.reason));
  }
  const Result text = RunProcess(app.Host(), {"check"});
  EXPECT_TRUE(Contains(text.out, "typo.xml: not read: Opening and ending tag mismatch: plugin line 1 and plugn (line 2, column"));
}

TEST(HostCommand, AnUnreadableConfigurationIsNamedWithTheParsersReason) {
#ifdef _WIN32
  // The reasons are the XML parser's own words; these are libxml2's. Windows parses with
  // MSXML 3.0, whose words differ, and which under Wine gives a placeholder for every error.
  GTEST_SKIP() << "parser reasons are MSXML's on Windows (under Wine a placeholder without line)";
#endif
  AppFolder app;
  app.Write("plugins.xml", "<plugins>\n<folder path=\"plugins\">\n</plugins>\n");
  // Made from the program's folder, because the message names the file with its full path.
  const std::string file = (fs::path(app.Host()).parent_path() / "plugins.xml").string();
  for (const char* command : {"list", "check"}) {
    SCOPED_TRACE(command);
    const Result result = RunProcess(app.Host(), {command});
    ASSERT_TRUE(Ended(result, 1));
    EXPECT_TRUE(Contains(result.err, "the configuration " + file + " cannot be read: Opening and ending tag mismatch"));
    EXPECT_TRUE(Contains(result.err, "(line 3, column"));
  }
  const Json json = ParseJson(RunProcess(app.Host(), {"check", "--json"}).out);
  EXPECT_EQ(json["configuration"]["file"].text, file);
  EXPECT_EQ(json["configuration"]["line"].number, 3);
}

// ---- help ----

TEST(HostCommand, HelpHasOneLinePerCommandWithinEightyColumns) {
  const Result result = Host({"--help"});
  ASSERT_TRUE(Ended(result, 0));
  std::istringstream lines(result.out);
  std::string line;
  // Filled while the list of commands is read, with the name as the key, and then used to check
  // that no command is missing.
  std::map<std::string, std::string> summaries;
  bool inCommands = false;
  // The name of a command whose synopsis took up its line, so that the summary is still to come on
  // the next one; empty while none is awaited.
  std::string pending;
  while (std::getline(lines, line)) {
    EXPECT_LE(line.size(), 80u) << line;
    if (line == "Commands:") {
      inCommands = true;
      continue;
    }
    // An empty line ends the list of commands. Lines before the heading leave inCommands false,
    // lines of the list go past this block, and the text after the list is no longer read as
    // commands.
    if (!inCommands || line.empty()) {
      inCommands = inCommands && !line.empty();
      continue;
    }
    // "  NAME ...  summary", or a long synopsis with its summary on the next, indented line.
    if (line.compare(0, 3, "   ") == 0 && !pending.empty()) {
      summaries[pending] = line;
      pending.clear();
      continue;
    }
    // The name starts in column 2 and ends at the next space: "  list [--json]" gives "list". For
    // a name that ends its line find returns npos, and substr then takes the rest.
    const std::string name = line.substr(2, line.find(' ', 2) - 2);
    // Two spaces in a row divide the synopsis from the summary, since the parts of a synopsis are
    // one space apart. If there are none, the summary is on the next line.
    const std::size_t gap = line.find("  ", 2);
    if (gap != std::string::npos)
      summaries[name] = line.substr(line.find_first_not_of(' ', gap));
    else
      pending = name;
  }
  for (const char* command : {"list", "show", "run", "shell", "tour", "check", "gui", "help"}) {
    SCOPED_TRACE(command);
    // Asserted with count before the lookup below, because [] would add an empty summary for a
    // missing command. The size test then rules out a summary that is there but says next to
    // nothing.
    ASSERT_EQ(summaries.count(command), 1u) << result.out;
    EXPECT_GT(summaries[command].size(), 10u);
  }
  EXPECT_TRUE(Contains(summaries["check"], "why each descriptor is registered or not"));

  // The pages of the single commands have to keep to the same width as the general help.
  for (const char* command : {"list", "show", "run", "shell", "tour", "check", "gui"}) {
    const Result help = Host({"help", command});
    ASSERT_TRUE(Ended(help, 0));
    std::istringstream text(help.out);
    while (std::getline(text, line))
      EXPECT_LE(line.size(), 80u) << line;
  }
  const Result helpHelp = Host({"help", "--help"});
  ASSERT_TRUE(Ended(helpHelp, 0));
  EXPECT_EQ(helpHelp.out.rfind("Usage: pluginhost help [COMMAND]", 0), 0u) << helpHelp.out;
}

TEST(HostCommand, RunSaysOneSecondInTheSingular) {
  // A limit of one second, so the text must not say "1 seconds"; the semicolon in the expected
  // text makes sure that the word ends there.
  const Result result = Host({"run", "clock", "--seconds", "1"});
  ASSERT_TRUE(Ended(result, 0));
  EXPECT_TRUE(Contains(result.out, "for at most 1 second;"));
}

// Both spellings of quit are followed by commands that would leave a trace. The help before them
// shows that the shell did read its input, so that the missing "Loaded Clock" is due to the quit.
TEST(HostCommand, ShellRunsNothingAfterQuit) {
  AppFolder scratch;
  for (const char* quit : {"quit", "q"}) {
    SCOPED_TRACE(quit);
    const std::string input = (scratch.Plugins() / (std::string(quit) + ".txt")).string();
    std::ofstream(input) << "help\n" << quit << "\nload clock\nstatus\n";
    const Result result = RunProcess(PLUGINHOST, {"shell"}, 60, input);
    ASSERT_TRUE(Ended(result, 0));
    EXPECT_TRUE(Contains(result.out, "show ID     one plug-in in detail"));
    EXPECT_EQ(result.out.find("Loaded Clock"), std::string::npos) << result.out;
  }
}

// ---- the shell at a terminal ----

#ifdef _WIN32
// A pseudo-terminal has no form under Wine: its console is a Windows console or a pipe, never a
// terminal that the test could drive and read back.
TEST(HostShellAtATerminal, PrintsEventsAboveTheLineBeingTypedAndRedrawsIt) {
  // The tests keep their names on this platform and are reported as skipped instead of vanishing
  // from the list.
  GTEST_SKIP() << "no pseudo-terminal for a Windows program (under Wine standard input is a pipe)";
}
TEST(HostShellAtATerminal, AProgressBarThatStopsShortStaysOffTheTypedLine) {
  GTEST_SKIP() << "no pseudo-terminal for a Windows program (under Wine standard input is a pipe)";
}
#else

namespace {

// pluginhost on a pseudo-terminal, as a person at a terminal runs it.
class Terminal {
public:
  // forkpty makes a terminal, forks, and gives the child the terminal as its standard input,
  // output and error. This process keeps the master side: what it writes there arrives as typed
  // keys, and what it reads is what the screen would show. Standard output and error cannot be
  // told apart in it.
  explicit Terminal(const std::vector<std::string>& args) {
    mChild = forkpty(&mMaster, nullptr, nullptr, nullptr);
    if (mChild == 0) {
      setenv("LANG", "C.UTF-8", 1);
      unsetenv("LANGUAGE");
      unsetenv("LC_ALL");
      unsetenv("LC_MESSAGES");
      // The argument list borrows its strings, which live until execv replaces the process.
      std::vector<char*> argv{const_cast<char*>(PLUGINHOST)};
      for (const std::string& arg : args)
        argv.push_back(const_cast<char*>(arg.c_str()));
      argv.push_back(nullptr);
      execv(PLUGINHOST, argv.data());
      _exit(127);
    }
  }
  // Takes care of a test that left early: without the kill a failed assertion would leave the
  // shell running. The waitpid after it removes the zombie.
  ~Terminal() {
    if (mChild > 0 && !mWaited) {
      kill(mChild, SIGKILL);
      waitpid(mChild, nullptr, 0);
    }
    if (mMaster >= 0)
      close(mMaster);
  }
  // False when forkpty failed. Tests must ask before they type or wait, as there is no terminal
  // then.
  bool Started() const { return mChild > 0 && mMaster >= 0; }
  // An ASSERT inside a helper leaves only the helper, so after a failed write the test goes on and
  // fails at its next wait.
  void Type(const std::string& keys) { ASSERT_EQ(write(mMaster, keys.data(), keys.size()), ssize_t(keys.size())); }
  // Reads until the output from position from on matches pattern; the position after the match.
  std::size_t WaitFor(const std::string& pattern, std::size_t from = 0) {
    // The whole output behind from is searched again after each read, as a match may be spread
    // over several reads. Passing the returned position to the next call makes sure that it finds
    // something newer.
    const std::regex expression(pattern);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    for (;;) {
      std::smatch match;
      // Clamped, because from may be npos after an earlier wait has failed, and substr throws for
      // a position behind the end.
      const std::string tail = mOut.substr(std::min(from, mOut.size()));
      // The match counts from the start of tail, so from is added: with from 100, a match at 5 of
      // length 6 gives 111. A pattern that starts with ^ is tied to from in the same way.
      if (std::regex_search(tail, match, expression))
        return from + static_cast<std::size_t>(match.position(0) + match.length(0));
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      // Gives up when the time is over or when the terminal has closed, as no more can come then.
      // The failure is only recorded, since a function with a result cannot use ASSERT, and it
      // shows the whole screen.
      if (left.count() <= 0 || !ReadSome(static_cast<int>(left.count()))) {
        ADD_FAILURE() << "/" << pattern << "/ did not come; the terminal shows:\n" << mOut;
        return std::string::npos;
      }
    }
  }
  // The exit status once the program has ended by itself; -1 when it did not in time.
  int Wait() {
    // Reads until the terminal closes, or until nothing has come for 60 seconds. A program whose
    // output is not taken could block in a write and then would not end.
    while (ReadSome(60000)) {
    }
    int status = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    // Asks without blocking, so that the time limit holds and output can still be taken in
    // between. On -1 the child has not been waited for, and the destructor will kill it.
    while (waitpid(mChild, &status, WNOHANG) == 0) {
      if (std::chrono::steady_clock::now() > deadline)
        return -1;
      ReadSome(100);
    }
    // From here the process id is no longer ours and may be given to another process; the flag
    // keeps the destructor from sending it a signal.
    mWaited = true;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  const std::string& Out() const { return mOut; }

private:
  bool ReadSome(int milliseconds) {
    pollfd fd = {mMaster, POLLIN, 0};
    // Zero means that nothing came in time, a negative value that poll failed. Callers treat both
    // as no more output.
    if (poll(&fd, 1, milliseconds) <= 0)
      return false;
    char buffer[4096];
    // On Linux a read from the master side fails once the program has closed the terminal, instead
    // of returning 0, so both count as the end.
    const ssize_t n = read(mMaster, buffer, sizeof buffer);
    if (n <= 0)
      return false;  // the program has ended and the terminal is closed
    mOut.append(buffer, static_cast<std::size_t>(n));
    return true;
  }

  int mMaster = -1;
  pid_t mChild = -1;
  bool mWaited = false;
  std::string mOut;
};

}  // namespace

// Follows one session step by step. Each wait starts at the position where the last one ended, so
// that a text seen earlier, such as a previous tick, cannot stand in for a new one.
TEST(HostShellAtATerminal, PrintsEventsAboveTheLineBeingTypedAndRedrawsIt) {
  Terminal terminal({"shell"});
  ASSERT_TRUE(terminal.Started());
  // The terminal turns a newline into a carriage return and a newline, which is why the patterns
  // end in both.
  std::size_t at = terminal.WaitFor("Type help for the commands\\.\\r\\n");
  terminal.Type("load clock\n");
  at = terminal.WaitFor("Loaded Clock \\(clock\\)\\. Type start to start it\\.", at);
  terminal.Type("start\n");
  at = terminal.WaitFor("\\[clock\\] \\d\\d:\\d\\d:\\d\\d\\r\\n", at);
  // Half a command, then the clock's next tick.
  terminal.Type("sta");
  // The half command has to be seen on the line before the next tick is awaited, or that tick
  // could come before it was typed and would prove nothing.
  at = terminal.WaitFor("> sta", at);
  const std::size_t tick = terminal.WaitFor("\\[clock\\] \\d\\d:\\d\\d:\\d\\d\\r\\n", at);
  // Asserted, because the difference of the two positions is the length of the piece cut out next.
  ASSERT_NE(tick, std::string::npos);
  // The input line was cleared for the event, and drawn again below it with what was typed.
  const std::string around = terminal.Out().substr(at, tick - at);
  // A carriage return and the sequence that erases to the end of the line, directly before the
  // event: the half command is wiped first, so the event does not run into it.
  EXPECT_TRUE(Contains(around, "\r\033[K  [clock] ")) << around;
  // The ^ ties the match to the end of the tick's line, so the redrawn line has to be the very
  // next thing printed.
  at = terminal.WaitFor("^\\r\\x1b\\[K> sta", tick);
  // Typing on completes the command.
  terminal.Type("tus\n");
  // "sta" and "tus" only make "status" if the shell has kept the first half while it printed the
  // event.
  at = terminal.WaitFor("> status\\r\\n", at);
  at = terminal.WaitFor("Loaded: Clock \\(clock\\), running\\.", at);
  // The line comes back from the history, and Ctrl-U clears it.
  terminal.Type("\033[A");
  // The keys sent are those of the up arrow, and the line is redrawn with the last command in it,
  // not yet carried out.
  at = terminal.WaitFor("\\r\\x1b\\[K> status", at);
  // The q is not a hex digit, so the escape ends before it and the keys are Ctrl-U, q and the
  // newline.
  terminal.Type("\x15q\n");
  terminal.WaitFor("> q\\r\\n", at);
  EXPECT_EQ(terminal.Wait(), 0);
  // Had Ctrl-U not cleared the line, the shell would have been given "statusq" and would have
  // answered with this text.
  EXPECT_EQ(terminal.Out().find("Unknown command"), std::string::npos) << terminal.Out();
}

// A bar is redrawn in place and gets its line end when it is complete. One that stops at 19 of 40
// has none of its own, so what is printed next could land right behind it.
TEST(HostShellAtATerminal, AProgressBarThatStopsShortStaysOffTheTypedLine) {
  Terminal terminal({"shell"});
  ASSERT_TRUE(terminal.Started());
  std::size_t at = terminal.WaitFor("Type help for the commands\\.\\r\\n");
  terminal.Type("load counter\n");
  at = terminal.WaitFor("Loaded Counter", at);
  // Started with 1 the count fails at 19 of 40: its bar never completes.
  terminal.Type("start 1\n");
  // Typing begins after the failure has been shown, so that the prompt awaited below comes from
  // behind the unfinished bar.
  at = terminal.WaitFor("Failed at 19 of 40\\.", at);
  terminal.Type("status");
  at = terminal.WaitFor("> status", at);
  terminal.Type("\nquit\n");
  EXPECT_EQ(terminal.Wait(), 0);
  // The two ways in which the bar and the input line could have run together: the s of the typed
  // "status" directly behind the bar, or the prompt behind it.
  EXPECT_EQ(terminal.Out().find("19/40s"), std::string::npos) << terminal.Out();
  EXPECT_EQ(terminal.Out().find("19/40>"), std::string::npos) << terminal.Out();
  // A failed count does not stop the plug-in by itself, so status still finds it running.
  EXPECT_TRUE(Contains(terminal.Out(), "Loaded: Counter (counter), running."));
}

#endif

TEST(HostCommand, ALibraryNameThatIsAFifoOrAFolderIsNotLoadable) {
  AppFolder app;
  app.CopyLibrary(SAMPLE_CLOCK_LIBRARY, "libClock.so");
  struct Expected {
    std::string file;
    std::string kind;
  };
#ifdef _WIN32
  // The platform refuses a folder with the system's code for "not a loadable image", and the
  // framework gives the system's text for it.
  char text[512] = {};
  // Asks the system for its own text, so the expectation holds in whatever language the system
  // speaks.
  FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, ERROR_BAD_EXE_FORMAT, 0, text,
                 sizeof text, nullptr);
  // The system ends its messages with a line break, which would not be found in the text that
  // check gives, so it is cut off.
  std::string folderText(text);
  while (!folderText.empty() && (folderText.back() == '\n' || folderText.back() == '\r'))
    folderText.pop_back();
  std::vector<Expected> expected = {{"folder.xml", folderText}};
#else
  std::vector<Expected> expected = {{"folder.xml", "a directory"}};
#endif
  std::vector<Descriptor> descriptors = {{"clock.xml", "clock", "libClock.so"}, {"folder.xml", "folder", "libFolder.so"}};
  fs::create_directory(app.Plugins() / "libFolder.so");
#ifndef _WIN32
  // Windows has no FIFOs among the files of a folder (its named pipes live in a name space of
  // their own), so there only the folder is tried.
  ASSERT_EQ(mkfifo((app.Plugins() / "libFifo.so").c_str(), 0600), 0);
  // The two lists grow together: this one says what is expected, the other is laid out as
  // descriptors. The number of candidates is later compared with the second.
  expected.push_back({"fifo.xml", "a FIFO"});
  descriptors.push_back({"fifo.xml", "fifo", "libFifo.so"});
#endif
  LayOut(app, descriptors);
  // Before, opening the FIFO blocked every command at start-up.
  const Result list = RunProcess(app.Host(), {"list"}, 30);
  // The run before this has a limit of 30 seconds, so a start-up that blocks on the file shows
  // here as a timeout. The status is 0, because list does not mind descriptors that were turned
  // down.
  ASSERT_TRUE(Ended(list, 0));
  // The number is one on Windows and two elsewhere, so the expected text has to switch between the
  // singular and the plural.
  EXPECT_TRUE(Contains(list.out, std::to_string(expected.size()) +
                                     (expected.size() == 1 ? " candidate descriptor was not registered"
                                                           : " candidate descriptors were not registered")));
  const Result check = RunProcess(app.Host(), {"check", "--json"}, 30);
  ASSERT_TRUE(Ended(check, 1));
  const Json json = ParseJson(check.out);
  ASSERT_EQ(json["candidates"].items.size(), descriptors.size());
  for (const Expected& e : expected) {
    SCOPED_TRACE(e.file);
    // Points into json, and stays null when no candidate has the file name, which the assertion
    // below turns into a clear failure.
    const Json* found = nullptr;
    for (const Json& candidate : json["candidates"].items)
      if (candidate["file"].text == e.file)
        found = &candidate;
    ASSERT_NE(found, nullptr);
    EXPECT_EQ((*found)["outcome"].text, "rejected");
    EXPECT_TRUE(Contains((*found)["text"].text, e.kind));
  }
}
