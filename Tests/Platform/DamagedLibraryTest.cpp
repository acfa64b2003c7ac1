// LoadLibraryW of damaged copies of a real test library: each copy is refused with its reason, or
// loads and runs, and none of them ends the process.

#include "Platform/Error.h"
#include "Platform/Module.h"
#include "Platform/String.h"

#include "TestSupport/DamagedLibraries.h"
#include "TestSupport/Modules.h"
#include "TestSupport/Strings.h"
#include "TestSupport/TempFolder.h"

#ifndef _WIN32
#include "posix/ElfImage.posix.h"
#endif

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace {

using TestSupport::Wide;

std::wstring SystemText(DWORD code) {
  LPWSTR text = nullptr;
  const DWORD flags = FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_IGNORE_INSERTS;
  const DWORD n = FormatMessageW(flags, nullptr, code, 0, reinterpret_cast<LPWSTR>(&text), 0, nullptr);
  if (n == 0) return std::wstring();
  std::wstring result(text, n);
  LocalFree(text);
  return result;
}

TEST(DamagedLibrary, EachCopyIsRefusedWithItsReasonOrLoads) {
  const auto table = TestSupport::DamagedCopiesOf(PLUGIN_TEST_ENTRY);
  ASSERT_FALSE(table.empty());
  const TestSupport::TempFolder folder("damaged");
  std::set<std::string> names;
  for (const TestSupport::DamagedLibrary& copy : table) {
    SCOPED_TRACE(copy.name);
    ASSERT_TRUE(names.insert(copy.name).second) << "two copies of one name";
    // Only a probe in another process loads these (Tests/pluginhost, Tests/Framework).
    if (copy.harmful)
      continue;
    const std::string path = (folder / TestSupport::DamagedFileName(copy)).string();
    TestSupport::WriteDamagedCopy(copy, path);

    SetLastError(ERROR_SUCCESS);
    const HMODULE module = LoadLibraryW(Wide(path.c_str()));
    const DWORD code = GetLastError();
    const std::string text = CString(SystemText(code).c_str()).ToUtf8();
    if (copy.code == ERROR_SUCCESS) {
      ASSERT_NE(module, nullptr) << text;
      // The copy's own code runs: its entry point saw the handle the load gave.
      auto attachedAs = reinterpret_cast<HINSTANCE (*)()>(GetProcAddress(module, "PluginTestEntryAttachedAs"));
      ASSERT_NE(attachedAs, nullptr);
      EXPECT_EQ(attachedAs(), module);
      EXPECT_TRUE(FreeLibrary(module));
      EXPECT_FALSE(TestSupport::IsLibraryMapped(path));
      continue;
    }
    EXPECT_EQ(module, nullptr);
    EXPECT_EQ(code, copy.code) << text;
    // The system's text names the file and says what is wrong with it where it carries the
    // loader's reason (POSIX); elsewhere the code alone tells.
    if (!copy.reason.empty()) {
      EXPECT_NE(text.find(copy.reason), std::string::npos) << text;
      EXPECT_NE(text.find(path + ": "), std::string::npos) << text;
    }
    EXPECT_FALSE(TestSupport::IsLibraryMapped(path));
  }
}

#ifndef _WIN32
TEST(DamagedLibrary, ReasonsGroupTheThousandsOfTheirNumbers) {
  struct Case {
    unsigned long long n;
    const char* text;
  };
  for (const Case& c : {Case{0, "0"}, Case{999, "999"}, Case{1000, "1,000"}, Case{26708, "26,708"},
                        Case{1234567, "1,234,567"}, Case{18446744073709551615ull, "18,446,744,073,709,551,615"}}) {
    EXPECT_EQ(Platform::Detail::GroupedNumber(c.n), c.text);
  }
}
#endif

}  // namespace
