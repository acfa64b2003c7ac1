// Discovery with the framework's defaults probes each library in a child process of the probe
// program: a library that crashes, ends the process or hangs there, and every damaged copy of a
// plug-in library, is left out with a text that names it and what happened, in the host's
// language, while the host goes on and loads the plug-ins that passed. What the child read
// reaches the host as data: the texts, and the icon as its pixels.

#include "DiscoveryFolderTest.h"
#include "ErrorLibrary.h"
#include "ErrorState.h"
#include "ErrorTexts.h"
#include "PluginBuildKey.h"
#include "PluginFrameworkVersion.h"
#include "PluginResourceIds.h"

#include "TestSupport/DamagedLibraries.h"
#include "TestSupport/SystemFacts.h"

#include "Platform/Error.h"
#include "Platform/Files.h"
#include "Platform/Module.h"
#include "Platform/Process.h"
#include "Platform/Resources.h"

#include <csignal>

namespace {

// AddressSanitizer's run-time in the probe program catches a SIGSEGV, reports it and ends the program
// with abort(): the text then names that signal.
#if defined(__SANITIZE_ADDRESS__)
constexpr int kSegfaultSignal = SIGABRT;
#else
constexpr int kSegfaultSignal = SIGSEGV;
#endif

class IsolatedProbe : public DiscoveryFolderTest {
protected:
  // The library's full path, as the texts name it.
  CString FullPath(const Candidate& candidate) const {
    CFileStatus status;
    EXPECT_TRUE(CFile::GetStatus(Wide((folder / LibraryName(candidate)).string()), status));
    return status.m_szFullName;
  }
  static CString Crash(int code) {
    char text[96];
    DescribeCrash(code, text, sizeof text);
    return CString::FromUtf8(text);
  }
};

TEST_F(IsolatedProbe, ALibraryThatCrashesEndsOrHangsIsLeftOutWithWhatHappened) {
  manager->SetProbeTimeLimit(2000);
  const Candidate good{"good", COMPATIBLE_ALPHA}, segfault{"segfault", PROBE_SEGFAULT_LIBRARY},
      aborts{"abort", PROBE_ABORT_LIBRARY}, exits{"exit", PROBE_EXIT_LIBRARY}, hangs{"hang", PROBE_HANG_LIBRARY},
      after{"after", COMPATIBLE_ALPHA};
  ASSERT_EQ(Discover({good, segfault, aborts, exits, hangs, after}), ErrorLibrary::SUCCESSFUL);

  const bool bySignal = TestSupport::CrashesEndProgramsBySignal();
  // On Windows the run-time's abort() ends the process with status 3.
  const std::map<CString, CString> expected = {
      {L"segfault", LoadErrorText(TEXT_PROBECRASHED, FullPath(segfault), Crash(bySignal ? kSegfaultSignal : 0xC0000005))},
      {L"abort", bySignal ? LoadErrorText(TEXT_PROBECRASHED, FullPath(aborts), Crash(SIGABRT))
                          : LoadErrorText(TEXT_PROBEENDED, FullPath(aborts), 3)},
      {L"exit", LoadErrorText(TEXT_PROBEENDED, FullPath(exits), 3)},
      {L"hang", LoadErrorText(TEXT_PROBETIMEDOUT, FullPath(hangs), 2)}};
  const std::map<CString, DiscoveryReport::Entry> entries = Entries();
  for (const auto& [id, text] : expected) {
    SCOPED_TRACE(id.ToUtf8());
    EXPECT_EQ(manager->GetPluginMetadata(id), nullptr);
    ASSERT_EQ(entries.count(id), 1u);
    EXPECT_EQ(entries.at(id).mnOutcome, DiscoveryReport::OUTCOME_REJECTED);
    EXPECT_EQ(entries.at(id).msText, text);
  }
  // The plug-ins before and after them are there, and run in this process.
  EXPECT_EQ(manager->GetPluginName(L"good"), L"Alpha");
  EXPECT_EQ(manager->GetPluginName(L"after"), L"Alpha");
  ASSERT_TRUE(ManagerTestAccess::Start(*manager));
  EXPECT_EQ(manager->LoadPlugin(L"after", nullptr), ErrorLibrary::SUCCESSFUL);
}

TEST_F(IsolatedProbe, TheTextsComeInTheHostsLanguage) {
  HMODULE german = LoadLibraryW(CString::FromUtf8(PROBE_SATELLITE_DEU));
  ASSERT_NE(german, nullptr);
  const HINSTANCE own = ErrorState::mhSatResHandle;
  ErrorState::mhSatResHandle = german;
  // plugins.xml in the folder is a descriptor too, of the first id it names: a registered one.
  const Candidate good{"good", COMPATIBLE_ALPHA}, exits{"exit", PROBE_EXIT_LIBRARY},
      other{"otherinterface", COMPATIBLE_OTHERINTERFACE};
  Discover({good, exits, other});
  const std::map<CString, DiscoveryReport::Entry> entries = Entries();
  // The manager's own text, and the one the child wrote with the satellite it was handed.
  const CString ended = LoadErrorText(TEXT_PROBEENDED, FullPath(exits), 3);
  const CString refused = LoadErrorText(TEXT_BUILDKEYMISMATCH, Wide(LibraryName(other)), 999,
                                        CString::FromUtf8(PLUGINFRAMEWORK_BUILD_KEY), PLUGINFRAMEWORK_INTERFACE_VERSION,
                                        CString::FromUtf8(PLUGINFRAMEWORK_BUILD_KEY));
  ErrorState::mhSatResHandle = own;
  FreeLibrary(german);
  EXPECT_NE(ended.Find(L"Exit-Status 3"), -1) << ended.ToUtf8();
  ASSERT_EQ(entries.count(L"exit"), 1u);
  EXPECT_EQ(entries.at(L"exit").msText, ended);
  ASSERT_EQ(entries.count(L"otherinterface"), 1u);
  EXPECT_EQ(entries.at(L"otherinterface").msText, refused);
}

TEST_F(IsolatedProbe, TheIconArrivesAsThePixelsTheLibraryHolds) {
  const Candidate alpha{"alpha", COMPATIBLE_ALPHA};
  ASSERT_EQ(Discover({alpha}), ErrorLibrary::SUCCESSFUL);
  const PluginMetadata* record = manager->GetPluginMetadata(L"alpha");
  ASSERT_NE(record, nullptr);
  ASSERT_NE(record->GetIcon(), nullptr);
  HMODULE library = LoadLibraryW(CString::FromUtf8(COMPATIBLE_ALPHA));
  ASSERT_NE(library, nullptr);
  HICON own = static_cast<HICON>(LoadImageW(library, MAKEINTRESOURCEW(IDI_PLUGIN), IMAGE_ICON, 48, 48, LR_DEFAULTCOLOR));
  ASSERT_NE(own, nullptr);
  int cx = 0, cy = 0, ownCx = 0, ownCy = 0;
  ASSERT_TRUE(GetIconSize(record->GetIcon(), &cx, &cy));
  ASSERT_TRUE(GetIconSize(own, &ownCx, &ownCy));
  EXPECT_EQ(cx, ownCx);
  EXPECT_EQ(cy, ownCy);
  std::vector<BYTE> pixels(static_cast<std::size_t>(cx * cy * 4)), ownPixels(pixels.size());
  EXPECT_TRUE(GetIconPixels(record->GetIcon(), pixels.data(), pixels.size()));
  EXPECT_TRUE(GetIconPixels(own, ownPixels.data(), ownPixels.size()));
  EXPECT_EQ(pixels, ownPixels);
  DestroyIcon(own);
  FreeLibrary(library);
}

// Every damaged copy of a plug-in library, the harmful ones included, beside a good plug-in.
TEST_F(IsolatedProbe, DamagedCopiesLeaveTheHostRunning) {
  manager->SetProbeTimeLimit(3000);
  const std::vector<TestSupport::DamagedLibrary> table = TestSupport::DamagedCopiesOf(COMPATIBLE_ALPHA);
  const TestSupport::TempFolder copies("damaged-copies");
  std::vector<Candidate> candidates = {{"good", COMPATIBLE_ALPHA}};
  for (const TestSupport::DamagedLibrary& copy : table) {
    const fs::path file = copies / (copy.name + fs::path(COMPATIBLE_ALPHA).extension().string());
    TestSupport::WriteDamagedCopy(copy, file);
    if (!copy.folder)
      candidates.push_back({copy.name.c_str(), file.string()});
  }
  ASSERT_EQ(Discover(candidates), ErrorLibrary::SUCCESSFUL);
  const std::map<CString, DiscoveryReport::Entry> entries = Entries();
  for (const TestSupport::DamagedLibrary& copy : table) {
    if (copy.folder)
      continue;
    SCOPED_TRACE(copy.name);
    const CString id = CString::FromUtf8(copy.name);
    ASSERT_EQ(entries.count(id), 1u);
    const DiscoveryReport::Entry& entry = entries.at(id);
    if (!copy.harmful) {
      EXPECT_EQ(entry.mnOutcome, copy.code == ERROR_SUCCESS ? DiscoveryReport::OUTCOME_REGISTERED
                                                             : DiscoveryReport::OUTCOME_REJECTED)
          << entry.msText.ToUtf8();
    } else if (entry.mnOutcome == DiscoveryReport::OUTCOME_REJECTED) {
      EXPECT_FALSE(entry.msText.IsEmpty());
    }
  }
  ASSERT_TRUE(ManagerTestAccess::Start(*manager));
  EXPECT_EQ(manager->LoadPlugin(L"good", nullptr), ErrorLibrary::SUCCESSFUL);
}

}  // namespace
