// The user's languages: abbreviations, the thread's default language, language libraries.

#include "Platform/Module.h"
#include "Platform/Resources.h"
#include "Platform/String.h"

#include "Language.h"
#include "Os.h"

#include "TestSupport/Strings.h"
#include "TestSupport/TempFolder.h"

#include <gtest/gtest.h>

#include <stdlib.h>
#ifndef _WIN32
#include <unistd.h>
#endif

#include <filesystem>
#include <string>
#include <vector>

namespace {

#ifndef _WIN32
const char* const kVariables[] = {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"};

// Clears the language settings for a test and puts the original ones back afterwards.
class LanguageTest : public ::testing::Test {
protected:
  void SetUp() override {
    for (const char* name : kVariables) {
      const char* value = getenv(name);
      m_saved.emplace_back(value != nullptr, value ? value : "");
      unsetenv(name);
    }
  }
  void TearDown() override {
    for (std::size_t i = 0; i < m_saved.size(); ++i) {
      if (m_saved[i].first) {
        setenv(kVariables[i], m_saved[i].second.c_str(), 1);
      } else {
        unsetenv(kVariables[i]);
      }
    }
    SetThreadUILanguage(0);
  }
  std::vector<std::pair<bool, std::string>> m_saved;
};
#else
// The user's languages are the system's, fixed for the process; CTest runs the library choice
// once per language (Tests/Platform/modules.cmake).
class LanguageTest : public ::testing::Test {
protected:
  void TearDown() override { SetThreadUILanguage(0); }
};
#endif

TEST_F(LanguageTest, AbbreviationsFollowTheSettingsThenTheNeutralOne) {
  const struct {
    std::vector<std::string> settings;
    std::vector<std::wstring> expected;
  } cases[] = {
      {{"en_US.UTF-8"}, {L"ENU", L"LOC"}},
      {{"en_GB.UTF-8"}, {L"ENG", L"ENU", L"LOC"}},
      {{"de_CH", "de"}, {L"DES", L"DEU", L"LOC"}},
      {{"de"}, {L"DEU", L"LOC"}},
      {{"de_BE.UTF-8"}, {L"DEU", L"LOC"}},  // unknown region: the language's primary one
      {{"fr_FR@euro", "de-DE"}, {L"FRA", L"DEU", L"LOC"}},
      {{"pt_BR", "es"}, {L"PTB", L"ESN", L"LOC"}},
      {{"C", "POSIX", "xx_YY", ""}, {L"ENU", L"LOC"}},  // no usable setting: the default language
      {{}, {L"ENU", L"LOC"}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Platform::Detail::LanguageAbbreviations(0, c.settings), c.expected) << (c.settings.empty() ? "" : c.settings[0]);
  }
  // A thread language set explicitly comes first.
  EXPECT_EQ(Platform::Detail::LanguageAbbreviations(0x0407, {"en_US"}), (std::vector<std::wstring>{L"DEU", L"ENU", L"LOC"}));
}

#ifndef _WIN32
TEST_F(LanguageTest, SettingsAreReadInTheirOrder) {
  setenv("LANG", "fr_FR.UTF-8", 1);
  setenv("LC_MESSAGES", "it_IT", 1);
  setenv("LC_ALL", "de_AT", 1);
  setenv("LANGUAGE", "nl:sv_SE::en", 1);
  EXPECT_EQ(Platform::Detail::GetOsUserLanguages(),
            (std::vector<std::string>{"nl", "sv_SE", "en", "de_AT", "it_IT", "fr_FR.UTF-8"}));
}

TEST_F(LanguageTest, ThreadLanguageDefaultsToTheSettings) {
  EXPECT_EQ(GetThreadUILanguage(), 0x0409);  // nothing set: English
  setenv("LANG", "de_DE.UTF-8", 1);
  EXPECT_EQ(GetThreadUILanguage(), 0x0407);
  setenv("LC_ALL", "fr_CH", 1);
  EXPECT_EQ(GetThreadUILanguage(), 0x100C);
  EXPECT_EQ(SetThreadUILanguage(0x0410), 0x0410);
  EXPECT_EQ(GetThreadUILanguage(), 0x0410);
  EXPECT_EQ(SetThreadUILanguage(0), 0x100C);
}

TEST_F(LanguageTest, LoadsTheFirstLanguageLibraryThatExists) {
  // Libraries exist for ENU, DEU, DES and LOC.
  const struct {
    const char* variable;
    const char* value;
    const wchar_t* loaded;
  } cases[] = {
      {"LANG", "de_DE.UTF-8", L"DEU"},
      {"LANG", "de_CH.UTF-8", L"DES"},
      {"LANG", "de_AT.UTF-8", L"DEU"},   // no DEA: its primary language
      {"LANG", "en_GB.UTF-8", L"ENU"},   // no ENG
      {"LANG", "fr_FR.UTF-8", L"LOC"},   // no French at all
      {"LC_ALL", "de_CH", L"DES"},
      {"LC_MESSAGES", "en_US", L"ENU"},
      {"LANGUAGE", "fr:de_CH:en", L"DES"},
      {"LANG", "C", L"ENU"},             // no usable setting: the default language
  };
  const CString pattern = CString::FromUtf8(PLUGIN_TEST_LANG_DIR "/libPluginTestLang%s.so");
  for (const auto& c : cases) {
    for (const char* name : kVariables) unsetenv(name);
    setenv("LANG", "fr_FR.UTF-8", 1);  // overridden by the earlier variables
    setenv(c.variable, c.value, 1);
    HINSTANCE module = AfxLoadLangResourceDLL(pattern);
    ASSERT_NE(module, nullptr) << c.variable << "=" << c.value;
    CString which;
    EXPECT_TRUE(which.LoadString(module, 1));
    EXPECT_EQ(which, CString(c.loaded)) << c.variable << "=" << c.value;
    EXPECT_TRUE(FreeLibrary(module));
  }
}

#else
// The process's UI language picks the library (under Wine it follows LC_ALL; LANG counts only
// for an installed locale): PLUGIN_EXPECTED_LANGUAGE_LIBRARY names the one expected, ENU for a
// process with no language set.
TEST_F(LanguageTest, LoadsTheLibraryOfTheUsersUiLanguage) {
  const char* expected = getenv("PLUGIN_EXPECTED_LANGUAGE_LIBRARY");
  const CString pattern = CString::FromUtf8(PLUGIN_TEST_LANG_DIR "/libPluginTestLang%s.dll");
  HINSTANCE module = AfxLoadLangResourceDLL(pattern);
  ASSERT_NE(module, nullptr) << GetUserDefaultUILanguage();
  CString which;
  EXPECT_TRUE(which.LoadString(module, 1));
  EXPECT_EQ(which, CString::FromUtf8(expected != nullptr ? expected : "ENU")) << GetUserDefaultUILanguage();
  EXPECT_TRUE(FreeLibrary(module));
}
#endif  // _WIN32

TEST_F(LanguageTest, OnlyTheOnePercentSIsReplaced) {
  namespace fs = std::filesystem;
  const TestSupport::TempFolder base("lang-test");
  const fs::path folder = base / "50%d 100%%";
  fs::create_directory(folder);
  const std::string suffix = CString(Platform::kLibrarySuffix).ToUtf8();
  fs::copy_file(PLUGIN_TEST_LANG_LOC, folder / ("lib%x-LOC" + suffix));
#ifndef _WIN32
  setenv("LANG", "de_DE.UTF-8", 1);
#endif

  HINSTANCE module = AfxLoadLangResourceDLL(CString::FromUtf8((folder / ("lib%x-%s" + suffix)).string()));
  ASSERT_NE(module, nullptr);
  CString which;
  EXPECT_TRUE(which.LoadString(module, 1));
  EXPECT_EQ(which, CString(L"LOC"));
  EXPECT_TRUE(FreeLibrary(module));

  EXPECT_EQ(AfxLoadLangResourceDLL(CString::FromUtf8((folder / ("lib%x-LOC" + suffix)).string())), nullptr);  // no %s
  EXPECT_EQ(AfxLoadLangResourceDLL(CString::FromUtf8((folder / ("nothing%s" + suffix)).string())), nullptr);
}

}  // namespace
