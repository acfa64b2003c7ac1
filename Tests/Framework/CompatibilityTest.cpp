// Plug-ins built for another framework or another layout: the other standard-library ABI, a
// factory without the record of its build, another interface version, another compiler's key.
// Discovery refuses each before it makes an object, with a text that names both builds; a load
// refuses such a library should it replace a registered one. The same for the C plug-in
// interface's tables (Tests/Plugins/Hostile), which need no build record, and for the calls its
// table refuses: a stale or forged handle, the wrong thread or time.

#include "DiscoveryFolderTest.h"
#include "DiscoveryReport.h"
#include "ErrorLibrary.h"
#include "ErrorTexts.h"
#include "ManagerTestAccess.h"
#include "MessageLibrary.h"
#include "PluginBuildKey.h"
#include "PluginC.h"
#include "PluginFrameworkVersion.h"
#include "PluginManager.h"

#include "TestSupport/Files.h"
#include "TestSupport/Strings.h"
#include "TestSupport/TempFolder.h"
#include "TestSupport/ThisProcess.h"
#include "TestSupport/Wait.h"

#include "Platform/Com.h"
#include "Platform/Module.h"
#include "Platform/Window.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;
using TestSupport::Wide;

namespace {

const CString kOwnKey = CString::FromUtf8(PLUGINFRAMEWORK_BUILD_KEY);
const int kOwnInterface = PLUGINFRAMEWORK_INTERFACE_VERSION;

// The key of a plug-in built like this test but with the other libstdc++ string and list ABI.
CString OldAbiKey() {
  CString key = kOwnKey;
  key.Replace(L"C++11 string and list ABI", L"old string and list ABI");
  return key;
}

class CompatibilityTest : public DiscoveryFolderTest {
protected:
  struct Refusal {
    CString id;
    CString text;
  };
  // Each refused by discovery with its text: no record, and the report says why.
  void ExpectRefused(const std::vector<Refusal>& refusals) const {
    const auto entries = Entries();
    for (const Refusal& refusal : refusals) {
      SCOPED_TRACE(refusal.id.ToUtf8());
      EXPECT_FALSE(refusal.text.IsEmpty());
      EXPECT_EQ(manager->GetPluginMetadata(refusal.id), nullptr);
      const auto found = entries.find(refusal.id);
      ASSERT_NE(found, entries.end());
      EXPECT_EQ(found->second.mnOutcome, DiscoveryReport::OUTCOME_REJECTED);
      EXPECT_EQ(found->second.msText, refusal.text);
    }
  }
};

TEST_F(CompatibilityTest, DiscoveryRegistersOnlyPluginsBuiltForThisFramework) {
  const std::vector<Candidate> candidates = {
      {"compatible", COMPATIBLE_ALPHA}, {"oldabi", COMPATIBLE_OLDABI}, {"nobuildinfo", COMPATIBLE_NOBUILDINFO},
      {"otherinterface", COMPATIBLE_OTHERINTERFACE}, {"othercompiler", COMPATIBLE_OTHERCOMPILER}};
  ASSERT_EQ(Discover(candidates), ErrorLibrary::SUCCESSFUL);

  ASSERT_NE(manager->GetPluginMetadata(L"compatible"), nullptr);
  EXPECT_EQ(manager->GetPluginName(L"compatible"), L"Alpha");

  // The file name a candidate's library has in the folder.
  const auto name = [](const char* id) { return Wide(LibraryName({id, COMPATIBLE_ALPHA})); };
  const CString otherCompiler =
      L"Microsoft C++ ABI, Microsoft STL at iterator debug level 0, 64-bit pointers, 2-byte wchar_t, DLL C run-time";
  std::vector<Refusal> refusals = {
      {L"nobuildinfo", LoadErrorText(TEXT_NOBUILDKEY, name("nobuildinfo"), kOwnInterface, kOwnKey)},
      {L"otherinterface",
       LoadErrorText(TEXT_BUILDKEYMISMATCH, name("otherinterface"), 999, kOwnKey, kOwnInterface, kOwnKey)},
      {L"othercompiler", LoadErrorText(TEXT_BUILDKEYMISMATCH, name("othercompiler"), kOwnInterface, otherCompiler,
                                       kOwnInterface, kOwnKey)},
  };
  // Only a library of the C++11 ABI has a key that the other ABI changes.
  if (kOwnKey.Find(L"C++11 string and list ABI") >= 0) {
    refusals.push_back({L"oldabi", LoadErrorText(TEXT_BUILDKEYMISMATCH, name("oldabi"), kOwnInterface, OldAbiKey(),
                                                 kOwnInterface, kOwnKey)});
  }
  ExpectRefused(refusals);

  // The refused libraries were loaded for the read and freed; none made an object.
  const std::string events = Log();
  EXPECT_NE(events.find("compatible created"), std::string::npos) << events;
  for (const char* refused : {"oldabi", "nobuildinfo", "otherinterface", "othercompiler"}) {
    EXPECT_NE(events.find(std::string(refused) + " loaded"), std::string::npos) << refused << "\n" << events;
    EXPECT_NE(events.find(std::string(refused) + " unloaded"), std::string::npos) << refused << "\n" << events;
    EXPECT_EQ(events.find(std::string(refused) + " created"), std::string::npos) << refused << "\n" << events;
  }
}

TEST_F(CompatibilityTest, TheKeyNamesWhatDecidesTheLayout) {
  const std::string key = PLUGINFRAMEWORK_BUILD_KEY;
  EXPECT_EQ(std::string(PluginFrameworkBuildKey()), key);
  EXPECT_EQ(PluginFrameworkInterfaceVersion(), static_cast<unsigned>(PLUGINFRAMEWORK_INTERFACE_VERSION));
  EXPECT_EQ(std::string(PluginFrameworkVersion()), PLUGINFRAMEWORK_VERSION_STRING);
  EXPECT_NE(key.find(sizeof(void*) == 8 ? "64-bit pointers" : "32-bit pointers"), std::string::npos) << key;
  EXPECT_NE(key.find(std::to_string(sizeof(wchar_t)) + "-byte wchar_t"), std::string::npos) << key;
  EXPECT_LT(key.size(), static_cast<std::size_t>(PLUGIN_BUILD_KEY_CAPACITY));
}

TEST_F(CompatibilityTest, ALoadRefusesALibraryReplacedAfterDiscovery) {
  const Candidate compatible{"replaced", COMPATIBLE_ALPHA};
  ASSERT_EQ(Discover({compatible}), ErrorLibrary::SUCCESSFUL);
  ASSERT_TRUE(ManagerTestAccess::Start(*manager));
  // A new file under the same name, as an update would leave it.
  fs::remove(folder / LibraryName(compatible));
  fs::copy_file(COMPATIBLE_OTHERINTERFACE, folder / LibraryName(compatible));
  const std::string before = Log();

  // Not the file that was probed: it is not even loaded.
  EXPECT_EQ(manager->LoadPlugin(L"replaced", nullptr), ErrorLibrary::DLLMISSING);
  EXPECT_FALSE(manager->IsAPluginLoaded());
  EXPECT_EQ(manager->GetLastPluginFramworkError(), LoadErrorText(TEXT_LIBRARYCHANGED, Wide(LibraryName(compatible))));
  const std::string after = Log().substr(before.size());
  EXPECT_EQ(after.find("otherinterface loaded"), std::string::npos) << after;
  EXPECT_EQ(after.find("created"), std::string::npos) << after;
}

TEST_F(CompatibilityTest, DiscoveryChecksEachCTableBeforeItRegistersThePlugin) {
  const std::vector<Candidate> candidates = {
      {"plain", HOSTILE_PLAIN}, {"larger", HOSTILE_LARGER},   {"zero", HOSTILE_ZERO},   {"small", HOSTILE_SMALL},
      {"newer", HOSTILE_NEWER}, {"nostart", HOSTILE_NOSTART}, {"noend", HOSTILE_NOEND}, {"fails", HOSTILE_FAILS},
      {"both", HOSTILE_BOTH}};
  ASSERT_EQ(Discover(candidates), ErrorLibrary::SUCCESSFUL);

  // No build record needed; a table larger than the framework knows is taken, the rest ignored.
  for (const wchar_t* accepted : {L"plain", L"larger"}) {
    SCOPED_TRACE(CString(accepted).ToUtf8());
    ASSERT_NE(manager->GetPluginMetadata(accepted), nullptr);
    EXPECT_EQ(manager->GetPluginName(accepted), L"Alpha");
  }
  const auto name = [](const char* id) { return Wide(LibraryName({id, HOSTILE_PLAIN})); };
  const int fullSize = static_cast<int>(sizeof(PluginCPlugin));
  ExpectRefused({
      {L"zero", LoadErrorText(TEXT_CTABLEEMPTY, name("zero"))},
      {L"small", LoadErrorText(TEXT_CTABLETOOSMALL, name("small"), 8, 1, fullSize)},
      {L"newer", LoadErrorText(TEXT_CTABLEVERSION, name("newer"), 2, static_cast<int>(PLUGINC_VERSION))},
      {L"nostart", LoadErrorText(TEXT_CCALLBACKMISSING, name("nostart"), CString(L"OnStart"))},
      {L"noend", LoadErrorText(TEXT_CCALLBACKMISSING, name("noend"), CString(L"OnEnd"))},
      {L"fails", LoadErrorText(TEXT_CENTRYFAILED, name("fails"), -9)},
      {L"both", LoadErrorText(TEXT_CAMBIGUOUS, name("both"))},
  });

  // The entry ran for all but the ambiguous library; a table that holds its end was told of it,
  // the accepted ones after the probe; the entry's own request was refused, as nothing is bound.
  const std::string events = Log();
  for (const char* ran : {"plain", "larger", "zero", "small", "newer", "nostart", "noend", "fails"}) {
    EXPECT_NE(events.find(std::string(ran) + " entry\n"), std::string::npos) << ran << "\n" << events;
    EXPECT_NE(events.find(std::string(ran) + " entry-request " + std::to_string(PLUGINC_NOTBOUND) + "\n"),
              std::string::npos)
        << ran << "\n" << events;
  }
  EXPECT_EQ(events.find("both entry"), std::string::npos) << events;
  for (const char* ended : {"plain", "larger", "newer", "nostart"})
    EXPECT_NE(events.find(std::string(ended) + " end\n"), std::string::npos) << ended << "\n" << events;
  for (const char* notEnded : {"zero", "small", "noend", "fails"})
    EXPECT_EQ(events.find(std::string(notEnded) + " end\n"), std::string::npos) << notEnded << "\n" << events;
}

// The load asks the entry again: one that fails then is not loaded, with its text.
TEST_F(CompatibilityTest, ALoadRefusesACPluginWhoseEntryFailsThen) {
  const Candidate plain{"failsatload", HOSTILE_PLAIN};
  ASSERT_EQ(Discover({plain}), ErrorLibrary::SUCCESSFUL);
  ASSERT_TRUE(ManagerTestAccess::Start(*manager));
  TestSupport::SetEnvironment("HOSTILE_ENTRY_FAILS", "1");
  EXPECT_EQ(manager->LoadPlugin(L"failsatload", nullptr), ErrorLibrary::NOTSUCCESSFUL);
  TestSupport::SetEnvironment("HOSTILE_ENTRY_FAILS", "");
  EXPECT_FALSE(manager->IsAPluginLoaded());
  EXPECT_EQ(manager->GetLastPluginFramworkError(), LoadErrorText(TEXT_CENTRYFAILED, Wide(LibraryName(plain)), -11));
  EXPECT_EQ(manager->LoadPlugin(L"failsatload", nullptr), ErrorLibrary::SUCCESSFUL);
  manager->UnloadLoadedPlugin(false);
}

int32_t PLUGINC_CALL IdleJob(void*, PluginCJobHandle) { return PLUGINC_SUCCESSFUL; }

// A job that runs until it is asked to stop, through the table it is given.
struct JobContext {
  const PluginCFramework* f;
  PluginCHandle self;
};
int32_t PLUGINC_CALL JobUntilAbort(void* context, PluginCJobHandle job) {
  const auto* c = static_cast<const JobContext*>(context);
  int32_t abort = 0;
  while (c->f->JobIsAbortRequested(c->self, job, &abort) == PLUGINC_SUCCESSFUL && !abort)
    std::this_thread::yield();
  // A failure would show the framework's warning box, which this test has no presenter for.
  return PLUGINC_SUCCESSFUL;
}

// The framework's table refuses, with its result codes, every call its header forbids: a handle
// that is made up or has ended, a function called from a thread or at a time it does not allow,
// a bad argument; and it keeps the buffer convention of its strings.
TEST_F(CompatibilityTest, TheCFrameworkTableRefusesWhatItsHeaderForbids) {
  const Candidate plain{"bound", HOSTILE_PLAIN};
  ASSERT_EQ(Discover({plain}), ErrorLibrary::SUCCESSFUL);
  ASSERT_TRUE(ManagerTestAccess::Start(*manager));
  ASSERT_EQ(manager->LoadPlugin(L"bound", nullptr), ErrorLibrary::SUCCESSFUL);
  // The table and handle of the loaded object, as the plug-in keeps them.
  const PluginCFramework* f = nullptr;
  PluginCHandle self = nullptr;
  {
    HMODULE library = LoadLibraryW(Wide((folder / LibraryName(plain)).string()));
    ASSERT_NE(library, nullptr);
    using Binding = void (*)(const PluginCFramework**, PluginCHandle*);
    auto binding = reinterpret_cast<Binding>(GetProcAddress(library, "HostileBinding"));
    ASSERT_NE(binding, nullptr);
    binding(&f, &self);
    FreeLibrary(library);
  }
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f->size, sizeof(PluginCFramework));
  EXPECT_EQ(f->version, PLUGINC_VERSION);
  int32_t status = 0;
  ASSERT_EQ(f->GetStatus(self, &status), PLUGINC_SUCCESSFUL);
  EXPECT_EQ(status, PLUGINC_LOADED);

  // Made-up handles: null, a neighbour's number, the address of something else.
  int local = 0;
  for (PluginCHandle forged : {PluginCHandle(nullptr), reinterpret_cast<PluginCHandle>(reinterpret_cast<uintptr_t>(self) + 2),
                               reinterpret_cast<PluginCHandle>(&local), reinterpret_cast<PluginCHandle>(uintptr_t(1))}) {
    EXPECT_EQ(f->GetStatus(forged, &status), PLUGINC_BADHANDLE);
    EXPECT_EQ(f->RequestStop(forged), PLUGINC_BADHANDLE);
    EXPECT_EQ(f->SetStatus(forged, PLUGINC_STOPPED), PLUGINC_BADHANDLE);
  }

  // The wrong thread or time.
  EXPECT_EQ(f->AddMessage(self, 0x8123u), PLUGINC_WRONGTIME) << "only in the entry";
  int32_t fromOther = 0;
  std::thread([&] { fromOther = f->AddMessage(self, 0x8123u); }).join();
  EXPECT_EQ(fromOther, PLUGINC_WRONGTHREAD);
  EXPECT_EQ(f->EndPluginThread(self), PLUGINC_WRONGTHREAD);
  EXPECT_EQ(f->SetThreadMainWindow(self, nullptr), PLUGINC_WRONGTHREAD);
  PluginCWindow window = nullptr;
  const PluginCChar text[] = {'x', 0};
  EXPECT_EQ(f->WindowCreate(self, nullptr, text, nullptr, nullptr, &window), PLUGINC_WRONGTIME)
      << "no window was asked for";
  PluginCJobHandle job = nullptr;
  ASSERT_EQ(f->JobCreate(self, IdleJob, nullptr, &job), PLUGINC_SUCCESSFUL);
  EXPECT_EQ(f->JobProgress(self, job, 1, 1), PLUGINC_WRONGTHREAD) << "only the job's own thread";
  EXPECT_EQ(f->JobIsRunning(self, reinterpret_cast<PluginCJobHandle>(self), &status), PLUGINC_BADHANDLE);
  EXPECT_EQ(f->JobDestroy(self, job), PLUGINC_SUCCESSFUL);
  EXPECT_EQ(f->JobIsRunning(self, job, &status), PLUGINC_BADHANDLE) << "destroyed";
  // A running job cannot begin again.
  JobContext context{f, self};
  ASSERT_EQ(f->JobCreate(self, JobUntilAbort, &context, &job), PLUGINC_SUCCESSFUL);
  ASSERT_EQ(f->JobBegin(self, job, nullptr, 0), PLUGINC_SUCCESSFUL);
  EXPECT_EQ(f->JobIsRunning(self, job, &status), PLUGINC_SUCCESSFUL);
  EXPECT_EQ(status, 1);
  EXPECT_EQ(f->JobBegin(self, job, nullptr, 0), PLUGINC_WRONGTIME);
  EXPECT_EQ(f->JobSetAbort(self, job, 1), PLUGINC_SUCCESSFUL);
  EXPECT_EQ(f->JobShutdown(self, job), PLUGINC_SUCCESSFUL);
  EXPECT_EQ(f->JobIsRunning(self, job, &status), PLUGINC_SUCCESSFUL);
  EXPECT_EQ(status, 0);
  int32_t result = 0;
  EXPECT_EQ(f->JobGetResult(self, job, &result), PLUGINC_SUCCESSFUL);
  EXPECT_EQ(result, PLUGINC_SUCCESSFUL);
  EXPECT_EQ(f->JobDestroy(self, job), PLUGINC_SUCCESSFUL);

  // Bad arguments.
  uint32_t id = 0;
  uint32_t length = 0;
  EXPECT_EQ(f->GetStatus(self, nullptr), PLUGINC_BADARGUMENT);
  EXPECT_EQ(f->GetMessageId(self, 0, &id), PLUGINC_BADARGUMENT);
  EXPECT_EQ(f->GetMessageId(self, 18, &id), PLUGINC_BADARGUMENT);
  EXPECT_EQ(f->WindowSetText(self, reinterpret_cast<PluginCWindow>(&local), text), PLUGINC_BADARGUMENT);
  EXPECT_EQ(f->WindowShow(self, reinterpret_cast<PluginCWindow>(&local), 1), PLUGINC_BADARGUMENT);
  ASSERT_EQ(f->GetMessageId(self, PLUGINC_MSG_DESTROY, &id), PLUGINC_SUCCESSFUL);
  EXPECT_EQ(id, MessageLibrary::UWM_MGRTOPLGWND_DESTROY_MSG);

  // The plug-in's own strings and declared messages (none).
  PluginCChar name[16] = {};
  ASSERT_EQ(f->GetStringResource(self, 0, 1001, name, 16, &length), PLUGINC_SUCCESSFUL);
  EXPECT_EQ(length, 5u);
  EXPECT_EQ(name[0], 'A');
  uint32_t declared[4];
  ASSERT_EQ(f->GetDeclaredMessages(self, declared, 4, &length), PLUGINC_SUCCESSFUL);
  EXPECT_EQ(length, 0u);

  // Strings: the whole length, as much as fits with a zero.
  ASSERT_EQ(f->GetId(self, nullptr, 0, &length), PLUGINC_SUCCESSFUL);
  EXPECT_EQ(length, 5u);
  PluginCChar cut[3] = {'?', '?', '?'};
  ASSERT_EQ(f->GetId(self, cut, 3, &length), PLUGINC_SUCCESSFUL);
  EXPECT_EQ(length, 5u);
  EXPECT_EQ(cut[0], 'b');
  EXPECT_EQ(cut[1], 'o');
  EXPECT_EQ(cut[2], 0);

  // After its end the handle is stale for every function.
  const std::size_t logged = Log().size();
  manager->UnloadLoadedPlugin(false);
  EXPECT_NE(Log().substr(logged).find("plain end\n"), std::string::npos);
  EXPECT_EQ(f->GetStatus(self, &status), PLUGINC_BADHANDLE);
  EXPECT_EQ(f->RequestStop(self), PLUGINC_BADHANDLE);
  EXPECT_EQ(f->GetId(self, nullptr, 0, &length), PLUGINC_BADHANDLE);
  EXPECT_EQ(f->JobCreate(self, IdleJob, nullptr, &job), PLUGINC_BADHANDLE);
  EXPECT_EQ(f->PostToPluginThread(self, 0x8123u, 0, 0), PLUGINC_BADHANDLE);
}

// No exception leaves a callback of the C++ layer: a constructor that throws refuses the plug-in,
// a CreatePluginWindow that throws fails the load, an OnStart that throws leaves the plug-in
// loaded; each time the last error names the library, the callback and what was thrown.
TEST_F(CompatibilityTest, TheCppLayerReportsWhatACallbackThrows) {
  const auto name = [](const char* id) { return Wide(LibraryName({id, LAYER_THROWS})); };
  ASSERT_EQ(Discover({{"layer", LAYER_THROWS}, {"layerctor", LAYER_CONSTRUCTORTHROWS},
                      {"layerwindow", LAYER_WINDOWTHROWS}}),
            ErrorLibrary::SUCCESSFUL);
  ExpectRefused({{L"layerctor", LoadErrorText(TEXT_CCALLBACKFAILED, name("layerctor"), CString(L"the constructor"),
                                              CString(L"no object today"))}});

  ASSERT_TRUE(ManagerTestAccess::Start(*manager));
  CView view;
  const RECT rect{0, 0, 100, 100};
  ASSERT_TRUE(view.Create(nullptr, L"view", WS_CHILD, rect, nullptr, 1));
  EXPECT_EQ(manager->LoadPlugin(L"layerwindow", &view), ErrorLibrary::NOTSUCCESSFUL);
  EXPECT_FALSE(manager->IsAPluginLoaded());
  EXPECT_EQ(manager->GetLastPluginFramworkError(),
            LoadErrorText(TEXT_CCALLBACKFAILED, name("layerwindow"), CString(L"CreatePluginWindow"),
                          CString(L"no window today")));

  ASSERT_EQ(manager->LoadPlugin(L"layer", &view), ErrorLibrary::SUCCESSFUL);
  const struct {
    WPARAM parameter;
    const wchar_t* what;
  } starts[] = {{1, L"no start today"}, {2, L"an exception of an unknown type"}};
  for (const auto& start : starts) {
    PluginManager::msLastError = CString();
    manager->PostPluginMessage(MessageLibrary::UWM_MGRTOPLG_START_MSG, start.parameter, 0);
    const CString expected = LoadErrorText(TEXT_CCALLBACKFAILED, name("layer"), CString(L"OnStart"), CString(start.what));
    TestSupport::WaitFor([&] { return manager->GetLastPluginFramworkError() == expected; });
    EXPECT_EQ(manager->GetLastPluginFramworkError(), expected);
  }
  EXPECT_TRUE(manager->IsAPluginLoaded());
  manager->UnloadLoadedPlugin(false);
  view.DestroyWindow();
}

}  // namespace
