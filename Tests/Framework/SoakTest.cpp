// A seeded random run of host actions (load, unload, posted commands, deleting and recreating
// the manager) and plug-in actions (every request, self-unload, status changes, worker jobs),
// checked after every step against what the framework promises:
//   - at most one plug-in object exists, and only the loaded plug-in's libraries are loaded;
//   - a request is acted on only for the plug-in that made it (no start reaches another object,
//     no queued request of an earlier object unloads a newer one);
//   - the host's main window gets a restart, shutdown or close only as often as plug-ins whose
//     records permit it asked for one;
//   - every library is gone after each unload and no thread is left at the end.
// PLUGIN_SOAK_STEPS sets the length (default 2000), PLUGIN_SOAK_SEED the seed (default: from the
// clock). The seed is printed at the start and with every failure, so a failing run repeats with
//   PLUGIN_SOAK_SEED=<seed> PLUGIN_SOAK_STEPS=<steps> ./FrameworkSoakTest

#include "AbstractPlugin.h"
#include "ErrorLibrary.h"
#include "FaultCommands.h"
#include "ManagerTestAccess.h"
#include "PluginManager.h"
#include "RecorderHost.h"
#include "TestSupport/Strings.h"

#include "Platform/App.h"

#include <gtest/gtest.h>

#include <memory>

#include <chrono>
#include <cstdlib>
#include <iostream>
#include <map>
#include <random>
#include <string>
#include <vector>

using namespace recorder_host;

namespace {

const std::string kWindowed = FAULT_LIB_WINDOWED;
const std::string kNoWindow = FAULT_LIB_NOWINDOW;

struct SoakRecord {
  const wchar_t* id;
  std::vector<std::string> libraries;
  bool stay;
  bool restart;
  bool exitApp;
  bool shutdown;
};

const SoakRecord kRecords[] = {
    {L"all", {kWindowed}, false, true, true, true},
    {L"none", {kNoWindow}, false, false, false, false},
    {L"stay", {kWindowed}, true, false, false, false},
    {L"pair", {kNoWindow, kWindowed}, false, false, false, true},
};

unsigned long long EnvNumber(const char* name, unsigned long long fallback) {
  const char* value = std::getenv(name);
  return value != nullptr && *value != '\0' ? std::strtoull(value, nullptr, 10) : fallback;
}

class Soak {
public:
  explicit Soak(CView* view) : mpView(view) {}

  void NewManager() {
    mpManager = PluginManager::Instance();
    ASSERT_NE(mpManager, nullptr);
    ASSERT_TRUE(ManagerTestAccess::Start(*mpManager));
    for (const SoakRecord& soak : kRecords) {
      TestPluginRecord record;
      record.id = soak.id;
      record.name = CString(L"Soak ") + soak.id;
      for (const std::string& library : soak.libraries)
        record.libraries.insert(CString::FromUtf8(library));
      record.stayLoaded = soak.stay;
      record.canRestart = soak.restart;
      record.canExitApp = soak.exitApp;
      record.canShutdown = soak.shutdown;
      ManagerTestAccess::Register(*mpManager, record);
    }
    mpLoaded = nullptr;
  }

  void DeleteManager() {
    delete mpManager;
    mpManager = nullptr;
    mpLoaded = nullptr;
    CheckAllLibrariesGone("after deleting the manager");
  }

  void Load(const SoakRecord& record) {
    ASSERT_EQ(mpManager->LoadPlugin(record.id, mpView), ErrorLibrary::SUCCESSFUL) << CString(record.id).ToUtf8();
    mpLoaded = &record;
    AbstractPlugin* plugin = ManagerTestAccess::LoadedPlugin(*mpManager);
    ASSERT_NE(plugin, nullptr);
    // Thread ids are never reused and nothing was tallied since the new thread began, so its
    // own tallies start here.
    mnLoadedThread = plugin->m_nThreadID;
    mnLoadedStarts = 0;
    mbLoadedEnded = false;
  }

  void Unload(bool exitApp) {
    if (exitApp && mpLoaded != nullptr && mpManager->IsAPluginLoaded() && mpLoaded->exitApp)
      ++mnHostExits;
    mpManager->UnloadLoadedPlugin(exitApp);
    mpLoaded = nullptr;
    CheckAllLibrariesGone("after the host's unload");
  }

  void Command(FaultCommand command, LPARAM argument) {
    mpManager->PostPluginMessage(FAULT_COMMAND_MSG, command, argument);
  }

  // The freshly loaded plug-in asks for a start; once it arrives, every request queued before
  // it by earlier objects has been handled, and none of them may have unloaded this one.
  void CheckFreshPluginSurvivesOldRequests() {
    const DWORD thread = mnLoadedThread;
    const int before = StartsOf(thread);
    Command(FC_START, 0);
    ASSERT_TRUE(WaitFor([&] { return StartsOf(thread) > before; })) << "no start reached thread " << thread;
    EXPECT_TRUE(mpManager->IsAPluginLoaded());
    const PluginMetadata* record = mpManager->GetLoadedPluginMetadata();
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->GetID(), CString(mpLoaded->id));
  }

  // Lets the posted work be served: until a start asked for now reaches the loaded plug-in, or
  // its thread has ended, or nothing is loaded any more.
  void Settle() {
    if (mpLoaded == nullptr)
      return;
    const DWORD thread = mnLoadedThread;
    const int before = StartsOf(thread);
    Command(FC_START, 0);
    EXPECT_TRUE(WaitFor([&] { return StartsOf(thread) > before || Ended(thread) || !mpManager->IsAPluginLoaded(); }))
        << "the loaded plug-in on thread " << thread << " neither answers nor ends";
  }

  void CheckInvariants() {
    Update();
    std::map<std::string, int>& count = mCount;
    std::map<std::string, int>& permitted = mPermitted;
    const int alive = count["created"] - count["destroyed"];
    EXPECT_TRUE(alive == 0 || alive == 1) << alive << " plug-in objects alive";
    EXPECT_EQ(count["foreign-start"], 0);
    EXPECT_LE(count["reboot"], permitted["asked-restart"]);
    EXPECT_LE(count["shutdown"], permitted["asked-shutdown"]);
    EXPECT_LE(count["close"], permitted["asked-exit"] + permitted["asked-unload"] + mnHostExits);
    EXPECT_LE(count["seticon"], count["asked-icon"]);

    // With a plug-in loaded and no unload running, no other plug-in's library is loaded.
    if (mpLoaded != nullptr && mpManager != nullptr && mpManager->IsAPluginLoaded()) {
      for (const std::string& library : {kWindowed, kNoWindow}) {
        bool mine = false;
        for (const std::string& own : mpLoaded->libraries)
          mine |= own == library;
        if (!mine) {
          EXPECT_TRUE(LibraryGone(library)) << library << " loaded beside " << CString(mpLoaded->id).ToUtf8();
        }
      }
    }
  }

  // With every library gone no plug-in code runs, so only this thread can record: the events
  // read into the tallies are dropped here, which keeps the recorder small however long the run.
  void CheckAllLibrariesGone(const char* when) {
    bool gone = true;
    for (const std::string& library : {kWindowed, kNoWindow}) {
      const bool libraryGone = LibraryGone(library);
      gone &= libraryGone;
      EXPECT_TRUE(libraryGone) << library << " " << when;
    }
    Update();
    EXPECT_EQ(mCount["created"], mCount["destroyed"]) << when;
    if (gone && mCount["created"] == mCount["destroyed"]) {
      RecorderClear();
      mnSeen = 0;
    }
  }

  int Total(const std::string& what) {
    Update();
    return mCount[what];
  }

  PluginManager* mpManager = nullptr;
  const SoakRecord* mpLoaded = nullptr;

private:
  // Reads the events recorded since the last call into the tallies: counts per kind, and the
  // starts and the end of the loaded plug-in's thread (the only thread a check asks about).
  void Update() {
    const int total = RecorderCount();
    for (; mnSeen < total; ++mnSeen) {
      char who[64];
      char what[64];
      long long a = 0;
      long long b = 0;
      if (!RecorderGet(mnSeen, who, sizeof who, what, sizeof what, &a, &b))
        continue;
      const std::string kind = what;
      ++mCount[kind];
      if (b != 0)
        ++mPermitted[kind];
      if (b == 0 || static_cast<DWORD>(b) != mnLoadedThread)
        continue;
      if (kind == "start")
        ++mnLoadedStarts;
      else if (kind == "exit-instance")
        mbLoadedEnded = true;
    }
  }

  bool Ended(DWORD thread) {
    Update();
    return thread == mnLoadedThread && mbLoadedEnded;
  }

  int StartsOf(DWORD thread) {
    Update();
    return thread == mnLoadedThread ? mnLoadedStarts : 0;
  }

  int mnSeen = 0;
  std::map<std::string, int> mCount;
  std::map<std::string, int> mPermitted;
  int mnLoadedStarts = 0;
  bool mbLoadedEnded = false;

  CView* mpView;
  DWORD mnLoadedThread = 0;
  int mnHostExits = 0;
};

class SoakTest : public ::testing::Test {
protected:
  void SetUp() override {
    TestSupport::SetEnvironment("LANGUAGE", "en_US");
    RecorderClear();
    scene = std::make_unique<HostScene>(L"SoakTest");
    ASSERT_TRUE(scene->created);
    app = &scene->app;
    mainWindow = &scene->mainWindow;
    view = &scene->view;
  }
  void TearDown() override { scene.reset(); }

  std::unique_ptr<HostScene> scene;
  CWinApp* app = nullptr;
  HostWindow* mainWindow = nullptr;
  CView* view = nullptr;
};

TEST_F(SoakTest, RandomHostAndPluginActions) {
  const unsigned long long seed = EnvNumber(
      "PLUGIN_SOAK_SEED", static_cast<unsigned long long>(std::chrono::system_clock::now().time_since_epoch().count()));
  const unsigned long long steps = EnvNumber("PLUGIN_SOAK_STEPS", 2000);
  std::cout << "soak: PLUGIN_SOAK_SEED=" << seed << " PLUGIN_SOAK_STEPS=" << steps << std::endl;
  std::mt19937_64 random(seed);
  auto chance = [&](unsigned percent) { return random() % 100 < percent; };

  const int threadsBefore = ThreadBaseline();
  Soak soak(view);
  soak.NewManager();
  const FaultCommand commands[] = {FC_START,       FC_STOP,  FC_UNLOAD,     FC_RESTART,   FC_EXIT,
                                   FC_SHUTDOWN,    FC_ICON,  FC_SELF_UNLOAD, FC_QUIT,      FC_SET_STATUS,
                                   FC_JOB_BEGIN,   FC_JOB_BEGIN, FC_JOB_SHUTDOWN};
  const int statuses[] = {AbstractPlugin::LOADED, AbstractPlugin::STARTED, AbstractPlugin::STOPPED,
                          AbstractPlugin::NOTRESPONSIVE, AbstractPlugin::LOADEDNOTRESPONSIVE};

  for (unsigned long long step = 0; step < steps && !HasFailure(); ++step) {
    const unsigned action = static_cast<unsigned>(random() % 100);
    SCOPED_TRACE(testing::Message() << "PLUGIN_SOAK_SEED=" << seed << " step " << step << " action " << action);
    if (action < 25) {
      soak.Load(kRecords[random() % std::size(kRecords)]);
      if (chance(30))
        soak.CheckFreshPluginSurvivesOldRequests();
    } else if (action < 35) {
      soak.Unload(chance(30));
    } else if (action < 90) {
      const FaultCommand command = commands[random() % std::size(commands)];
      LPARAM argument = static_cast<LPARAM>(random() % 2);
      if (command == FC_SET_STATUS)
        argument = statuses[random() % std::size(statuses)];
      soak.Command(command, argument);
    } else if (action < 93) {
      soak.DeleteManager();
      soak.NewManager();
    } else {
      soak.Settle();
    }
    Pump();
    soak.CheckInvariants();
  }

  soak.DeleteManager();
  Pump();
  EXPECT_TRUE(WaitFor([&] { return ThreadCount() <= threadsBefore; }))
      << ThreadCount() << " threads left, " << threadsBefore << " before (seed " << seed << ")";
  std::cout << "soak: " << soak.Total("created") << " plug-in objects, " << soak.Total("command")
            << " commands, " << soak.Total("job-ended") << " jobs" << std::endl;
}

}  // namespace
