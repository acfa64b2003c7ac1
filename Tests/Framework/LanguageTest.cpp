// The manager's constructor picks the satellite library by the user's language settings. The
// manager is a process-wide singleton and the settings are read from the environment, so each
// case runs the constructor in a child process (FrameworkProbe) with its own environment.

#include "TestSupport/Program.h"
#include "TestSupport/Strings.h"

#include "Platform/Module.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct ProbeResult {
  bool ran = false;
  std::string satellite;
  std::string text;
};

// Runs the probe with the current environment minus the language settings, plus `settings`.
ProbeResult RunProbe(const std::vector<std::string>& settings) {
  TestSupport::Program probe;
  probe.path = PLUGIN_PROBE;
  probe.unset = {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"};
  probe.set = settings;
  const TestSupport::ProgramResult run = TestSupport::RunProgram(probe);
  ProbeResult result;
  result.ran = run.started && run.exitCode == 0;
  const std::string& output = run.output;
  const std::size_t first = output.find('\n');
  result.satellite = output.substr(0, first);
  if (first != std::string::npos) {
    result.text = output.substr(first + 1);
    if (!result.text.empty() && result.text.back() == '\n')
      result.text.pop_back();
  }
  return result;
}

// Text 113 for "plugins.xml" as the given satellite holds it.
std::string ExpectedText(const char* satellite) {
  HMODULE module = LoadLibraryW(CString::FromUtf8(satellite));
  if (module == nullptr)
    return "(cannot load " + std::string(satellite) + ")";
  CString pattern;
  pattern.LoadString(module, 113);
  FreeLibrary(module);
  CString text;
  text.Format(pattern, L"plugins.xml");
  return text.ToUtf8();
}

struct LanguageCase {
  const char* title;
  std::vector<std::string> settings;
  const char* satellite;  // null: none found
};

void PrintTo(const LanguageCase& c, std::ostream* out) { *out << c.title; }

class LanguageSelection : public ::testing::TestWithParam<LanguageCase> {};

TEST_P(LanguageSelection, ConstructorLoadsTheSatelliteOfTheFirstAvailableLanguage) {
  const LanguageCase& c = GetParam();
  const ProbeResult result = RunProbe(c.settings);
  ASSERT_TRUE(result.ran);
  if (c.satellite == nullptr) {
    EXPECT_EQ(result.satellite, "");
    EXPECT_EQ(result.text, "");  // the probe executable has no texts of its own
  } else {
    EXPECT_EQ(result.satellite, c.satellite);
    EXPECT_EQ(result.text, ExpectedText(c.satellite));
    EXPECT_NE(result.text.find("plugins.xml"), std::string::npos);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Environments, LanguageSelection,
    ::testing::Values(
        LanguageCase{"LangEnglish", {"LANG=en_US.UTF-8"}, PLUGIN_SATELLITE_ENU},
        LanguageCase{"LangGerman", {"LANG=de_DE.UTF-8"}, PLUGIN_SATELLITE_DEU},
        LanguageCase{"LanguageBeforeLang", {"LANGUAGE=de_DE", "LANG=en_US.UTF-8"}, PLUGIN_SATELLITE_DEU},
        LanguageCase{"LcAllBeforeLang", {"LC_ALL=en_US.UTF-8", "LANG=de_DE.UTF-8"}, PLUGIN_SATELLITE_ENU},
        LanguageCase{"LanguageListSkipsMissing", {"LANGUAGE=fr_FR:de_DE", "LANG=en_US.UTF-8"}, PLUGIN_SATELLITE_DEU},
        LanguageCase{"NoSatelliteForFrench", {"LANG=fr_FR.UTF-8"}, nullptr},
        LanguageCase{"NoLanguageSetMeansEnglish", {}, PLUGIN_SATELLITE_ENU},
        LanguageCase{"CLocaleMeansEnglish", {"LANG=C.UTF-8"}, PLUGIN_SATELLITE_ENU}),
    [](const ::testing::TestParamInfo<LanguageCase>& info) { return std::string(info.param.title); });

}  // namespace
