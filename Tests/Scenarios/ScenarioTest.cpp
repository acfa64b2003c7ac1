// Whole start-ups. Each scenario is a small folder of files (fixtures/<name>: "plugins.xml",
// descriptors, and the expected output); the test copies it into a fresh temporary folder with
// the scenario host and the libraries the scenario names, runs the host there as its own
// process and compares what it prints with the expected output.
//
// Expected output: $ROOT is the scenario's folder; {T<id>:<arg>:...} is the framework's English
// text <id> formatted with the arguments; {SYS:<code>} the system text of an error code, and
// {SYS:<code>:<file>} that text with its insert filled with the file; a line ending in '*' needs
// only to begin with what stands before the '*'.

#include "ErrorTexts.h"
#include "PluginManager.h"
#include "Platform/Module.h"

#include "TestSupport/Files.h"
#include "TestSupport/Program.h"
#include "TestSupport/Strings.h"
#include "TestSupport/TempFolder.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#ifndef _WIN32
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace fs = std::filesystem;

namespace {

// A library's path in a scenario folder: stem and the platform's library suffix.
std::string Named(const char* stem) { return stem + CString(Platform::kLibrarySuffix).ToUtf8(); }

struct Library {
  const char* source;      // a built library, or null for a file with the text below
  std::string target;      // path in the scenario folder
  std::uint64_t size = 0;  // when set, the copy is padded with zeros to exactly this size
  const char* text = nullptr;
};

struct Scenario {
  const char* name;
  const char* fixture;
  std::vector<Library> libraries;
  std::vector<std::string> arguments;
  const char* expected = "expected.txt";
  // Replaces @FORCELOADING@ in "plugins.xml".
  const char* forceloading = "";
  // Writes further files into the scenario folder.
  std::function<void(const fs::path& root)> prepare = {};
};

std::ostream& operator<<(std::ostream& out, const Scenario& s) { return out << s.name; }

using TestSupport::ReadFileText;
using TestSupport::WriteFileText;

void ReplaceAll(std::string& text, const std::string& from, const std::string& to) {
  for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
}

std::vector<std::string> Split(const std::string& text, char separator) {
  std::vector<std::string> parts;
  std::stringstream in(text);
  std::string part;
  while (std::getline(in, part, separator))
    parts.push_back(part);
  return parts;
}

// The text a placeholder stands for, from the English satellite as the host loads it.
std::string Expand(const std::string& placeholder) {
  std::vector<std::string> parts = Split(placeholder, ':');
  const auto arg = [&](std::size_t i) { return CString::FromUtf8(i < parts.size() ? parts[i] : std::string()); };
  if (parts[0] == "SYS") {
    std::string text = PluginManager::ErrorString(static_cast<DWORD>(std::stoul(parts.at(1)))).ToUtf8();
    // A system text's insert stands for the file it is about (Windows: "%1 is not a valid ...").
    if (parts.size() > 2)
      ReplaceAll(text, "%1", parts[2]);
    return text;
  }
  // A system text as a framework text's argument: {T377:folder:SYS5}.
  for (std::string& part : parts)
    if (part.rfind("SYS", 0) == 0 && part.size() > 3)
      part = PluginManager::ErrorString(static_cast<DWORD>(std::stoul(part.substr(3)))).ToUtf8();
  switch (std::stoi(parts[0].substr(1))) {
    case 101: return LoadErrorText(TEXT_DLLNOTFOUND, arg(1)).ToUtf8();
    case 102: return LoadErrorText(TEXT_DLLTOOLARGE, arg(1), std::stoll(parts.at(2))).ToUtf8();
    case 107: return LoadErrorText(TEXT_XMLNODOCUMENT).ToUtf8();
    case 108: return LoadErrorText(TEXT_XMLUNREADABLE).ToUtf8();
    case 420: return LoadErrorText(TEXT_XMLENTITYTEXT, std::stoll(parts.at(1))).ToUtf8();
    case 421: return LoadErrorText(TEXT_XMLDEPTH, std::stoll(parts.at(1))).ToUtf8();
    case 113: return LoadErrorText(TEXT_NOCONFIGURATION, arg(1)).ToUtf8();
    case 118: return LoadErrorText(TEXT_EMPTYPLUGINNAME, std::stoi(parts.at(1))).ToUtf8();
    case 122: return LoadErrorText(TEXT_SINGLETHREADEDAPARTMENT, arg(1)).ToUtf8();
    case 370: return LoadErrorText(TEXT_TRUSTOWNER, arg(1), arg(2), arg(3)).ToUtf8();
    case 371: return LoadErrorText(TEXT_TRUSTGROUPWRITE, arg(1), arg(2), arg(3), arg(4)).ToUtf8();
    case 372: return LoadErrorText(TEXT_TRUSTOTHERSWRITE, arg(1), arg(2), arg(3)).ToUtf8();
    case 377: return LoadErrorText(TEXT_FOLDERNOTENTERED, arg(1), arg(2)).ToUtf8();
    default: ADD_FAILURE() << "unknown placeholder " << placeholder; return placeholder;
  }
}

// $ROOT and the path that follows it, with the system's separator.
void ExpandRoot(std::string& text, const std::string& root) {
  static const std::string kRoot = "$ROOT";
  for (std::size_t at = text.find(kRoot); at != std::string::npos; at = text.find(kRoot, at)) {
    text.replace(at, kRoot.size(), root);
    at += root.size();
    for (; at < text.size() && std::string(" \n:,}").find(text[at]) == std::string::npos; ++at)
      if (text[at] == '/')
        text[at] = static_cast<char>(fs::path::preferred_separator);
  }
}

// Placeholders first: a root such as C:\... holds the ':' that separates their arguments.
std::string ExpandAll(std::string text, const std::string& root) {
  for (std::size_t open = text.find('{'); open != std::string::npos; open = text.find('{', open)) {
    const std::size_t close = text.find('}', open);
    const std::string value = Expand(text.substr(open + 1, close - open - 1));
    EXPECT_FALSE(value.empty()) << text.substr(open, close - open + 1);
    text.replace(open, close - open + 1, value);
    open += value.size();
  }
  ExpandRoot(text, root);
  return text;
}

bool LinesMatch(const std::string& expected, const std::string& actual) {
  const std::vector<std::string> want = Split(expected, '\n');
  const std::vector<std::string> got = Split(actual, '\n');
  if (want.size() != got.size())
    return false;
  for (std::size_t i = 0; i < want.size(); ++i) {
    const std::string& line = want[i];
    const bool prefix = !line.empty() && line.back() == '*';
    if (prefix ? got[i].compare(0, line.size() - 1, line, 0, line.size() - 1) != 0 : got[i] != line)
      return false;
  }
  return true;
}

const fs::path kHostName = fs::path(SCENARIO_HOST).filename();

// Runs the host in root with the given arguments: its standard output and exit code. It starts
// somewhere else than its own folder, so the framework has to move there itself.
TestSupport::ProgramResult RunHost(const fs::path& root, const std::vector<std::string>& arguments) {
  TestSupport::Program host;
  host.path = (root / kHostName).string();
  host.arguments = arguments;
  host.folder = root.root_path().string();
  host.set = {"LANGUAGE=en_US", "DISCOVERY_LOG=" + (root / "log.txt").string()};
  return TestSupport::RunProgram(host);
}

class Scenarios : public ::testing::TestWithParam<Scenario> {
protected:
  static void SetUpTestSuite() {
    PluginManager::mhSatResHandle = LoadLibraryW(CString::FromUtf8(PLUGIN_SATELLITE_ENU));
    ASSERT_NE(PluginManager::mhSatResHandle, nullptr);
  }

  TestSupport::TempFolder mFolder{"scenario"};
  const fs::path mRoot = mFolder.Path();
};

TEST_P(Scenarios, HostPrintsTheExpectedStart) {
  const Scenario& scenario = GetParam();
  const fs::path fixture = fs::path(SCENARIO_FIXTURES) / scenario.fixture;
  ASSERT_TRUE(fs::is_directory(fixture)) << fixture;
  for (const auto& entry : fs::recursive_directory_iterator(fixture)) {
    const fs::path relative = fs::relative(entry.path(), fixture);
    if (entry.is_directory())
      fs::create_directories(mRoot / relative);
    else if (relative.string().rfind("expected", 0) != 0)
      WriteFileText(mRoot / relative, ReadFileText(entry.path()));
  }
  if (fs::exists(mRoot / "plugins.xml")) {
    std::string configuration = ReadFileText(mRoot / "plugins.xml");
    ReplaceAll(configuration, "@FORCELOADING@", scenario.forceloading);
    WriteFileText(mRoot / "plugins.xml", configuration);
  }
  fs::copy_file(SCENARIO_HOST, mRoot / kHostName);
  // Without a run path (Windows) the libraries the host imports are found beside it.
  for (const std::string& library : Split(SCENARIO_HOST_LIBRARIES, '|'))
    if (!library.empty())
      fs::copy_file(library, mRoot / fs::path(library).filename());
  for (const Library& library : scenario.libraries) {
    const fs::path target = mRoot / library.target;
    if (library.source != nullptr) {
      fs::create_directories(target.parent_path());
      fs::copy_file(library.source, target);
    } else {
      WriteFileText(target, library.text);
    }
    if (library.size != 0) {
      ASSERT_LT(fs::file_size(target), library.size) << "the library is too large to be padded";
      fs::resize_file(target, library.size);
    }
  }
  if (scenario.prepare)
    scenario.prepare(mRoot);

  const TestSupport::ProgramResult run = RunHost(mRoot, scenario.arguments);
  // The host writes text: its lines end in CR LF on Windows.
  std::string output = run.output;
  ReplaceAll(output, "\r\n", "\n");
  ASSERT_TRUE(run.started && run.exitCode == 0) << "host exit code " << run.exitCode << "\n" << output << run.errors;
  const std::string expected = ExpandAll(ReadFileText(fixture / scenario.expected), mRoot.string());
  EXPECT_TRUE(LinesMatch(expected, output)) << "expected:\n" << expected << "\nprinted:\n" << output;
}

// Descriptors that no parser should accept, beside one good plug-in.
void WriteBadDescriptors(const fs::path& root) {
  const fs::path folder = root / "plugins";
  std::string nested;
  for (int i = 0; i < 50000; ++i)
    nested += "<plugin>";
  WriteFileText(folder / "b-nested.xml", nested);
  WriteFileText(folder / "b-huge.xml",
                "<plugin id=\"P9\" active=\"yes\"><!--" + std::string(17 << 20, ' ') + "--></plugin>");
  std::string bomb = "<?xml version=\"1.0\"?><!DOCTYPE plugin [<!ENTITY a \"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa\">";
  for (char c = 'b'; c <= 'm'; ++c)
    bomb += std::string("<!ENTITY ") + c + " \"" + [&] {
      std::string refs;
      for (int i = 0; i < 10; ++i)
        refs += std::string("&") + static_cast<char>(c - 1) + ";";
      return refs;
    }() + "\">";
  WriteFileText(folder / "b-bomb.xml",
                bomb + "]><plugin id=\"P9\" active=\"yes\" x=\"&m;\"><dll name=\"" + Named("alpha") + "\"/></plugin>");
  static const char binary[] = "\x7f" "ELF\x02\x01\x01\0\0\0\xff\xfe<plugin id=\"P9\"";
  WriteFileText(folder / "b-binary.xml", std::string(binary, sizeof binary - 1));
  fs::create_directories(folder / "b-folder.xml");
}

// The configuration under another name, in a folder of its own.
void MoveConfiguration(const fs::path& root) {
  fs::create_directories(root / "conf");
  fs::rename(root / "plugins.xml", root / "conf" / "other.xml");
}

const Library kAlpha{DiscoveryAlpha, Named("plugins/alpha")};
const Library kBeta{DiscoveryBeta, Named("plugins/beta")};

const Scenario kScenarios[] = {
    {"Discovery", "discovery", {kAlpha, kBeta}, {}},
    {"SecondInitializeIsRefused", "discovery", {kAlpha, kBeta}, {"--twice"}, "expected-twice.txt"},
    {"TextsFromTheFirstLibraryWithResources", "twolibraries",
     {kAlpha, kBeta, {DiscoveryNoFactory, Named("plugins/nofactory")}}, {}},
    {"FirstRegisteredDescriptorOfAnIdWins", "duplicateid", {kAlpha, kBeta}, {}},
    {"LibraryWithoutFactoryIsRegisteredWithoutTexts", "nofactory", {{DiscoveryNoFactory, Named("plugins/nofactory")}}, {}},
    {"EmptyNameRejects", "emptyname", {kAlpha, {DiscoveryNoName, Named("plugins/noname")}}, {}},
    {"SizeLimitIsExactly2000000Bytes", "sizes",
     {{DiscoveryAlpha, Named("plugins/limit"), 2000000}, {DiscoveryBeta, Named("plugins/over"), 2000001}}, {}},
    {"MissingLibraryFile", "missingfile", {kAlpha, kBeta}, {}},
    {"LibraryThatDoesNotLoadStopsTheProbe", "unloadable",
     {kAlpha, kBeta, {nullptr, Named("plugins/broken"), 0, "garbage"}}, {}},
    {"NoFolderElementSearchesTheExecutablesFolder", "nofolder", {{DiscoveryAlpha, Named("alpha")}}, {}},
    {"OnlyBrokenDescriptors", "brokenonly", {kAlpha}, {"--mta"}, "expected.txt", "", WriteBadDescriptors},
    {"BadDescriptorsBesideAGoodOne", "baddescriptors", {kAlpha}, {}, "expected.txt", "", WriteBadDescriptors},
    {"NoDescriptorReleasesComOnce", "nodescriptor", {}, {"--mta"}},
    {"NoConfiguration", "noconfiguration", {}, {}},
    {"MalformedConfigurationKeepsComUntilDelete", "malformed", {}, {}},
    {"SingleThreadedCallerIsRefused", "discovery", {kAlpha, kBeta}, {"--sta"}, "expected-sta.txt"},
    {"SingleThreadedCallerWithOwnComThread", "discovery", {kAlpha, kBeta}, {"--sta", "--own-com-thread"},
     "expected-owncom.txt"},
    {"CurrentDirectoryGivenBack", "discovery", {kAlpha, kBeta}, {"--restore-directory"}, "expected-restored.txt"},
    {"NamedConfigurationFile", "discovery", {kAlpha, kBeta}, {"--configuration=conf/other.xml"}, "expected.txt", "",
     MoveConfiguration},
    {"Configuration", "configuration", {kAlpha}, {}},
    {"ReportOfActivity", "discovery", {kAlpha, kBeta}, {"--report"}, "expected-report.txt"},
    {"ReportOfUnreadableFiles", "baddescriptors", {kAlpha}, {"--report"}, "expected-report.txt", "", WriteBadDescriptors},
    {"ReportOfARejection", "unloadable", {kAlpha, kBeta, {nullptr, Named("plugins/broken"), 0, "garbage"}}, {"--report"},
     "expected-report.txt"},
    {"ReportOfRepeatedIds", "duplicateid", {kAlpha, kBeta}, {"--report"}, "expected-report.txt"},
    {"ReportWithoutFolder", "nofolder", {{DiscoveryAlpha, Named("alpha")}}, {"--report"}, "expected-report.txt"},
    {"DeletingTheManagerUnloadsTheStayingPlugin", "forceloading", {kAlpha, kBeta}, {"--window"},
     "expected-staying.txt", "forceloading=\"yes\""},
    {"ForceLoadingYesInAnyCase", "forceloading", {kAlpha, kBeta}, {}, "expected-on.txt", "forceloading=\"YeS\""},
    {"ForceLoadingTrueIsOff", "forceloading", {kAlpha, kBeta}, {}, "expected-off.txt", "forceloading=\"true\""},
    {"ForceLoadingOneIsOff", "forceloading", {kAlpha, kBeta}, {}, "expected-off.txt", "forceloading=\"1\""},
    {"ForceLoadingEmptyIsOff", "forceloading", {kAlpha, kBeta}, {}, "expected-off.txt", "forceloading=\"\""},
    {"ForceLoadingMissingIsOff", "forceloading", {kAlpha, kBeta}, {}, "expected-off.txt", ""},
};

INSTANTIATE_TEST_SUITE_P(Startups, Scenarios, ::testing::ValuesIn(kScenarios),
                         [](const auto& info) { return std::string(info.param.name); });


// ---- ownership: what nobody but the user and the administrators could have changed ----
// On POSIX, where a test can hand a file to another user and set its mode; what Wine keeps of
// the Windows form is tested in the platform's own tests.
#ifndef _WIN32

// A start-up in root with one plug-in P1: "plugins.xml", plugins/alpha.xml naming library (by
// default plugins/alpha with the library suffix, a copy of Alpha). A row changes owners, modes
// and names, and says which lines the host's report must print.
struct OwnershipCase {
  const char* name;
  // Another user (nobody), a group with other members (users) or the loss of root's rights is
  // needed: only root can hand a file to another user.
  bool needsRoot;
  std::function<void(const fs::path& root, std::string& library)> prepare;
  std::vector<std::string> expected;  // lines, as in the scenarios' expected files
  std::vector<std::string> arguments = {"--report"};
  // Run as root, the host becomes nobody, whom a folder's permissions hold back.
  bool asNobody = false;
};

std::ostream& operator<<(std::ostream& out, const OwnershipCase& c) { return out << c.name; }

unsigned Nobody() {
  const passwd* user = getpwnam("nobody");
  return user != nullptr ? user->pw_uid : 65534;
}
std::string NobodyAccount() { return "nobody (" + std::to_string(Nobody()) + ")"; }

void Chmod(const fs::path& path, unsigned mode) { ASSERT_EQ(::chmod(path.c_str(), mode), 0) << path; }
void Chown(const fs::path& path) { ASSERT_EQ(::lchown(path.c_str(), Nobody(), static_cast<gid_t>(-1)), 0) << path; }

// A copy of Alpha in a folder of its own beside the plug-in folder, with that folder's mode.
void AlphaIn(const fs::path& root, const char* folder, unsigned mode) {
  fs::create_directories(root / folder);
  fs::copy_file(DiscoveryAlpha, root / folder / Named("alpha"));
  Chmod(root / folder, mode);
}

const std::string kRegistered = "report: alpha.xml P1 registered";
const std::string kStarted = "initialize: 0";
const std::string kNotStarted = "initialize: -1";

const OwnershipCase kOwnershipCases[] = {
    {"FilesOfTheUserAreUsed", false, {}, {kStarted, kRegistered}},
    {"WorldWritablePluginFolder", false, [](const fs::path& root, std::string&) { Chmod(root / "plugins", 0777); },
     {kNotStarted, "report folder: plugins (not entered)",
      "report folder text: {T372:plugins:$ROOT/plugins:0777}"}},
    {"StickyWorldWritablePluginFolder", false,
     [](const fs::path& root, std::string&) { Chmod(root / "plugins", 01777); }, {kStarted, kRegistered}},
    {"WorldWritableApplicationFolder", false, [](const fs::path& root, std::string&) { Chmod(root, 0777); },
     {kNotStarted, "error: {T372:plugins.xml:$ROOT:0777}"}},
    {"WorldWritableConfiguration", false,
     [](const fs::path& root, std::string&) { Chmod(root / "plugins.xml", 0666); },
     {kNotStarted, "error: {T372:plugins.xml:$ROOT/plugins.xml:0666}"}},
    {"WorldWritableDescriptor", false,
     [](const fs::path& root, std::string&) { Chmod(root / "plugins/alpha.xml", 0666); },
     {kNotStarted, "report: alpha.xml - unreadable: {T372:alpha.xml:$ROOT/plugins/alpha.xml:0666}"}},
    {"WorldWritableLibrary", false,
     [](const fs::path& root, std::string& library) { Chmod(root / "plugins" / library, 0666); },
     {kNotStarted, "report: alpha.xml P1 rejected: {T372:" + Named("alpha") + ":$ROOT/plugins/" + Named("alpha") +
                       ":0666}"}},
    {"GroupWritableLibraryOfASharedGroup", true,
     [](const fs::path& root, std::string& library) {
       const group* users = getgrnam("users");
       ASSERT_NE(users, nullptr) << "no group \"users\"";
       ASSERT_EQ(::chown((root / "plugins" / library).c_str(), static_cast<uid_t>(-1), users->gr_gid), 0);
       Chmod(root / "plugins" / library, 0664);
     },
     {kNotStarted, "report: alpha.xml P1 rejected: {T371:" + Named("alpha") + ":users (" +
                       std::to_string(getgrnam("users") ? getgrnam("users")->gr_gid : 100) + "):$ROOT/plugins/" +
                       Named("alpha") + ":0664}"}},
    {"ConfigurationOfAnotherUser", true, [](const fs::path& root, std::string&) { Chown(root / "plugins.xml"); },
     {kNotStarted, "error: {T370:plugins.xml:$ROOT/plugins.xml:" + NobodyAccount() + "}"}},
    {"PluginFolderOfAnotherUser", true, [](const fs::path& root, std::string&) { Chown(root / "plugins"); },
     {kNotStarted, "report folder text: {T370:plugins:$ROOT/plugins:" + NobodyAccount() + "}"}},
    {"DescriptorOfAnotherUser", true, [](const fs::path& root, std::string&) { Chown(root / "plugins/alpha.xml"); },
     {kNotStarted, "report: alpha.xml - unreadable: {T370:alpha.xml:$ROOT/plugins/alpha.xml:" + NobodyAccount() + "}"}},
    {"LibraryOfAnotherUser", true,
     [](const fs::path& root, std::string& library) { Chown(root / "plugins" / library); },
     {kNotStarted, "report: alpha.xml P1 rejected: {T370:" + Named("alpha") + ":$ROOT/plugins/" + Named("alpha") + ":" +
                       NobodyAccount() + "}"}},
    // A link is judged by its owner, and the file it leads to with every folder on the way.
    {"LibraryLinkedOutOfTheFolderIntoAWorldWritableOne", false,
     [](const fs::path& root, std::string& library) {
       AlphaIn(root, "shared", 0777);
       fs::remove(root / "plugins" / library);
       fs::create_symlink("../shared/" + Named("alpha"), root / "plugins" / library);
     },
     {kNotStarted, "report: alpha.xml P1 rejected: {T372:" + Named("alpha") + ":$ROOT/shared:0777}"}},
    {"LibraryLinkedOutOfTheFolderIntoOneOfTheUsers", false,
     [](const fs::path& root, std::string& library) {
       AlphaIn(root, "mine", 0755);
       fs::remove(root / "plugins" / library);
       fs::create_symlink("../mine/" + Named("alpha"), root / "plugins" / library);
     },
     {kStarted, kRegistered}},
    {"LinkOfAnotherUser", true,
     [](const fs::path& root, std::string& library) {
       AlphaIn(root, "mine", 0755);
       fs::remove(root / "plugins" / library);
       fs::create_symlink("../mine/" + Named("alpha"), root / "plugins" / library);
       Chown(root / "plugins" / library);
     },
     {kNotStarted, "report: alpha.xml P1 rejected: {T370:" + Named("alpha") + ":$ROOT/plugins/" + Named("alpha") + ":" +
                       NobodyAccount() + "}"}},
    {"AbsolutePathIntoAWorldWritableFolder", false,
     [](const fs::path& root, std::string& library) {
       AlphaIn(root, "shared", 0777);
       library = (root / "shared" / Named("alpha")).string();
     },
     {kNotStarted, "report: alpha.xml P1 rejected: {T372:$ROOT/shared/" + Named("alpha") + ":$ROOT/shared:0777}"}},
    {"ParentPathIntoAWorldWritableFolder", false,
     [](const fs::path& root, std::string& library) {
       AlphaIn(root, "shared", 0777);
       library = "../shared/" + Named("alpha");
     },
     {kNotStarted, "report: alpha.xml P1 rejected: {T372:../shared/" + Named("alpha") + ":$ROOT/shared:0777}"}},
    {"ParentPathIntoAFolderOfTheUsers", false,
     [](const fs::path& root, std::string& library) {
       AlphaIn(root, "mine", 0700);
       library = "../mine/" + Named("alpha");
     },
     {kStarted, kRegistered}},
    // The system's own libraries belong to root and pass; this one gives no plug-in object.
    {"SystemLibraryPassesTheCheck", false,
     [](const fs::path&, std::string& library) {
       for (const char* candidate : {"/usr/lib/x86_64-linux-gnu/libz.so.1", "/lib/x86_64-linux-gnu/libz.so.1",
                                     "/usr/lib64/libz.so.1", "/usr/lib/libz.so.1"})
         if (fs::exists(candidate)) {
           library = candidate;
           return;
         }
       GTEST_SKIP() << "no libz.so.1 in the usual folders";
     },
     {kStarted, kRegistered}},
    {"TheSwitchLetsAWorldWritableLibraryIn", false,
     [](const fs::path& root, std::string& library) { Chmod(root / "plugins" / library, 0666); },
     {kStarted, kRegistered}, {"--report", "--no-ownership-check"}},
    // Not ownership, but the same walk: a name that is not UTF-8 is read as the bytes it is.
    {"DescriptorWhoseNameIsNotUtf8IsRead", false,
     [](const fs::path& root, std::string&) {
       fs::rename(root / "plugins/alpha.xml", root / "plugins" / std::string("caf\xe9.xml"));
     },
     {kStarted, "report: caf\xef\xbf\xbd.xml P1 registered"}},
    {"FolderThatCannotBeEnteredSaysWhy", false,
     [](const fs::path& root, std::string&) {
       Chmod(root, 0755);
       Chmod(root / "plugins", 0);
     },
     {"report folder: plugins (not entered)", "report folder text: {T377:plugins:SYS5}"}, {"--report"}, true},
};

class Ownership : public ::testing::TestWithParam<OwnershipCase> {
protected:
  static void SetUpTestSuite() {
    PluginManager::mhSatResHandle = LoadLibraryW(CString::FromUtf8(PLUGIN_SATELLITE_ENU));
    ASSERT_NE(PluginManager::mhSatResHandle, nullptr);
  }
  void TearDown() override {
    // Whatever a row took away, the folder must go again.
    std::error_code ignored;
    for (const auto& entry : fs::recursive_directory_iterator(mRoot, ignored))
      if (entry.is_directory(ignored) && !entry.is_symlink(ignored))
        fs::permissions(entry.path(), fs::perms::owner_all, fs::perm_options::add, ignored);
    fs::permissions(mRoot, fs::perms::owner_all, fs::perm_options::add, ignored);
  }

  TestSupport::TempFolder mFolder{"ownership"};
  const fs::path mRoot = mFolder.Path();
};

TEST_P(Ownership, OnlyFilesOfTheUserAndTheAdministratorsAreUsed) {
  const OwnershipCase& row = GetParam();
  const bool root = ::geteuid() == 0;
  if (row.needsRoot && !root)
    GTEST_SKIP() << "only root can give a file to another user";
  WriteFileText(mRoot / "plugins.xml",
                "<plugins forceloading=\"no\">\n  <folder path=\"plugins\"/>\n  <plugin id=\"P1\" active=\"yes\"/>\n"
                "</plugins>\n");
  fs::create_directories(mRoot / "plugins");
  fs::copy_file(DiscoveryAlpha, mRoot / "plugins" / Named("alpha"));
  fs::copy_file(SCENARIO_HOST, mRoot / kHostName);
  const std::string alpha = Named("alpha");
  const auto describe = [&](const std::string& library) {
    // Written in place, so a row's owner and mode stay.
    WriteFileText(mRoot / "plugins/alpha.xml",
                  "<plugin id=\"P1\" active=\"yes\">\n  <dll name=\"" + library + "\"/>\n</plugin>\n");
  };
  describe(alpha);
  std::string library = alpha;
  if (row.prepare)
    row.prepare(mRoot, library);
  if (IsSkipped() || HasFatalFailure())
    return;
  if (library != alpha)
    describe(library);

  std::vector<std::string> arguments = row.arguments;
  if (row.asNobody && root)
    arguments.push_back("--as-nobody");
  const TestSupport::ProgramResult run = RunHost(mRoot, arguments);
  ASSERT_TRUE(run.started && run.exitCode == 0) << "host exit code " << run.exitCode << "\n" << run.output << run.errors;
  const std::vector<std::string> printed = Split(run.output, '\n');
  for (const std::string& line : row.expected) {
    const std::string wanted = ExpandAll(line, mRoot.string());
    EXPECT_NE(std::find(printed.begin(), printed.end(), wanted), printed.end())
        << "expected the line:\n" << wanted << "\nprinted:\n" << run.output;
  }
}

INSTANTIATE_TEST_SUITE_P(Table, Ownership, ::testing::ValuesIn(kOwnershipCases),
                         [](const auto& info) { return std::string(info.param.name); });
#endif  // !_WIN32

}  // namespace
