// pluginhost as a user runs it, as a separate process with a time limit: its commands on the
// samples' application folder, and on application folders laid out for each case.

#include "TestSupport/Files.h"
#include "TestSupport/TempFolder.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

struct Result {
  bool timedOut = false;
  bool interrupted = false;  // SIGINT was sent
  int status = -1;  // exit status; -1 when ended by a signal
  int signal = 0;
  std::string out;
  std::string err;
};

// Runs program with args, standard input from the file input (/dev/null when empty) and the
// locale pinned to English, and kills it after the limit. Once its standard output holds
// interruptAfter (when not empty), it gets SIGINT, as from Ctrl-C.
Result RunProcess(const std::string& program, const std::vector<std::string>& args, int limitSeconds = 60,
                  const std::string& input = std::string(), std::string interruptAfter = std::string()) {
  int out[2], err[2];
  if (pipe(out) != 0 || pipe(err) != 0)
    return {};
  const pid_t child = fork();
  if (child == 0) {
    dup2(out[1], STDOUT_FILENO);
    dup2(err[1], STDERR_FILENO);
    const int in = open(input.empty() ? "/dev/null" : input.c_str(), O_RDONLY);
    dup2(in, STDIN_FILENO);
    close(out[0]);
    close(err[0]);
    setenv("LANG", "C.UTF-8", 1);
    unsetenv("LANGUAGE");
    unsetenv("LC_ALL");
    unsetenv("LC_MESSAGES");
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& arg : args)
      argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    execv(program.c_str(), argv.data());
    _exit(127);
  }
  close(out[1]);
  close(err[1]);
  Result result;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(limitSeconds);
  pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
  int open = 2;
  while (open > 0) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      result.timedOut = true;
      kill(child, SIGKILL);
      break;
    }
    if (poll(fds, 2, static_cast<int>(left.count())) < 0 && errno != EINTR)
      break;
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || fds[i].revents == 0)
        continue;
      char buffer[4096];
      const ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
      if (n > 0) {
        (i == 0 ? result.out : result.err).append(buffer, static_cast<std::size_t>(n));
        if (!interruptAfter.empty() && result.out.find(interruptAfter) != std::string::npos) {
          kill(child, SIGINT);
          result.interrupted = true;
          interruptAfter.clear();
        }
      } else {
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
  waitpid(child, &status, 0);
  if (WIFEXITED(status))
    result.status = WEXITSTATUS(status);
  else if (WIFSIGNALED(status))
    result.signal = WTERMSIG(status);
  return result;
}

Result Host(const std::vector<std::string>& args, int limitSeconds = 60) { return RunProcess(PLUGINHOST, args, limitSeconds); }

::testing::AssertionResult Contains(const std::string& text, const std::string& part) {
  if (text.find(part) != std::string::npos)
    return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "\"" << part << "\" is not in:\n" << text;
}

// Ended by itself, in time, with this status.
::testing::AssertionResult Ended(const Result& result, int status) {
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
  enum Kind { Null, Bool, Number, String, Array, Object } kind = Null;
  bool flag = false;
  double number = 0;
  std::string text;
  std::vector<Json> items;
  std::map<std::string, Json> members;

  const Json& operator[](const std::string& key) const {
    static const Json missing;
    auto found = members.find(key);
    return found != members.end() ? found->second : missing;
  }
  std::vector<std::string> Texts() const {
    std::vector<std::string> texts;
    for (const Json& item : items)
      texts.push_back(item.text);
    return texts;
  }
};

class JsonParser {
public:
  explicit JsonParser(const std::string& text) : s(text) {}
  bool Parse(Json& value) {
    if (!Value(value))
      return false;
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
    if (s.compare(i, w.size(), w) != 0)
      return false;
    i += w.size();
    return true;
  }
  bool Str(std::string& out) {
    if (s[i] != '"')
      return false;
    for (++i; i < s.size(); ++i) {
      if (s[i] == '"') {
        ++i;
        return true;
      }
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
  bool Value(Json& v) {
    Space();
    if (i >= s.size())
      return false;
    const char c = s[i];
    if (c == '{') {
      v.kind = Json::Object;
      ++i;
      Space();
      if (s[i] == '}') return ++i, true;
      for (;;) {
        Space();
        std::string key;
        if (!Str(key)) return false;
        Space();
        if (s[i++] != ':') return false;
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

Json ParseJson(const std::string& text) {
  Json value;
  EXPECT_TRUE(JsonParser(text).Parse(value)) << "not JSON:\n" << text;
  return value;
}

// An application folder in a temporary directory: a copy of pluginhost, a plugins.xml and a
// plug-in folder.
class AppFolder {
public:
  AppFolder() {
    fs::copy_file(PLUGINHOST, Host());
    fs::create_directories(mRoot / "plugins");
  }
  std::string Host() const { return (mRoot / "pluginhost").string(); }
  fs::path Plugins() const { return mRoot / "plugins"; }
  void Write(const fs::path& relative, const std::string& text) const {
    TestSupport::WriteFileText(mRoot / relative, text);
  }
  void CopyLibrary(const std::string& from, const std::string& name) const {
    fs::copy_file(from, Plugins() / name);
  }

private:
  TestSupport::TempFolder mFolder{"pluginhost"};
  fs::path mRoot = mFolder.Path();
};

}  // namespace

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
  ASSERT_EQ(plugins.items.size(), std::size(expected));
  for (std::size_t i = 0; i < std::size(expected); ++i) {
    const Expected& e = expected[i];
    const Json& p = plugins.items[i];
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
    EXPECT_FALSE(p["permissions"]["restart"].flag);
    EXPECT_FALSE(p["permissions"]["shutdown"].flag);
    EXPECT_EQ(p["required"].Texts(), e.required);
    EXPECT_EQ(p["recommended"].Texts(), e.recommended);
    EXPECT_EQ(p["loaded"].flag, e.loaded);
    EXPECT_EQ(p["libraries"].items.size(), 1u);
  }
}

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
  ASSERT_EQ(check["candidates"].items.size(), 6u);
  for (const Json& candidate : check["candidates"].items)
    EXPECT_EQ(candidate["outcome"].text, "registered") << candidate["file"].text;
}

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
  std::ofstream(app.Plugins() / "libHuge.so", std::ios::binary) << std::string(2000001, '\0');
  struct Case {
    const char* file;
    const char* content;
    const char* outcome;
    const char* text;  // part of the framework's text, or empty
  };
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
  std::map<std::string, const Json*> byFile;
  for (const Json& candidate : check["candidates"].items)
    byFile[candidate["file"].text] = &candidate;
  ASSERT_EQ(byFile.size(), std::size(cases));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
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

TEST(HostCommand, CheckOfAFolderSearchesItInsteadOfTheConfiguredOne) {
  AppFolder other;
  other.CopyLibrary(SAMPLE_CLOCK_LIBRARY, "libClock.so");
  other.Write("plugins/clock.xml", "<plugin id=\"clock\" active=\"yes\"><dll name=\"libClock.so\"/></plugin>");
  other.Write("plugins/counter.xml", "<plugin id=\"counter\" active=\"no\"><dll name=\"libClock.so\"/></plugin>");
  // The samples' plugins.xml beside the built pluginhost decides what is active.
  const Result result = Host({"check", other.Plugins().string(), "--json"});
  ASSERT_TRUE(Ended(result, 1));
  const Json check = ParseJson(result.out);
  EXPECT_EQ(fs::path(check["folder"].text), other.Plugins());
  ASSERT_EQ(check["candidates"].items.size(), 2u);
  EXPECT_EQ(check["candidates"].items[0]["file"].text, "clock.xml");
  EXPECT_EQ(check["candidates"].items[0]["outcome"].text, "registered");
  EXPECT_EQ(check["candidates"].items[1]["outcome"].text, "inactive-descriptor");
}

TEST(HostCommand, RunOfThePluginAllowedToExitEndsTheHost) {
  const Result result = Host({"run", "farewell"});
  ASSERT_TRUE(Ended(result, 0));
  EXPECT_TRUE(Contains(result.out, "[application] The main window is asked to close"));
  EXPECT_TRUE(Contains(result.out, "The application has closed at the plug-in's request."));
}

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

TEST(HostCommand, RunShowsTheRefusalOfAForbiddenRestart) {
  const Result result = Host({"run", "restart", "--seconds", "2"});
  ASSERT_TRUE(Ended(result, 0));
  EXPECT_TRUE(Contains(result.out, "Refused: The plug-in Restart request is not allowed to restart the computer now."));
}

TEST(HostCommand, RunEndsWhenTheUserQuits) {
  // The reader of keys is running before "Started." is printed, so both ways reach it.
  AppFolder scratch;
  const std::string keys = (scratch.Plugins() / "q.txt").string();
  std::ofstream(keys) << "q";
  const Result byKey = RunProcess(PLUGINHOST, {"run", "clock"}, 60, keys);
  ASSERT_TRUE(Ended(byKey, 0));
  EXPECT_TRUE(Contains(byKey.out, "Ended by the user."));

  const Result byInterrupt = RunProcess(PLUGINHOST, {"run", "clock"}, 60, std::string(), "Started.");
  ASSERT_TRUE(byInterrupt.interrupted);
  ASSERT_TRUE(Ended(byInterrupt, 0));
  EXPECT_TRUE(Contains(byInterrupt.out, "Ended by the user."));
}

TEST(HostCommand, TourRunsToItsEnd) {
  const Result result = Host({"tour"}, 120);
  ASSERT_TRUE(Ended(result, 0));
  for (const char* seen : {"[clock] caption: Clock", "[counter] Aborted at", "[message box] Counter: A background job "
                           "ended with the error code -5.", "[counter] Counted to 40.", "[restart] Refused:",
                           "The plug-in is gone.", "[farewell] Stopped. Goodbye!", "That was the tour."})
    EXPECT_TRUE(Contains(result.out, seen));
}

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
  EXPECT_TRUE(Contains(result.err, "there is no registered plug-in with the id \"nosuch\""));
}

struct Failure {
  const char* name;
  std::vector<std::string> args;
  int status;
  const char* message;  // on standard error
};

void PrintTo(const Failure& failure, std::ostream* out) { *out << failure.name; }

class HostFailure : public ::testing::TestWithParam<Failure> {};

TEST_P(HostFailure, IsExplainedWithAStatus) {
  const Failure& f = GetParam();
  const Result result = Host(f.args);
  ASSERT_TRUE(Ended(result, f.status));
  EXPECT_TRUE(Contains(result.err, f.message));
}

INSTANTIATE_TEST_SUITE_P(
    HostCommand, HostFailure,
    ::testing::Values(
        Failure{"UnknownId", {"run", "nosuch"}, 1, "there is no registered plug-in with the id \"nosuch\""},
        Failure{"UnknownIdShown", {"show", "Clock"}, 1, "there is no registered plug-in with the id \"Clock\""},
        Failure{"MissingFolder", {"check", "/nonexistent/plugins"}, 1, "does not exist or is not a folder"},
        Failure{"UnknownCommand", {"frobnicate"}, 2, "there is no command \"frobnicate\""},
        Failure{"MissingId", {"run"}, 2, "needs a plug-in id"},
        Failure{"UnknownOption", {"list", "--fast"}, 2, "has no option --fast"},
        Failure{"BadSeconds", {"run", "clock", "--seconds", "-3"}, 2, "--seconds needs a whole number"}),
    [](const ::testing::TestParamInfo<Failure>& info) { return std::string(info.param.name); });

class HostHelp : public ::testing::TestWithParam<const char*> {};

TEST_P(HostHelp, PrintsTheCommandsUsage) {
  const Result result = Host({GetParam(), "--help"});
  ASSERT_TRUE(Ended(result, 0));
  EXPECT_EQ(result.out.rfind(std::string("Usage: pluginhost ") + GetParam(), 0), 0u) << result.out;
}

INSTANTIATE_TEST_SUITE_P(HostCommand, HostHelp, ::testing::Values("list", "show", "run", "shell", "tour", "check"));

// Application folders whose configuration is wrong: every command that starts the framework
// explains why it cannot.
struct BrokenApp {
  const char* name;
  const char* configuration;  // null: no plugins.xml at all
  const char* message;
};

void PrintTo(const BrokenApp& app, std::ostream* out) { *out << app.name; }

class HostBrokenApp : public ::testing::TestWithParam<BrokenApp> {};

TEST_P(HostBrokenApp, ExplainsWhyTheFrameworkDoesNotStart) {
  const BrokenApp& b = GetParam();
  AppFolder app;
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
