// The icons that discovery reads for the records end with the manager: a host that starts and
// deletes managers over and over keeps the icon count and its memory flat, and the one icon that
// the host's main window was handed last stays usable.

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
#include "Platform/Module.h"
#include "Platform/Resources.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using namespace recorder_host;

namespace {

const std::string kWindowed = FAULT_LIB_WINDOWED;
const std::string kNoWindow = FAULT_LIB_NOWINDOW;

// An icon that DestroyIcon has not ended yet; the platform answers for ended handles too.
bool Alive(HICON icon) {
  int cx = 0, cy = 0;
  return GetIconSize(icon, &cx, &cy) != FALSE;
}

// Under a sanitizer the run-time keeps memory of its own (freed blocks in quarantine, shadow for
// every library mapping), which makes the resident size meaningless; the icon checks still hold.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kResidentSizeCounts = false;
#else
constexpr bool kResidentSizeCounts = true;
#endif

using TestSupport::ResidentBytes;

// A copy's file name: the id with the platform's library suffix.
std::string LibraryName(const std::string& id) { return id + CString(Platform::kLibrarySuffix).ToUtf8(); }

class IconReleaseTest : public HostSuite<IconReleaseTest> {
protected:
  // A plug-in folder with four plug-ins (two of each fault library, under names of their own),
  // each with its icon, and "plugins.xml" activating them.
  void SetUp() override {
    RecorderClear();
    threadsBefore = ThreadBaseline();
    app->m_pMainWnd = mainWindow;
    temp = std::make_unique<TestSupport::TempFolder>("icon-release");
    folder = temp->Path();
    std::ofstream configuration(folder / "plugins.xml");
    configuration << "<plugins forceloading=\"no\">\n";
    const std::pair<const char*, std::string> plugins[] = {
        {"A", kWindowed}, {"B", kNoWindow}, {"C", kWindowed}, {"D", kNoWindow}};
    for (const auto& [id, library] : plugins) {
      const std::string copy = LibraryName(id);
      fs::copy_file(library, folder / copy);
      configuration << "  <plugin id=\"" << id << "\" active=\"yes\"/>\n";
      std::ofstream(folder / (std::string(id) + ".xml"))
          << "<plugin id=\"" << id << "\" active=\"yes\">\n  <dll name=\"" << copy << "\"/>\n</plugin>\n";
    }
    configuration << "</plugins>\n";
    configuration.close();
    ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED)));
    com = true;
  }

  void TearDown() override {
    delete manager;
    manager = nullptr;
    Pump();
    if (com)
      CoUninitialize();
    for (const char* id : {"A", "B", "C", "D"})
      EXPECT_TRUE(LibraryGone((folder / LibraryName(id)).string())) << id;
    EXPECT_TRUE(WaitFor([&] { return ThreadCount() <= threadsBefore; }));
    std::error_code ignored;
    fs::current_path(fs::temp_directory_path(), ignored);
    temp.reset();
  }

  // A new manager with the folder's plug-ins discovered; the records' icons by id.
  std::map<std::string, HICON> Discover() {
    manager = PluginManager::Instance();
    std::map<std::string, HICON> icons;
    if (manager == nullptr ||
        ManagerTestAccess::Discover(*manager, CString::FromUtf8((folder / "plugins.xml").string()),
                                    CString::FromUtf8(folder.string())) != ErrorLibrary::SUCCESSFUL)
      return icons;
    for (const auto& entry : manager->GetPluginRegistry())
      icons[entry.first.ToUtf8()] = entry.second->GetIcon();
    return icons;
  }

  PluginManager* manager = nullptr;
  std::unique_ptr<TestSupport::TempFolder> temp;
  fs::path folder;
  bool com = false;
  int threadsBefore = 0;
};

TEST_F(IconReleaseTest, AThousandStartsAndTeardownsKeepIconsAndMemoryFlat) {
  constexpr int kCycles = 1000;
  constexpr int kWarmUp = 100;
  long long before = 0;
  for (int cycle = 0; cycle < kCycles && !HasFailure(); ++cycle) {
    if (cycle == kWarmUp)
      before = ResidentBytes();
    const std::map<std::string, HICON> icons = Discover();
    ASSERT_EQ(icons.size(), 4u) << "cycle " << cycle;
    for (const auto& [id, icon] : icons) {
      ASSERT_TRUE(icon != nullptr && Alive(icon)) << id << " has no icon in cycle " << cycle;
    }
    delete manager;
    manager = nullptr;
    for (const auto& [id, icon] : icons) {
      EXPECT_FALSE(Alive(icon)) << id << "'s icon outlives its manager in cycle " << cycle;
    }
  }
  // Each icon left behind would keep its image (kilobytes), so 3600 of them stand out.
  if (kResidentSizeCounts) {
    const long long growth = ResidentBytes() - before;
    EXPECT_LT(growth, 8ll << 20) << "the resident size grew by " << growth << " bytes over " << kCycles - kWarmUp
                                 << " cycles";
  }
}

// What the host's main window was handed before the manager goes: nothing, the record's icon of
// the loaded plug-in, or that icon and then the plug-in's own one.
struct Handed {
  const char* name;
  bool recordIcon;
  bool ownIconAfterwards;
};

std::ostream& operator<<(std::ostream& out, const Handed& handed) { return out << handed.name; }

class IconHandedToTheHost : public IconReleaseTest, public ::testing::WithParamInterface<Handed> {};

TEST_P(IconHandedToTheHost, OnlyTheIconTheMainWindowShowsOutlivesTheManager) {
  const std::map<std::string, HICON> icons = Discover();
  ASSERT_EQ(icons.size(), 4u);
  ASSERT_TRUE(ManagerTestAccess::Start(*manager));
  ASSERT_EQ(manager->LoadPlugin(L"A", view), ErrorLibrary::SUCCESSFUL);
  AbstractPlugin* plugin = ManagerTestAccess::LoadedPlugin(*manager);
  ASSERT_NE(plugin, nullptr);
  const HICON record = icons.at("A");
  if (GetParam().recordIcon) {
    plugin->RequestChangeApplicationIcon(record);
    ASSERT_TRUE(WaitFor([&] { return mainWindow->GetIcon(FALSE) == record; }));
  }
  if (GetParam().ownIconAfterwards) {
    manager->PostPluginMessage(FAULT_COMMAND_MSG, FC_ICON, 0);
    ASSERT_TRUE(WaitFor([&] {
      const HICON shown = mainWindow->GetIcon(FALSE);
      return shown != nullptr && shown != record;
    }));
  }
  const bool kept = GetParam().recordIcon && !GetParam().ownIconAfterwards;

  delete manager;
  manager = nullptr;
  for (const auto& [id, icon] : icons) {
    EXPECT_EQ(Alive(icon), kept && id == "A") << id;
  }
  // The host's own clean-up: the window lets go of the icon, which is the host's now.
  mainWindow->SetIcon(nullptr, FALSE);
  if (kept) {
    EXPECT_TRUE(DestroyIcon(record));
  }
}

const Handed kHanded[] = {
    {"Nothing", false, false},
    {"TheRecordsIcon", true, false},
    {"TheRecordsIconThenItsOwn", true, true},
};

INSTANTIATE_TEST_SUITE_P(Host, IconHandedToTheHost, ::testing::ValuesIn(kHanded),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
