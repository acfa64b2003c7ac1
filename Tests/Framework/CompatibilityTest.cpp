// Plug-ins built for another framework or another layout: the other standard-library ABI, a
// factory without the record of its build, another interface version, another compiler's key.
// Discovery refuses each before it makes an object, with a text that names both builds; a load
// refuses such a library should it replace a registered one.

#include "DiscoveryFolderTest.h"
#include "DiscoveryReport.h"
#include "ErrorLibrary.h"
#include "ErrorTexts.h"
#include "ManagerTestAccess.h"
#include "PluginBuildKey.h"
#include "PluginFrameworkVersion.h"
#include "PluginManager.h"

#include "TestSupport/Files.h"
#include "TestSupport/Strings.h"
#include "TestSupport/TempFolder.h"
#include "TestSupport/ThisProcess.h"

#include "Platform/Com.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>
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

class CompatibilityTest : public DiscoveryFolderTest {};

TEST_F(CompatibilityTest, DiscoveryRegistersOnlyPluginsBuiltForThisFramework) {
  const std::vector<Candidate> candidates = {
      {"compatible", COMPATIBLE_ALPHA}, {"oldabi", COMPATIBLE_OLDABI}, {"nobuildinfo", COMPATIBLE_NOBUILDINFO},
      {"otherinterface", COMPATIBLE_OTHERINTERFACE}, {"othercompiler", COMPATIBLE_OTHERCOMPILER}};
  ASSERT_EQ(Discover(candidates), ErrorLibrary::SUCCESSFUL);

  ASSERT_NE(manager->GetPluginMetadata(L"compatible"), nullptr);
  EXPECT_EQ(manager->GetPluginName(L"compatible"), L"Alpha");

  struct Refusal {
    CString id;
    CString text;
  };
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
  const auto entries = Entries();
  for (const Refusal& refusal : refusals) {
    SCOPED_TRACE(refusal.id.ToUtf8());
    EXPECT_EQ(manager->GetPluginMetadata(refusal.id), nullptr);
    ASSERT_EQ(entries.count(refusal.id), 1u);
    EXPECT_EQ(entries.at(refusal.id).mnOutcome, DiscoveryReport::OUTCOME_REJECTED);
    EXPECT_EQ(entries.at(refusal.id).msText, refusal.text);
    EXPECT_FALSE(refusal.text.IsEmpty());
  }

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

}  // namespace
