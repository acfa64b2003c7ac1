// The manager singleton, its registry queries, the satellite search and error reporting.

#include "ErrorLibrary.h"
#include "ErrorTexts.h"
#include "PluginManager.h"
#include "SatellitePath.h"
#include "TestSupport/Strings.h"

#include "Platform/Error.h"
#include "Platform/Module.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <thread>
#include <vector>

namespace {

using TestSupport::Wide;

// Loads both satellite libraries for the duration of a test and puts the manager's handle back.
class SatelliteTexts : public ::testing::Test {
protected:
  // GoogleTest runs TearDown even after a failed ASSERT in here, so the steps go from saving to
  // loading: once the manager exists, a satellite that cannot be loaded still leaves the original
  // handle and error text ready to be put back.
  void SetUp() override {
    // The constructor sets the handle itself; build the manager before the handle is replaced.
    ASSERT_NE(PluginManager::Instance(), nullptr);
    mSaved = PluginManager::mhSatResHandle;
    mSavedError = PluginManager::msLastError;
    mENU = LoadLibraryW(Wide(PLUGIN_SATELLITE_ENU));
    mDEU = LoadLibraryW(Wide(PLUGIN_SATELLITE_DEU));
    ASSERT_NE(mENU, nullptr);
    ASSERT_NE(mDEU, nullptr);
  }
  // The static handle is put back before the libraries are freed, so it does not name an unloaded
  // module in between. A handle that stayed null because its load failed is skipped.
  void TearDown() override {
    PluginManager::mhSatResHandle = mSaved;
    PluginManager::msLastError = mSavedError;
    if (mENU) FreeLibrary(mENU);
    if (mDEU) FreeLibrary(mDEU);
  }

  // Borrowed from the manager and not freed by the fixture, unlike mENU and mDEU, which SetUp
  // loads and TearDown releases.
  HINSTANCE mSaved = nullptr;
  // Besides being restored in TearDown, this is the text a concurrent reader may still see before
  // the first report is written.
  CString mSavedError;
  HINSTANCE mENU = nullptr;
  HINSTANCE mDEU = nullptr;
};

// --- singleton and queries -------------------------------------------------------------------

TEST(PluginManagerSingleton, InstanceTwiceGivesOneManager) {
  PluginManager* first = PluginManager::Instance();
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(PluginManager::Instance(), first);
}

TEST(PluginManagerSingleton, NewManagerHasNothingLoaded) {
  PluginManager* manager = PluginManager::Instance();
  ASSERT_NE(manager, nullptr);
  // These queries run without Initialize, so they describe what construction alone leaves behind.
  // They rely on earlier tests in the same process not having filled the shared manager.
  EXPECT_FALSE(manager->IsAPluginLoaded());
  EXPECT_TRUE(manager->GetPluginOrder().empty());
  EXPECT_TRUE(manager->GetPluginRegistry().empty());
}

TEST(PluginManagerSingleton, DeletingTheManagerLetsInstanceBuildAFreshOne) {
  delete PluginManager::Instance();
  // A stale singleton would be a deleted object here; the sanitizer build catches the use.
  PluginManager* fresh = PluginManager::Instance();
  // A non-null pointer alone would not reveal a stale singleton; the two queries that follow read
  // the object's state, which is what makes a use of freed memory visible. The last check shows
  // that the new manager was stored and not built per call.
  ASSERT_NE(fresh, nullptr);
  EXPECT_FALSE(fresh->IsAPluginLoaded());
  EXPECT_TRUE(fresh->GetPluginRegistry().empty());
  EXPECT_EQ(PluginManager::Instance(), fresh);
}

// The start-up settings are taken before Initialize and refused once it was called (here it
// stops early: there is no "plugins.xml" beside the test program).
TEST(PluginManagerSingleton, StartupSettingsAreRefusedOnceInitializeWasCalled) {
  // The first round of calls must be accepted, which needs a manager whose Initialize has not run,
  // so whatever earlier tests left is replaced.
  delete PluginManager::Instance();
  PluginManager* manager = PluginManager::Instance();
  ASSERT_NE(manager, nullptr);
  // The same calls run before and after Initialize, so the call to Initialize is the one
  // difference between the two rounds. The lambdas hold the local pointer by reference and must
  // not outlive this test. The name beside each one tells a failure message which setting was at
  // fault.
  const std::vector<std::pair<const char*, std::function<int()>>> settings = {
      {"SetFileOwnershipCheck", [&] { return manager->SetFileOwnershipCheck(true); }},
      {"SetOwnComThread", [&] { return manager->SetOwnComThread(false); }},
      {"SetConfigurationFile", [&] { return manager->SetConfigurationFile(CString()); }},
      {"SetRestoreCurrentDirectory", [&] { return manager->SetRestoreCurrentDirectory(false); }},
      {"SetInProcessProbe", [&] { return manager->SetInProcessProbe(false); }},
      {"SetProbeTimeLimit", [&] { return manager->SetProbeTimeLimit(0); }},
      {"SetVerdictCache", [&] { return manager->SetVerdictCache(true); }},
  };
  for (const auto& [name, set] : settings)
    EXPECT_EQ(set(), ErrorLibrary::SUCCESSFUL) << name;
  // Initialize fails here, and the second round still expects refusal: what locks the settings is
  // that Initialize was called, not that it succeeded.
  EXPECT_EQ(manager->Initialize(nullptr), ErrorLibrary::NOTSUCCESSFUL);
  for (const auto& [name, set] : settings)
    EXPECT_EQ(set(), ErrorLibrary::NOTSUCCESSFUL) << name;
  // Removes the manager with its locked settings, so the next Instance call gives later tests one
  // that has not been through Initialize.
  delete manager;
}

TEST(PluginManagerSingleton, UnknownIdsLeaveTheRegistryAsItWas) {
  PluginManager* manager = PluginManager::Instance();
  // The size is compared with its earlier value and not with zero, so the test also holds for a
  // registry that already has records. A lookup through the map's operator[] would add a null
  // record under the unknown id, and the final comparison would show it.
  const std::size_t before = manager->GetPluginRegistry().size();
  for (const wchar_t* id : {L"never.registered", L"", L"UNKNOWN"}) {
    EXPECT_EQ(manager->GetPluginMetadata(id), nullptr);
    EXPECT_TRUE(manager->GetPluginName(id).IsEmpty());
  }
  EXPECT_EQ(manager->GetPluginRegistry().size(), before);
}

TEST(PluginManagerSingleton, LastErrorIsTheSharedText) {
  const CString saved = PluginManager::msLastError;
  // The text is set on the class without going through a manager, and the getter must return it.
  // Being static, it outlives this test, hence the save and restore around it.
  PluginManager::msLastError = CString(L"earlier failure");
  EXPECT_EQ(PluginManager::Instance()->GetLastPluginFramworkError(), CString(L"earlier failure"));
  PluginManager::msLastError = saved;
}

// --- satellite search pattern ------------------------------------------------------------------

// A path of `total` characters whose file name is `name`, in one long folder.
std::wstring PathOfLength(std::size_t total, const std::wstring& name) {
  // The 2 stands for the two slashes. For a total of 20 and a name of 7 characters the folder gets
  // 11 letters: 1 + 11 + 1 + 7 = 20. The total must be at least the name's length plus 2, because
  // the subtraction is unsigned and would wrap.
  return L"/" + std::wstring(total - name.size() - 2, L'd') + L"/" + name;
}

// When found is false the pattern stays empty and is not compared; the test then expects the
// buffer to hold the path it was given.
struct PatternCase {
  const char* title;
  std::wstring path;
  bool found;
  std::wstring pattern;  // when found
};

// GoogleTest finds this by argument-dependent lookup and prints the title in place of the struct's
// raw bytes.
void PrintTo(const PatternCase& c, std::ostream* out) { *out << c.title; }

class SatellitePattern : public ::testing::TestWithParam<PatternCase> {};

// The table's paths with the system's separator: the framework's own path has it.
std::wstring Native(std::wstring path) {
  // Where the preferred separator is already a slash this changes nothing; on Windows the slashes
  // become backslashes.
  std::replace(path.begin(), path.end(), L'/', static_cast<wchar_t>(std::filesystem::path::preferred_separator));
  return path;
}

TEST_P(SatellitePattern, ReplacesTheExtensionUnlessTheNameWouldNotFit) {
  // A copy, because the parameter is const and both strings are rewritten with the native
  // separator.
  PatternCase c = GetParam();
  c.path = Native(c.path);
  c.pattern = Native(c.pattern);
  // Strictly less, since the terminator needs a place too. std::wstring::copy does not write one;
  // the zero-filled buffer supplies it.
  ASSERT_LT(c.path.size(), static_cast<std::size_t>(MAX_PATH));
  wchar_t buffer[MAX_PATH] = {};
  c.path.copy(buffer, c.path.size());
  EXPECT_EQ(MakeSatellitePattern(buffer, static_cast<DWORD>(c.path.size())), c.found);
  // The buffer is both input and output. On success "/opt/app/lib/framework" has become the same
  // path with "%s" and the library suffix added; on refusal it must still hold the original path,
  // not a half-written pattern.
  EXPECT_EQ(std::wstring(buffer), c.found ? c.pattern : c.path);
}

// The platform's library suffix (".so", ".dll"), which the pattern puts after "%s".
const std::wstring kSuffix = Platform::kLibrarySuffix;
// The last index of the extension at which the filled-in name (three letters, the suffix and
// the terminator) still fits in MAX_PATH.
const std::size_t kLastFit = MAX_PATH - 4 - kSuffix.size();

// Extension (the suffix) at index n: a name "libF<suffix>" ending at n + the suffix's length.
std::wstring ExtensionAt(std::size_t index) { return PathOfLength(index + kSuffix.size(), L"libF" + kSuffix); }
// Cuts the extension at the index and appends the placeholder and suffix. With ".so" and a
// MAX_PATH of 260 the last fitting index is 253: the filled-in name takes 253 + 3 + 3 = 259
// characters, and the terminator makes 260.
std::wstring PatternAt(std::size_t index) {
  std::wstring path = ExtensionAt(index);
  return path.substr(0, index) + L"%s" + kSuffix;
}

// The boundary rows sit on both sides of kLastFit. Three past it is the furthest an extension can
// go here: the path is then MAX_PATH - 1 characters long, the longest the test's own length check
// admits. The long name without extension has no suffix to replace, so its 255 characters all
// stay, and three letters, a suffix and a terminator no longer fit.
INSTANTIATE_TEST_SUITE_P(
    Cases, SatellitePattern,
    ::testing::Values(
        PatternCase{"library", L"/opt/app/lib/libPluginFramework" + kSuffix, true,
                    L"/opt/app/lib/libPluginFramework%s" + kSuffix},
        PatternCase{"no_extension", L"/opt/app/lib/framework", true, L"/opt/app/lib/framework%s" + kSuffix},
        PatternCase{"dot_in_folder_only", L"/opt/v1.2/framework", true, L"/opt/v1.2/framework%s" + kSuffix},
        PatternCase{"last_dot_counts", L"/opt/lib.x" + kSuffix, true, L"/opt/lib.x%s" + kSuffix},
        // A version after the suffix goes with it, so the satellites keep their names.
        PatternCase{"soname_version", L"/opt/lib/libPluginFramework" + kSuffix + L".1", true,
                    L"/opt/lib/libPluginFramework%s" + kSuffix},
        PatternCase{"full_version", L"/opt/lib/libPluginFramework" + kSuffix + L".0.1.10", true,
                    L"/opt/lib/libPluginFramework%s" + kSuffix},
        PatternCase{"not_a_version", L"/opt/lib/libF" + kSuffix + L".bak", true,
                    L"/opt/lib/libF" + kSuffix + L"%s" + kSuffix},
        PatternCase{"version_without_digits", L"/opt/lib/libF" + kSuffix + L".", true,
                    L"/opt/lib/libF" + kSuffix + L"%s" + kSuffix},
        PatternCase{"extension_at_last_fit", ExtensionAt(kLastFit), true, PatternAt(kLastFit)},
        PatternCase{"extension_one_past", ExtensionAt(kLastFit + 1), false, L""},
        PatternCase{"extension_three_past", ExtensionAt(kLastFit + 3), false, L""},
        PatternCase{"no_extension_long", PathOfLength(255, L"framework"), false, L""}),
    [](const ::testing::TestParamInfo<PatternCase>& info) { return std::string(info.param.title); });

// The lengths follow GetModuleFileNameW, which returns 0 on failure and the buffer size when the
// name was cut. The buffer holds a usable path in both calls, so the length alone must cause the
// refusal, and the path must come through unchanged.
TEST(SatellitePattern, FailedOrCutModuleNameSkipsTheSearch) {
  wchar_t buffer[MAX_PATH] = L"/opt/lib/libF.so";
  EXPECT_FALSE(MakeSatellitePattern(buffer, 0));
  EXPECT_FALSE(MakeSatellitePattern(buffer, MAX_PATH));
  EXPECT_EQ(std::wstring(buffer), L"/opt/lib/libF.so");
}

// Ties the pattern to the files the build really produces: the framework's path goes in, and
// filling in ENU and DEU must give exactly the two satellite paths. Renaming the framework or a
// satellite on one side alone breaks this.
TEST(SatellitePattern, TheBuiltLibraryNameGivesTheSatelliteNames) {
  wchar_t buffer[MAX_PATH] = {};
  const CString framework = Wide(PLUGIN_FRAMEWORK_FILE);
  ASSERT_LT(framework.GetLength(), MAX_PATH);
  std::wstring(framework.GetString()).copy(buffer, framework.GetLength());
  ASSERT_TRUE(MakeSatellitePattern(buffer, framework.GetLength()));
  CString enu;
  enu.Format(buffer, L"ENU");
  CString deu;
  deu.Format(buffer, L"DEU");
  EXPECT_EQ(enu, Wide(PLUGIN_SATELLITE_ENU));
  EXPECT_EQ(deu, Wide(PLUGIN_SATELLITE_DEU));
}

// --- error texts -------------------------------------------------------------------------------

struct TextCase {
  // Used in failure messages only; it is not checked against the text that load fetches, so a new
  // row must keep the two in step by hand.
  UINT id;
  // A function and not a finished text, because the satellite handle is read when it runs. That
  // lets one row be loaded in English, in German and with no satellite at all.
  std::function<CString()> load;          // LoadErrorText with typed arguments
  std::vector<const wchar_t*> arguments;  // how each argument must appear in the text
};

// Argument types matter as much as values: the rows pass LL constants where a 64-bit number is
// meant and plain ints elsewhere. Within a placeholder row the values differ, so finding 42 cannot
// be mistaken for finding 43. An empty argument list leaves just the checks that a text exists and
// has no percent sign left.
std::vector<TextCase> TextCases() {
  return {
      {101, [] { return LoadErrorText(TEXT_DLLNOTFOUND, CString(L"missing.so")); }, {L"missing.so"}},
      {102, [] { return LoadErrorText(TEXT_DLLTOOLARGE, CString(L"/p/big.so"), 2000000LL); }, {L"/p/big.so", L"2000000"}},
      {104, [] { return LoadErrorText(TEXT_RESTARTREFUSED, CString(L"Tool")); }, {L"Tool"}},
      {107, [] { return LoadErrorText(TEXT_XMLNODOCUMENT); }, {}},
      {108, [] { return LoadErrorText(TEXT_XMLUNREADABLE); }, {}},
      {111, [] { return LoadErrorText(TEXT_EXITREFUSED, CString(L"Tool")); }, {L"Tool"}},
      {112, [] { return LoadErrorText(TEXT_NOEXEFOLDER, CString(L"/opt/app")); }, {L"/opt/app"}},
      {113, [] { return LoadErrorText(TEXT_NOCONFIGURATION, CString(L"plugins.xml")); }, {L"plugins.xml"}},
      {114, [] { return LoadErrorText(TEXT_JOBFAILED, -7); }, {L"-7"}},
      {117, [] { return LoadErrorText(TEXT_UNKNOWNSYSTEMERROR, CString(L"e0001234 (4660)")); }, {L"e0001234 (4660)"}},
      {118, [] { return LoadErrorText(TEXT_EMPTYPLUGINNAME, 200); }, {L"200"}},
      {370, [] { return LoadErrorText(TEXT_TRUSTOWNER, CString(L"a.xml"), CString(L"/p/a.xml"), CString(L"bob (1001)")); },
       {L"a.xml", L"/p/a.xml", L"bob (1001)"}},
      {371, [] { return LoadErrorText(TEXT_TRUSTGROUPWRITE, CString(L"a.so"), CString(L"staff (50)"), CString(L"/p"),
                                      CString(L"0775")); },
       {L"a.so", L"staff (50)", L"/p", L"0775"}},
      {372, [] { return LoadErrorText(TEXT_TRUSTOTHERSWRITE, CString(L"a.so"), CString(L"/p"), CString(L"0777")); },
       {L"a.so", L"/p", L"0777"}},
      {373, [] { return LoadErrorText(TEXT_TRUSTWRITE, CString(L"a.dll"), CString(L"Everyone"), CString(L"C:\\p")); },
       {L"a.dll", L"Everyone", L"C:\\p"}},
      {374, [] { return LoadErrorText(TEXT_TRUSTDELETE, CString(L"a.dll"), CString(L"Users"), CString(L"C:\\p")); },
       {L"a.dll", L"Users", L"C:\\p"}},
      {375, [] { return LoadErrorText(TEXT_TRUSTPERMISSIONS, CString(L"a.dll"), CString(L"Users"), CString(L"C:\\p")); },
       {L"a.dll", L"Users", L"C:\\p"}},
      {376, [] { return LoadErrorText(TEXT_TRUSTUNEXAMINED, CString(L"a.so"), CString(L"/p"), CString(L"Access is denied.")); },
       {L"a.so", L"/p", L"Access is denied."}},
      {377, [] { return LoadErrorText(TEXT_FOLDERNOTENTERED, CString(L"plugins"), CString(L"Access is denied.")); },
       {L"plugins", L"Access is denied."}},
      // Every other text, with placeholder arguments.
      {119, [] { return LoadErrorText(TEXT_NOBUILDKEY, CString(L"arg1"), 42, CString(L"arg3")); },
       {L"arg1", L"42", L"arg3"}},
      {120, [] { return LoadErrorText(TEXT_BUILDKEYMISMATCH,
                                      CString(L"arg1"), 42, CString(L"arg3"), 44, CString(L"arg5")); },
       {L"arg1", L"42", L"arg3", L"44", L"arg5"}},
      {121, [] { return LoadErrorText(TEXT_NOHOSTWINDOW, CString(L"arg1")); }, {L"arg1"}},
      {122, [] { return LoadErrorText(TEXT_SINGLETHREADEDAPARTMENT, CString(L"arg1")); }, {L"arg1"}},
      {123, [] { return LoadErrorText(TEXT_NOMULTITHREADEDAPARTMENT, CString(L"arg1"), CString(L"arg2")); },
       {L"arg1", L"arg2"}},
      {200, [] { return LoadErrorText(TEXT_CENTRYFAILED, CString(L"arg1"), 42); }, {L"arg1", L"42"}},
      {201, [] { return LoadErrorText(TEXT_CTABLEEMPTY, CString(L"arg1")); }, {L"arg1"}},
      {202, [] { return LoadErrorText(TEXT_CTABLEVERSION, CString(L"arg1"), 42, 43); }, {L"arg1", L"42", L"43"}},
      {203, [] { return LoadErrorText(TEXT_CTABLETOOSMALL, CString(L"arg1"), 42, 43, 44); },
       {L"arg1", L"42", L"43", L"44"}},
      {204, [] { return LoadErrorText(TEXT_CCALLBACKMISSING, CString(L"arg1"), CString(L"arg2")); },
       {L"arg1", L"arg2"}},
      {205, [] { return LoadErrorText(TEXT_CAMBIGUOUS, CString(L"arg1")); }, {L"arg1"}},
      {206, [] { return LoadErrorText(TEXT_CCALLBACKFAILED, CString(L"arg1"), CString(L"arg2"), CString(L"arg3")); },
       {L"arg1", L"arg2", L"arg3"}},
      {250, [] { return LoadErrorText(TEXT_NAMEDCONFIGURATIONMISSING, CString(L"arg1")); }, {L"arg1"}},
      {251, [] { return LoadErrorText(TEXT_HOST_NOTSTARTED); }, {}},
      {252, [] { return LoadErrorText(TEXT_HOST_RUNNING); }, {}},
      {253, [] { return LoadErrorText(TEXT_HOST_WRONGTHREAD, CString(L"arg1")); }, {L"arg1"}},
      {254, [] { return LoadErrorText(TEXT_HOST_CHANGING); }, {}},
      {255, [] { return LoadErrorText(TEXT_HOST_UNKNOWNID); }, {}},
      {256, [] { return LoadErrorText(TEXT_HOST_NOVIEW); }, {}},
      {257, [] { return LoadErrorText(TEXT_HOST_VIEWNOTWINDOW); }, {}},
      {258, [] { return LoadErrorText(TEXT_HOST_NOFOLDER, CString(L"arg1")); }, {L"arg1"}},
      {259, [] { return LoadErrorText(TEXT_HOST_EMPTYFOLDER, CString(L"arg1")); }, {L"arg1"}},
      {260, [] { return LoadErrorText(TEXT_HOST_NOPLUGIN, CString(L"arg1")); }, {L"arg1"}},
      {261, [] { return LoadErrorText(TEXT_HOST_LOADFAILED, CString(L"arg1"), 42); }, {L"arg1", L"42"}},
      {262, [] { return LoadErrorText(TEXT_HOST_NOTLOADED); }, {}},
      {263, [] { return LoadErrorText(TEXT_HOST_BADINDEX, 41); }, {L"41"}},
      {264, [] { return LoadErrorText(TEXT_HOST_BADLIST, 41); }, {L"41"}},
      {265, [] { return LoadErrorText(TEXT_HOST_STARTUPFAILED); }, {}},
      {300, [] { return LoadErrorText(TEXT_COMMANDQUEUEFULL, CString(L"arg1"), 42); }, {L"arg1", L"42"}},
      {320, [] { return LoadErrorText(TEXT_PROBECRASHED, CString(L"arg1"), CString(L"arg2")); }, {L"arg1", L"arg2"}},
      {321, [] { return LoadErrorText(TEXT_PROBEENDED, CString(L"arg1"), 42); }, {L"arg1", L"42"}},
      {322, [] { return LoadErrorText(TEXT_PROBETIMEDOUT, CString(L"arg1"), 42); }, {L"arg1", L"42"}},
      {323, [] { return LoadErrorText(TEXT_PROBENOTSTARTED, CString(L"arg1"), CString(L"arg2")); }, {L"arg1", L"arg2"}},
      {324, [] { return LoadErrorText(TEXT_PROBEGARBLED, CString(L"arg1")); }, {L"arg1"}},
      {325, [] { return LoadErrorText(TEXT_LIBRARYCHANGED, CString(L"arg1")); }, {L"arg1"}},
      {420, [] { return LoadErrorText(TEXT_XMLENTITYTEXT, 41LL); }, {L"41"}},
      {421, [] { return LoadErrorText(TEXT_XMLDEPTH, 41LL); }, {L"41"}},
      {422, [] { return LoadErrorText(TEXT_XMLELEMENTS, 41LL); }, {L"41"}},
      {423, [] { return LoadErrorText(TEXT_XMLATTRIBUTES, 41LL); }, {L"41"}},
      {424, [] { return LoadErrorText(TEXT_XMLATTRIBUTETEXT, 41LL); }, {L"41"}},
      {425, [] { return LoadErrorText(TEXT_XMLNAMELENGTH, 41LL); }, {L"41"}},
      {426, [] { return LoadErrorText(TEXT_XMLAMPLIFICATION); }, {}},
      {427, [] { return LoadErrorText(TEXT_PATHTOOLONG, CString(L"arg1"), 42LL); }, {L"arg1", L"42"}},
  };
}

TEST_F(SatelliteTexts, EveryTextFitsItsArgumentsInBothLanguages) {
  for (HINSTANCE satellite : {mENU, mDEU}) {
    // The handle is switched before the rows run, since LoadErrorText takes its pattern from
    // whatever satellite is current at the call.
    PluginManager::mhSatResHandle = satellite;
    for (const TextCase& c : TextCases()) {
      SCOPED_TRACE(::testing::Message() << "text " << c.id << (satellite == mENU ? " ENU" : " DEU"));
      const CString text = c.load();
      // Stops the test at the first missing text; the percent check below would pass on an empty
      // string and prove nothing.
      ASSERT_FALSE(text.IsEmpty());
      // Every conversion consumed its argument: nothing of a pattern is left.
      EXPECT_EQ(text.Find(L'%'), -1) << text.ToUtf8();
      for (const wchar_t* argument : c.arguments)
        EXPECT_NE(text.Find(argument), -1) << text.ToUtf8();
    }
  }
}

// A row left untranslated in one satellite gives two equal texts and fails. So does a row missing
// from both, because two empty texts are equal as well.
TEST_F(SatelliteTexts, LanguagesDifferAndKeepTheirLetters) {
  for (const TextCase& c : TextCases()) {
    PluginManager::mhSatResHandle = mENU;
    const CString english = c.load();
    PluginManager::mhSatResHandle = mDEU;
    const CString german = c.load();
    EXPECT_NE(english, german) << "text " << c.id;
  }
  // The scripts are UTF-8: a German text keeps its umlaut.
  CString pattern;
  // Read straight from the German library, so the pattern is tested without any formatting. The
  // letter searched for, U+00DF, is the two bytes C3 9F in UTF-8; a script read in a single-byte
  // code page would yield two other characters and the search would miss.
  ASSERT_TRUE(pattern.LoadString(mDEU, 102));
  EXPECT_NE(pattern.Find(L'\u00df'), -1) << pattern.ToUtf8();
}

TEST_F(SatelliteTexts, ReportErrorReplacesTheLastError) {
  PluginManager::mhSatResHandle = mENU;
  // A known old value first, so the equality below shows that the report replaced the text and did
  // not append to it or leave it alone.
  PluginManager::msLastError = CString(L"old");
  ReportError(TEXT_NOCONFIGURATION, L"plugins.xml");
  const CString reported = PluginManager::Instance()->GetLastPluginFramworkError();
  EXPECT_EQ(reported, LoadErrorText(TEXT_NOCONFIGURATION, L"plugins.xml"));
  EXPECT_NE(reported.Find(L"plugins.xml"), -1);
}

TEST_F(SatelliteTexts, WithoutSatelliteEveryTextIsEmpty) {
  PluginManager::mhSatResHandle = nullptr;  // this executable carries no such strings
  for (const TextCase& c : TextCases())
    EXPECT_TRUE(c.load().IsEmpty()) << "text " << c.id;
  // A report whose text cannot be loaded still overwrites the last error: "old" must give way to
  // an empty text, not survive as if it described the new failure. ErrorString is empty too,
  // because its fallback for unknown codes is text 117 from the same satellite.
  PluginManager::msLastError = CString(L"old");
  ReportError(TEXT_DLLTOOLARGE, L"/p/big.so", 2000000LL);
  EXPECT_TRUE(PluginManager::Instance()->GetLastPluginFramworkError().IsEmpty());
  EXPECT_TRUE(PluginManager::ErrorString(0xE0001234u).IsEmpty());
}

// A pattern that does not fit its arguments renders what it can instead of crashing.
TEST_F(SatelliteTexts, MismatchedPatternRendersWhatItCan) {
  for (HINSTANCE satellite : {mENU, mDEU}) {
    CString pattern;
    ASSERT_TRUE(pattern.LoadString(satellite, 102));  // a string and a 64-bit integer
    // The literal words before the first conversion do not depend on any argument, so they must
    // appear at position 0 however badly the arguments fit. The check for an empty lead matters
    // because searching for an empty string would prove nothing.
    const CString lead = pattern.Left(pattern.Find(L'%'));
    ASSERT_FALSE(lead.IsEmpty());
    CString text;
    text.Format(pattern, 5);  // an int where the string goes, nothing for the integer
    EXPECT_EQ(text.Find(lead), 0) << text.ToUtf8();
    // The same pattern with no arguments at all, so even the first conversion has nothing to read.
    text.Format(pattern);
    EXPECT_EQ(text.Find(lead), 0) << text.ToUtf8();
  }
}

// --- ErrorString -------------------------------------------------------------------------------

TEST(ErrorString, KnownCodeGivesTheSystemTextUpToItsFirstLineBreak) {
  for (DWORD code : {ERROR_FILE_NOT_FOUND, ERROR_ACCESS_DENIED, ERROR_MOD_NOT_FOUND, ERROR_BAD_EXE_FORMAT}) {
    SCOPED_TRACE(code);
    SetLastError(ERROR_SUCCESS);
    // With FORMAT_MESSAGE_ALLOCATE_BUFFER the system allocates the text and writes its address
    // through the buffer parameter, hence the cast of a pointer to this pointer. The memory
    // belongs to the caller and goes back through LocalFree once the CString has been made from
    // it.
    LPWSTR raw = nullptr;
    ASSERT_NE(FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_IGNORE_INSERTS,
                             nullptr, code, 0, reinterpret_cast<LPWSTR>(&raw), 0, nullptr),
              0u);
    const CString system(raw);
    LocalFree(raw);
    // System messages end in a carriage return and line feed. For "Text.\r\n" the index is 5, and
    // the first five characters are the expected result. An index of -1 or 0 would leave nothing
    // meaningful to compare, so the test stops there.
    const int lineBreak = system.Find(L'\r');
    ASSERT_GT(lineBreak, 0);

    const CString text = PluginManager::ErrorString(code);
    EXPECT_EQ(text, system.Left(lineBreak));
    EXPECT_EQ(text.Find(L'\n'), -1);
  }
}

// The code appears as eight lower-case hexadecimal digits followed by its low 16 bits in decimal:
// 0xE0001234 has the low word 0x1234, which is 4660. The expected text is built from the
// satellite's own pattern, so rewording text 117 does not break the test.
TEST_F(SatelliteTexts, UnknownCodeGivesText117WithHexAndLowWord) {
  for (HINSTANCE satellite : {mENU, mDEU}) {
    PluginManager::mhSatResHandle = satellite;
    CString pattern;
    ASSERT_TRUE(pattern.LoadString(satellite, 117));
    CString expected;
    expected.Format(pattern, L"e0001234 (4660)");
    const CString text = PluginManager::ErrorString(0xE0001234u);
    EXPECT_EQ(text, expected);
    EXPECT_NE(text.Find(L"e0001234 (4660)"), -1);
  }
  // Leading zeros, and the low word read unsigned.
  PluginManager::mhSatResHandle = mENU;
  // 0xFFFE read as a signed 16-bit number would print as -2; unsigned it is 65534. The four
  // leading zeros show that the hexadecimal part is padded to eight digits.
  EXPECT_NE(PluginManager::ErrorString(0x0000FFFEu).Find(L"0000fffe (65534)"), -1);
}

// --- the last error across threads -------------------------------------------------------------

TEST(LastError, ConcurrentWritersAndReadersSeeWholeTexts) {
  const CString saved = PluginManager::msLastError;
  // Each text repeats one letter at its own length, so a mixture of two writes, or a length paired
  // with the wrong characters, equals none of them. The empty text covers a switch between having
  // characters and having none.
  const std::vector<CString> texts = {CString(L'a', 300), CString(L'b', 7), CString(L'c', 1000), CString()};
  const auto known = [&texts](const CString& text) {
    for (const CString& t : texts)
      if (t == text) return true;
    return false;
  };
  // Set before any thread starts: readers count every text outside the list as torn, including one
  // left by an earlier test.
  PluginManager::msLastError = texts[0];
  PluginManager* manager = PluginManager::Instance();

  // Must equal the number of writer threads started below. A higher count would not reach zero,
  // and the readers would loop forever.
  std::atomic<int> writersLeft{4};
  std::atomic<int> torn{0};
  std::vector<std::thread> threads;
  for (int w = 0; w < 4; ++w) {
    // The index w is captured by value because the loop variable changes while the thread runs. It
    // also staggers the writers: in the same round, writers 0 to 3 store four different texts.
    threads.emplace_back([&, w] {
      for (int i = 0; i < 2000; ++i)
        PluginManager::msLastError = texts[(w + i) % texts.size()];
      --writersLeft;
    });
  }
  for (int r = 0; r < 4; ++r) {
    threads.emplace_back([&, r] {
      // Read until every writer is done, then once more.
      bool last = false;
      while (!last) {
        // The counter is read before the text, not after. When it shows zero, all writes have
        // finished, so the read that follows in this last pass sees the final state.
        last = writersLeft.load() == 0;
        // Even-numbered readers copy the static directly and odd-numbered ones go through the
        // manager's getter, so both ways of reading run against the writers.
        const CString text = (r % 2 == 0) ? CString(PluginManager::msLastError) : manager->GetLastPluginFramworkError();
        if (!known(text)) ++torn;
      }
    });
  }
  // The threads hold references to the texts and counters of this function, so they must be joined
  // before it returns; after that the results can be checked without a race.
  for (std::thread& t : threads)
    t.join();
  EXPECT_EQ(torn.load(), 0);
  EXPECT_TRUE(known(PluginManager::msLastError));
  PluginManager::msLastError = saved;
}

TEST_F(SatelliteTexts, ConcurrentReportsAndReads) {
  PluginManager::mhSatResHandle = mENU;
  // Both expected texts are loaded before the threads start and under the same handle the writer
  // will use. The handle then stays unchanged until both threads are joined.
  const CString restart = LoadErrorText(TEXT_RESTARTREFUSED, L"A");
  const CString exit = LoadErrorText(TEXT_EXITREFUSED, L"B");
  std::atomic<bool> done{false};
  std::atomic<int> unexpected{0};
  std::thread writer([&] {
    for (int i = 0; i < 500; ++i) {
      if (i % 2 == 0)
        ReportError(TEXT_RESTARTREFUSED, L"A");
      else
        ReportError(TEXT_EXITREFUSED, L"B");
    }
    // Set after the last report, so the reader keeps running for as long as reports are being
    // made. If the writer finishes first, the reader may make no pass at all.
    done = true;
  });
  std::thread reader([&] {
    while (!done.load()) {
      // SetUp has already built the manager, so this call finds it and does not construct one
      // while the writer is running.
      const CString text = PluginManager::Instance()->GetLastPluginFramworkError();
      // Three texts are legitimate: the two being reported, and the one from before the test,
      // which stays visible until the first report lands.
      if (text != restart && text != exit && text != mSavedError) ++unexpected;
    }
  });
  writer.join();
  reader.join();
  EXPECT_EQ(unexpected.load(), 0);
  // The writer's last round is i = 499, an odd number, so the exit text must be the one that
  // remains.
  EXPECT_EQ(CString(PluginManager::msLastError), exit);
}

}  // namespace
