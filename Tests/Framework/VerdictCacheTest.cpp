// The verdict cache: a second start-up over unchanged libraries judges them from the cache,
// loading none and starting no probe child, with the same records (icon included) and texts; a
// library that changed, a cache file that is damaged or foreign and another language are judged
// afresh, and the file is rebuilt.

#include "DiscoveryFolderTest.h"
#include "ErrorLibrary.h"
#include "ErrorState.h"

#include "Platform/Module.h"
#include "Platform/Resources.h"

#include <functional>

namespace {

class VerdictCache : public DiscoveryFolderTest {
protected:
  void SetUp() override {
    DiscoveryFolderTest::SetUp();
    mCache.emplace("verdict-cache");
    UseCache();
  }
  void TearDown() override {
    DiscoveryFolderTest::TearDown();
    mCache.reset();
  }
  void UseCache() { manager->SetVerdictCache(true, Wide(mCache->Path().string())); }
  // The one file the cache has: its folder holds the verdicts of this test's plug-in folder only.
  fs::path CacheFile() const {
    for (const fs::directory_entry& entry : fs::directory_iterator(mCache->Path()))
      return entry.path();
    return mCache->Path() / "none";
  }

  // Discovery again, by a new manager (then set up by prepare), over the folder as it is now; the
  // log starts empty.
  int Again(const std::function<void()>& prepare = nullptr) {
    ManagerTestAccess::Stop(*manager);
    delete manager;
    manager = PluginManager::Instance();
    UseCache();
    if (prepare)
      prepare();
    fs::remove(log);
    return ManagerTestAccess::Discover(*manager, Wide((folder / "plugins.xml").string()), Wide(folder.string()));
  }

  std::optional<TestSupport::TempFolder> mCache;
};

const Candidate kAlpha{"alpha", COMPATIBLE_ALPHA};
const Candidate kExit{"exit", PROBE_EXIT_LIBRARY};

TEST_F(VerdictCache, AWarmStartLoadsNoLibraryAndGivesTheSameVerdicts) {
  ASSERT_EQ(Discover({kAlpha, kExit}), ErrorLibrary::SUCCESSFUL);
  EXPECT_NE(Log().find("compatible loaded"), std::string::npos);
  const CString exitText = Entries().at(L"exit").msText;
  int cx = 0, cy = 0;
  ASSERT_TRUE(GetIconSize(manager->GetPluginMetadata(L"alpha")->GetIcon(), &cx, &cy));
  std::vector<BYTE> pixels(static_cast<std::size_t>(cx * cy * 4));
  ASSERT_TRUE(GetIconPixels(manager->GetPluginMetadata(L"alpha")->GetIcon(), pixels.data(), pixels.size()));
  ASSERT_TRUE(fs::exists(CacheFile()));

  ASSERT_EQ(Again(), ErrorLibrary::SUCCESSFUL);
  // Nothing was loaded, here or in a child (which logs to the same file).
  EXPECT_EQ(Log(), "");
  const PluginMetadata* alpha = manager->GetPluginMetadata(L"alpha");
  ASSERT_NE(alpha, nullptr);
  EXPECT_EQ(alpha->GetName(), L"Alpha");
  std::vector<BYTE> cached(pixels.size());
  EXPECT_TRUE(GetIconPixels(alpha->GetIcon(), cached.data(), cached.size()));
  EXPECT_EQ(cached, pixels);
  EXPECT_EQ(Entries().at(L"exit").mnOutcome, DiscoveryReport::OUTCOME_REJECTED);
  EXPECT_EQ(Entries().at(L"exit").msText, exitText);
  // And the plug-in it registered loads.
  ASSERT_TRUE(ManagerTestAccess::Start(*manager));
  EXPECT_EQ(manager->LoadPlugin(L"alpha", nullptr), ErrorLibrary::SUCCESSFUL);
}

TEST_F(VerdictCache, AChangedLibraryIsProbedAgain) {
  ASSERT_EQ(Discover({kAlpha}), ErrorLibrary::SUCCESSFUL);
  // The same bytes, a new file: another identity.
  fs::remove(folder / LibraryName(kAlpha));
  fs::copy_file(COMPATIBLE_ALPHA, folder / LibraryName(kAlpha));
  ASSERT_EQ(Again(), ErrorLibrary::SUCCESSFUL);
  EXPECT_NE(Log().find("compatible loaded"), std::string::npos);
}

// A cache file that is not one this framework wrote whole for this language.
TEST_F(VerdictCache, ADamagedOrForeignFileIsIgnoredAndRebuilt) {
  ASSERT_EQ(Discover({kAlpha}), ErrorLibrary::SUCCESSFUL);
  const std::string good = TestSupport::ReadFileText(CacheFile());
  const std::string header = good.substr(0, good.find('\n') + 1);
  struct Case {
    const char* name;
    std::string text;
  };
  const Case cases[] = {
      {"random-bytes", "\x01\x02\xff garbage\n\n\t\\"},
      {"cut-short", good.substr(0, good.size() - 5)},
      {"half-a-verdict", header + "a key without its verdict\n"},
      {"another-framework", "PluginFrameworkProbeVerdicts\t1\t0.0.0\tanother build\n" + good.substr(header.size())},
      {"empty", ""}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TestSupport::WriteFileText(CacheFile(), c.text);
    ASSERT_EQ(Again(), ErrorLibrary::SUCCESSFUL);
    EXPECT_NE(Log().find("compatible loaded"), std::string::npos);
    EXPECT_EQ(manager->GetPluginName(L"alpha"), L"Alpha");
    EXPECT_EQ(TestSupport::ReadFileText(CacheFile()), good);
  }
}

TEST_F(VerdictCache, AnotherLanguageIsJudgedAfresh) {
  ASSERT_EQ(Discover({kAlpha, kExit}), ErrorLibrary::SUCCESSFUL);
  HMODULE german = LoadLibraryW(CString::FromUtf8(PROBE_SATELLITE_DEU));
  ASSERT_NE(german, nullptr);
  HINSTANCE own = nullptr;
  const int again = Again([&] {
    own = ErrorState::mhSatResHandle;
    ErrorState::mhSatResHandle = german;
  });
  const CString text = Entries().at(L"exit").msText;
  ErrorState::mhSatResHandle = own;
  FreeLibrary(german);
  ASSERT_EQ(again, ErrorLibrary::SUCCESSFUL);
  EXPECT_NE(Log().find("compatible loaded"), std::string::npos);
  EXPECT_NE(text.Find(L"Exit-Status 3"), -1) << text.ToUtf8();
}

}  // namespace
