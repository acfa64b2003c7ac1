// Plug-ins and hosts that misbehave: libraries that vanish after discovery, plug-in code that
// throws, windows and threads that end early, a manager deleted with a request still queued.
// Each case ends in a clear result (a skipped plug-in or a failed load), the host thread still
// serving, and every plug-in object and library gone.

#include "AbstractPlugin.h"
#include "ErrorLibrary.h"
#include "FaultCommands.h"
#include "ManagerTestAccess.h"
#include "PluginManager.h"
#include "RecorderHost.h"
#include "TestSupport/Strings.h"
#include "TestSupport/TempFolder.h"

#include "Platform/App.h"
#include "Platform/Com.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

namespace fs = std::filesystem;
using namespace recorder_host;

namespace {

const std::string kWindowed = FAULT_LIB_WINDOWED;
const std::string kNoWindow = FAULT_LIB_NOWINDOW;
const std::string kFactoryThrows = FAULT_LIB_FACTORYTHROWS;
const std::string kCtorThrows = FAULT_LIB_CTORTHROWS;
const std::string kForceLoadThrows = FAULT_LIB_FORCELOADTHROWS;
const std::string kWindowThrows = FAULT_LIB_WINDOWTHROWS;
const std::string kAllLibraries[] = {kWindowed, kNoWindow, kFactoryThrows, kCtorThrows, kForceLoadThrows, kWindowThrows};

using TestSupport::Wide;

class FaultTest : public HostSuite<FaultTest> {
protected:
  void SetUp() override {
    RecorderClear();
    threadsBefore = ThreadBaseline();
    app->m_pMainWnd = mainWindow;
    manager = PluginManager::Instance();
    ASSERT_NE(manager, nullptr);
    ASSERT_TRUE(ManagerTestAccess::Start(*manager));
  }

  void TearDown() override {
    if (manager != nullptr) {
      ManagerTestAccess::Stop(*manager);
      delete manager;
      manager = nullptr;
    }
    Pump();
    app->m_pMainWnd = mainWindow;
    for (const std::string& path : kAllLibraries)
      EXPECT_TRUE(LibraryGone(path)) << path;
    EXPECT_EQ(Count("", "created"), Count("", "destroyed"));
    EXPECT_TRUE(WaitFor([&] { return ThreadCount() <= threadsBefore; })) << ThreadCount() << " threads, "
                                                                            << threadsBefore << " before";
    LeaveFolder();
  }

  void Register(const CString& id, std::set<CString> libraries, bool force = false, bool stay = false) {
    TestPluginRecord record;
    record.id = id;
    record.name = L"Plug-in " + id;
    record.libraries = std::move(libraries);
    record.forceLoad = force;
    record.stayLoaded = stay;
    ManagerTestAccess::Register(*manager, record);
  }

  void Command(FaultCommand command, LPARAM argument = 0) {
    manager->PostPluginMessage(FAULT_COMMAND_MSG, command, argument);
  }

  bool WaitForEvent(const std::string& who, const std::string& what, int count = 1) {
    return WaitFor([&] { return Count(who, what) >= count; });
  }

  // A plug-in folder with "plugins.xml" activating every id and one descriptor per plug-in,
  // each naming a copy of the library in the folder. Discovery then runs on it.
  int DiscoverIn(const std::vector<std::pair<std::string, std::string>>& plugins) {
    LeaveFolder();
    mFolder.emplace("fault-test");
    folder = mFolder->Path();
    std::ofstream configuration(folder / "plugins.xml");
    configuration << "<plugins forceloading=\"no\">\n";
    for (const auto& [id, library] : plugins) {
      configuration << "  <plugin id=\"" << id << "\" active=\"yes\"/>\n";
      const std::string copy = fs::path(library).filename().string();
      fs::copy_file(library, folder / copy, fs::copy_options::overwrite_existing);
      std::ofstream(folder / (id + ".xml")) << "<plugin id=\"" << id << "\" active=\"yes\">\n  <dll name=\""
                                            << copy << "\"/>\n</plugin>\n";
    }
    configuration << "</plugins>\n";
    configuration.close();
    if (FAILED(CoInitializeEx(nullptr, COINIT_MULTITHREADED)))
      return -101;
    const int result = ManagerTestAccess::Discover(*manager, Wide((folder / "plugins.xml").string()),
                                                   Wide(folder.string()));
    CoUninitialize();
    return result;
  }

  // Discovery leaves the current directory in the folder, and Windows removes no folder that
  // is a process's current directory.
  void LeaveFolder() {
    if (mFolder) {
      std::error_code ignored;
      fs::current_path(folder.parent_path(), ignored);
      mFolder.reset();
    }
  }

  PluginManager* manager = nullptr;
  std::optional<TestSupport::TempFolder> mFolder;
  fs::path folder;
  int threadsBefore = 0;

};


// Between discovery and the load, the library file is deleted, replaced by a text file, or
// truncated to nothing.
TEST_F(FaultTest, LibraryChangedBetweenDiscoveryAndLoadFailsTheLoadOnly) {
  const std::function<void(const fs::path&)> changes[] = {
      [](const fs::path& file) { fs::remove(file); },
      [](const fs::path& file) {
        const fs::path text = file.string() + ".new";
        std::ofstream(text) << "this is not a library\n";
        fs::rename(text, file);
      },
      [](const fs::path& file) { fs::resize_file(file, 0); },
  };
  for (std::size_t i = 0; i < std::size(changes); ++i) {
    SCOPED_TRACE(i);
    RecorderClear();
    ASSERT_EQ(DiscoverIn({{"F", kWindowed}, {"G", kNoWindow}}), ErrorLibrary::SUCCESSFUL);
    ASSERT_NE(manager->GetPluginMetadata(L"F"), nullptr);
    EXPECT_FALSE(manager->GetPluginName(L"F").IsEmpty());
    const fs::path copy = folder / fs::path(kWindowed).filename();
    ASSERT_TRUE(LibraryGone(copy.string()));
    changes[i](copy);

    EXPECT_EQ(manager->LoadPlugin(L"F", view), ErrorLibrary::DLLMISSING);
    EXPECT_FALSE(manager->IsAPluginLoaded());
    EXPECT_EQ(ManagerTestAccess::LibraryCount(*manager), 0u);
    // The host goes on: the other plug-in loads, runs and unloads.
    ASSERT_EQ(manager->LoadPlugin(L"G", view), ErrorLibrary::SUCCESSFUL);
    Command(FC_START);
    EXPECT_TRUE(WaitForEvent("nowindow", "start"));
    manager->UnloadLoadedPlugin(false);
    EXPECT_TRUE(LibraryGone((folder / fs::path(kNoWindow).filename()).string()));
    EXPECT_EQ(Count("nowindow", "created"), Count("nowindow", "destroyed"));

    ManagerTestAccess::Stop(*manager);
    delete manager;
    manager = PluginManager::Instance();
    ASSERT_TRUE(ManagerTestAccess::Start(*manager));
    LeaveFolder();
  }
}

// A "CreatePlugin" that throws, and a constructor that throws inside the factory, give no
// object: in discovery's probe, in the load, and in GetStringResourceFromOtherDLL.
TEST_F(FaultTest, ThrowingFactoryGivesNoObject) {
  for (const std::string& thrower : {kFactoryThrows, kCtorThrows}) {
    SCOPED_TRACE(thrower);
    RecorderClear();
    ASSERT_EQ(DiscoverIn({{"T", thrower}, {"G", kNoWindow}}), ErrorLibrary::SUCCESSFUL);
    // The probe made no object: the plug-in is registered without the texts of its resources.
    ASSERT_NE(manager->GetPluginMetadata(L"T"), nullptr);
    EXPECT_TRUE(manager->GetPluginName(L"T").IsEmpty());
    EXPECT_EQ(manager->GetPluginName(L"G"), CString(L"Fault test plug-in"));
    EXPECT_TRUE(LibraryGone((folder / fs::path(thrower).filename()).string()));

    Register(L"thrower", {Wide(thrower)});
    EXPECT_EQ(manager->LoadPlugin(L"thrower", view), ErrorLibrary::NOTSUCCESSFUL);
    EXPECT_FALSE(manager->IsAPluginLoaded());
    manager->UnloadLoadedPlugin(false);
    EXPECT_TRUE(LibraryGone(thrower));

    // The set's names sort the thrower first; the windowed library makes the object.
    Register(L"set", {Wide(thrower), Wide(kWindowed)});
    ASSERT_EQ(manager->LoadPlugin(L"set", view), ErrorLibrary::SUCCESSFUL);
    Command(FC_OTHER_STRING, 0);
    Command(FC_OTHER_STRING, 1);
    ASSERT_TRUE(WaitForEvent("windowed", "other-string", 2));
    std::vector<long long> lengths;
    for (const Event& event : Events()) {
      if (event.what == "other-string")
        lengths.push_back(event.a);
    }
    EXPECT_EQ(lengths, (std::vector<long long>{0, CString(L"Fault test plug-in").GetLength()}));
    manager->UnloadLoadedPlugin(false);
    EXPECT_TRUE(LibraryGone(thrower));
    EXPECT_TRUE(LibraryGone(kWindowed));

    ManagerTestAccess::Stop(*manager);
    delete manager;
    manager = PluginManager::Instance();
    ASSERT_TRUE(ManagerTestAccess::Start(*manager));
    LeaveFolder();
  }
}

// OnForceLoad that throws: that plug-in is not loaded, and force loading goes on with the next.
TEST_F(FaultTest, ThrowingForceLoadSkipsThePlugin) {
  Register(L"bad", {Wide(kForceLoadThrows)}, /*force=*/true, /*stay=*/true);
  Register(L"good", {Wide(kWindowed)}, /*force=*/true, /*stay=*/true);
  ManagerTestAccess::SetForceLoading(*manager, true, {L"bad", L"good"});
  ManagerTestAccess::ForceLoad(*manager, view);
  EXPECT_EQ(Count("forceloadthrows", "force-load"), 1);
  EXPECT_EQ(Count("forceloadthrows", "thread-started"), 0);
  EXPECT_EQ(Count("forceloadthrows", "created"), Count("forceloadthrows", "destroyed"));
  EXPECT_TRUE(LibraryGone(kForceLoadThrows));
  ASSERT_TRUE(manager->IsAPluginLoaded());
  EXPECT_EQ(manager->GetLoadedPluginMetadata()->GetID(), CString(L"good"));
  EXPECT_TRUE(IsWindow(manager->GetLoadedPluginWindow()));
}

// CreatePluginWindow that throws: a failed load, unloaded again.
TEST_F(FaultTest, ThrowingWindowCreationFailsTheLoad) {
  Register(L"bad", {Wide(kWindowThrows)});
  EXPECT_EQ(manager->LoadPlugin(L"bad", view), ErrorLibrary::NOTSUCCESSFUL);
  EXPECT_FALSE(manager->IsAPluginLoaded());
  EXPECT_EQ(Count("windowthrows", "thread-started"), 1);
  EXPECT_EQ(Count("windowthrows", "destroyed"), 1);
  EXPECT_TRUE(LibraryGone(kWindowThrows));
}

// The plug-in's window is destroyed before the unload that would send it the destroy message;
// the unload comes from the host and from the plug-in's own request.
TEST_F(FaultTest, WindowDestroyedBeforeTheUnload) {
  Register(L"w", {Wide(kWindowed)});
  for (const bool fromPlugin : {false, true}) {
    SCOPED_TRACE(fromPlugin);
    RecorderClear();
    ASSERT_EQ(manager->LoadPlugin(L"w", view), ErrorLibrary::SUCCESSFUL);
    const HWND window = manager->GetLoadedPluginWindow();
    ASSERT_TRUE(IsWindow(window));
    ASSERT_TRUE(CWnd::FromHandle(window)->DestroyWindow());
    ASSERT_FALSE(IsWindow(window));
    if (fromPlugin) {
      Command(FC_UNLOAD, 0);
      ASSERT_TRUE(WaitFor([&] { return LibraryGone(kWindowed); }));
    } else {
      manager->UnloadLoadedPlugin(false);
    }
    EXPECT_FALSE(manager->IsAPluginLoaded());
    EXPECT_EQ(Count("windowed", "window-destroy"), 0);
    EXPECT_EQ(Count("windowed", "destroyed"), 1);
    EXPECT_TRUE(LibraryGone(kWindowed));
  }
}

// The loaded plug-in's thread ends by itself (its loop quits, or it unloads itself) while the
// host loads another: the newcomer stays loaded and the old object and library go.
TEST_F(FaultTest, ThreadEndingByItselfWhileTheHostLoadsAnother) {
  Register(L"w", {Wide(kWindowed)});
  Register(L"n", {Wide(kNoWindow)});
  for (const FaultCommand ending : {FC_QUIT, FC_SELF_UNLOAD}) {
    for (int round = 0; round < 40; ++round) {
      SCOPED_TRACE(testing::Message() << "command " << ending << " round " << round);
      RecorderClear();
      ASSERT_EQ(manager->LoadPlugin(L"w", view), ErrorLibrary::SUCCESSFUL);
      ASSERT_TRUE(WaitForEvent("windowed", "thread-started"));
      Command(ending);
      // Half the time the thread has already ended, half the time it ends during the load.
      if (round % 2) {
        ASSERT_TRUE(WaitForEvent("windowed", "exit-instance"));
      }
      ASSERT_EQ(manager->LoadPlugin(L"n", view), ErrorLibrary::SUCCESSFUL);
      EXPECT_EQ(Count("windowed", "destroyed"), 1);
      EXPECT_TRUE(LibraryGone(kWindowed));
      // A self-unload request of the old object queues before this start; neither may unload n.
      Command(FC_START);
      ASSERT_TRUE(WaitForEvent("nowindow", "start"));
      EXPECT_TRUE(manager->IsAPluginLoaded());
      ASSERT_NE(manager->GetLoadedPluginMetadata(), nullptr);
      EXPECT_EQ(manager->GetLoadedPluginMetadata()->GetID(), CString(L"n"));
      EXPECT_EQ(Count("", "foreign-start"), 0);
      manager->UnloadLoadedPlugin(false);
    }
  }
}

// The host deletes the manager while the plug-in's unload request waits in the UI thread's
// queue: behind an icon request that waits for a host main window, or racing with the delete.
TEST_F(FaultTest, ManagerDeletedWithAnUnloadRequestQueued) {
  for (const bool blocked : {true, false}) {
    for (int round = 0; round < (blocked ? 1 : 20); ++round) {
      SCOPED_TRACE(testing::Message() << "blocked " << blocked << " round " << round);
      RecorderClear();
      Register(L"w", {Wide(kWindowed)});
      ASSERT_EQ(manager->LoadPlugin(L"w", view), ErrorLibrary::SUCCESSFUL);
      if (blocked) {
        app->m_pMainWnd = nullptr;
        Command(FC_ICON);
      }
      Command(FC_UNLOAD, 0);
      ASSERT_TRUE(WaitFor([&] { return Count("windowed", "command") >= (blocked ? 2 : 1); }));
      delete manager;
      manager = nullptr;
      app->m_pMainWnd = mainWindow;
      EXPECT_EQ(Count("windowed", "destroyed"), 1);
      EXPECT_TRUE(LibraryGone(kWindowed));
      EXPECT_EQ(Count("host", "seticon"), 0);
      manager = PluginManager::Instance();
      ASSERT_TRUE(ManagerTestAccess::Start(*manager));
    }
  }
}

}  // namespace
