// The host's switch of the ownership check and the check at a load: a library that someone else
// could change since discovery is not loaded; the switch holds only before Initialize and only
// for the manager that was given it. (Start-ups over owners, modes and links are the scenarios'
// ownership table.)

#include "ErrorLibrary.h"
#include "ManagerTestAccess.h"
#include "PluginManager.h"

#include "TestSupport/Files.h"
#include "TestSupport/Strings.h"
#include "TestSupport/TempFolder.h"

#include "Platform/Com.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

namespace fs = std::filesystem;
using TestSupport::Wide;

namespace {

class FileTrustTest : public ::testing::Test {
protected:
  void SetUp() override {
    mFolder.emplace("filetrust-test");
    folder = mFolder->Path();
    library = fs::path(DISCOVERY_ALPHA).filename().string();
    fs::copy_file(DISCOVERY_ALPHA, folder / library);
    std::ofstream(folder / "plugins.xml") << "<plugins><plugin id=\"P1\" active=\"yes\"/></plugins>\n";
    std::ofstream(folder / "alpha.xml") << "<plugin id=\"P1\" active=\"yes\"><dll name=\"" << library
                                         << "\"/></plugin>\n";
    ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED)));
    mbComEntered = true;
    manager = PluginManager::Instance();
    ASSERT_NE(manager, nullptr);
  }

  void TearDown() override {
    if (manager != nullptr) {
      ManagerTestAccess::Stop(*manager);
      delete manager;
    }
    if (mbComEntered)
      CoUninitialize();
    std::error_code ignored;
    fs::current_path(folder.parent_path(), ignored);
    mFolder.reset();
  }

  int Discover() {
    return ManagerTestAccess::Discover(*manager, Wide((folder / "plugins.xml").string()), Wide(folder.string()));
  }

  void OpenToEveryone() { ASSERT_TRUE(TestSupport::LetEveryoneWrite(folder / library)); }

  // The text for the library: its name as the descriptor gives it, then the file at fault (the
  // words differ by system: a mode on POSIX, an access entry on Windows).
  bool IsRefusal(const CString& text) const {
    return text.Find(Wide(library) + L" ") == 0 && text.Find(Wide((folder / library).string())) > 0;
  }

  std::optional<TestSupport::TempFolder> mFolder;
  fs::path folder;
  std::string library;
  bool mbComEntered = false;
  PluginManager* manager = nullptr;
};

TEST_F(FileTrustTest, ALoadRefusesALibraryThatEveryoneMayChangeSinceDiscovery) {
  ASSERT_EQ(Discover(), ErrorLibrary::SUCCESSFUL);
  ASSERT_TRUE(ManagerTestAccess::Start(*manager));
  OpenToEveryone();
  EXPECT_EQ(manager->LoadPlugin(L"P1", nullptr), ErrorLibrary::DLLMISSING);
  EXPECT_FALSE(manager->IsAPluginLoaded());
  EXPECT_TRUE(IsRefusal(manager->GetLastPluginFramworkError())) << manager->GetLastPluginFramworkError().ToUtf8();
  EXPECT_EQ(ManagerTestAccess::LibraryCount(*manager), 0u);
}

TEST_F(FileTrustTest, TheSwitchBeforeInitializeLetsTheLibraryInAndGoesWithItsManager) {
  OpenToEveryone();
  ASSERT_EQ(manager->SetFileOwnershipCheck(false), ErrorLibrary::SUCCESSFUL);
  EXPECT_EQ(Discover(), ErrorLibrary::SUCCESSFUL);
  EXPECT_EQ(manager->GetPluginRegistry().count(L"P1"), 1u);

  ManagerTestAccess::Stop(*manager);
  delete manager;
  manager = PluginManager::Instance();
  ASSERT_NE(manager, nullptr);
  EXPECT_EQ(Discover(), ErrorLibrary::NOTSUCCESSFUL);
  EXPECT_EQ(manager->GetPluginRegistry().count(L"P1"), 0u);
}

TEST_F(FileTrustTest, TheSwitchAfterInitializeIsRefusedAndChangesNothing) {
  OpenToEveryone();
  // There is no "plugins.xml" beside the test program, so Initialize stops early; it was called.
  EXPECT_EQ(manager->Initialize(nullptr), ErrorLibrary::NOTSUCCESSFUL);
  EXPECT_EQ(manager->SetFileOwnershipCheck(false), ErrorLibrary::NOTSUCCESSFUL);
  EXPECT_EQ(Discover(), ErrorLibrary::NOTSUCCESSFUL);
  bool refused = false;
  for (const DiscoveryReport::Entry& entry : manager->GetDiscoveryReport().GetEntries())
    refused = refused || (entry.msID == L"P1" && IsRefusal(entry.msText));
  EXPECT_TRUE(refused);
}

}  // namespace
