// Who may change a file on Windows: the owner and the allowing entries of its access list, set
// here through the system as an administrator or another user would set them.

#include "Platform/Files.h"

#include "TestSupport/SystemFacts.h"
#include "TestSupport/TempFolder.h"

#include <gtest/gtest.h>

#include <aclapi.h>
#include <sddl.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace {

namespace fs = std::filesystem;
using Kind = Platform::PathControl::Kind;

// Replaces path's access list by the one an SDDL text describes (protected: nothing inherited).
DWORD SetAccess(const fs::path& path, const wchar_t* sddl) {
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl, SDDL_REVISION_1, &descriptor, nullptr))
    return GetLastError();
  BOOL present = FALSE, defaulted = FALSE;
  PACL dacl = nullptr;
  GetSecurityDescriptorDacl(descriptor, &present, &dacl, &defaulted);
  std::wstring name = path.wstring();
  const DWORD status = SetNamedSecurityInfoW(name.data(), SE_FILE_OBJECT,
                                             DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION, nullptr,
                                             nullptr, dacl, nullptr);
  LocalFree(descriptor);
  return status;
}

DWORD SetOwner(const fs::path& path, const wchar_t* sidText) {
  PSID sid = nullptr;
  if (!ConvertStringSidToSidW(sidText, &sid))
    return GetLastError();
  std::wstring name = path.wstring();
  const DWORD status =
      SetNamedSecurityInfoW(name.data(), SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION, sid, nullptr, nullptr, nullptr);
  LocalFree(sid);
  return status;
}

// The owner and access list as the system reports them back, for a failure's message.
std::string Reported(const fs::path& path) {
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (GetNamedSecurityInfoW(path.wstring().c_str(), SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION,
                            nullptr, nullptr, nullptr, nullptr, &descriptor) != ERROR_SUCCESS)
    return "(unreadable)";
  wchar_t* text = nullptr;
  std::string result = "(no text)";
  if (ConvertSecurityDescriptorToStringSecurityDescriptorW(descriptor, SDDL_REVISION_1,
                                                            OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION, &text,
                                                            nullptr)) {
    result = fs::path(text).string();
    LocalFree(text);
  }
  LocalFree(descriptor);
  return result;
}

class FileControlTest : public ::testing::Test {
protected:
  void SetUp() override { std::ofstream(mFolder / "lib.dll") << "x"; }
  fs::path File() const { return mFolder / "lib.dll"; }
  Platform::PathControl Control() const { return Platform::FindPathControl(File().wstring().c_str()); }

  TestSupport::TempFolder mFolder{"FileControlTest"};
};

// Each entry gives one right to Everyone (WD), Users (BU) or Authenticated Users (AU) besides
// full control for the owner (OW) and the administrators (BA); SYSTEM (SY) is trusted too. Wine
// keeps only what a Unix mode can say: everyone's read and write.
TEST_F(FileControlTest, AnAccessEntryOfAnotherAccountIsFound) {
  const struct {
    const char* what;
    const wchar_t* sddl;
    Kind kind;
    bool keptByAMode;
  } cases[] = {
      {"owner and administrators only", L"D:P(A;;FA;;;OW)(A;;FA;;;BA)(A;;FA;;;SY)", Kind::kNone, true},
      {"everyone may read", L"D:P(A;;FA;;;OW)(A;;FR;;;WD)", Kind::kNone, true},
      {"everyone may write", L"D:P(A;;FA;;;OW)(A;;FW;;;WD)", Kind::kWrite, true},
      {"users may append", L"D:P(A;;FA;;;OW)(A;;0x4;;;BU)", Kind::kWrite, false},
      {"authenticated users have full control", L"D:P(A;;FA;;;OW)(A;;FA;;;AU)", Kind::kWrite, false},
      {"users may delete", L"D:P(A;;FA;;;OW)(A;;SD;;;BU)", Kind::kDelete, false},
      {"everyone may change the permissions", L"D:P(A;;FA;;;OW)(A;;WD;;;WD)", Kind::kChangePermissions, false},
      {"everyone may take ownership", L"D:P(A;;FA;;;OW)(A;;WO;;;WD)", Kind::kChangePermissions, false},
      {"an entry only for new children", L"D:P(A;;FA;;;OW)(A;OICIIO;FA;;;WD)", Kind::kNone, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    if (!c.keptByAMode && !TestSupport::AccessListsAreKept())
      continue;
    ASSERT_EQ(SetAccess(File(), c.sddl), static_cast<DWORD>(ERROR_SUCCESS));
    const Platform::PathControl found = Control();
    EXPECT_EQ(found.kind, c.kind) << found.object.ToUtf8() << " " << found.account.ToUtf8() << ", reported "
                                  << Reported(File());
    if (c.kind != Kind::kNone) {
      EXPECT_EQ(fs::path(found.object.GetString()), File());
      EXPECT_FALSE(found.account.IsEmpty());
    }
  }
}

// Making subfolders in a folder replaces nothing in it (a drive's root lets every user do so);
// adding files to it does.
TEST_F(FileControlTest, AFolderIsJudgedByWhoMayAddFilesToIt) {
  if (!TestSupport::AccessListsAreKept())
    GTEST_SKIP() << "the system does not keep an access entry for Authenticated Users";
  ASSERT_EQ(SetAccess(mFolder.Path(), L"D:P(A;;FA;;;OW)(A;;FA;;;SY)(A;;0x4;;;AU)"), static_cast<DWORD>(ERROR_SUCCESS));
  EXPECT_EQ(Control().kind, Kind::kNone);
  ASSERT_EQ(SetAccess(mFolder.Path(), L"D:P(A;;FA;;;OW)(A;;FA;;;SY)(A;;0x2;;;AU)"), static_cast<DWORD>(ERROR_SUCCESS));
  const Platform::PathControl found = Control();
  EXPECT_EQ(found.kind, Kind::kWrite);
  EXPECT_EQ(fs::path(found.object.GetString()), mFolder.Path());
}

TEST_F(FileControlTest, AFileOwnedByAnotherAccountIsFound) {
  if (!TestSupport::AccessListsAreKept())
    GTEST_SKIP() << "the system takes a file's owner from its Unix owner, not from what is set";
  // Users (S-1-5-32-545): the system lets an administrator give a file to it.
  const DWORD status = SetOwner(File(), L"S-1-5-32-545");
  if (status != ERROR_SUCCESS)
    GTEST_SKIP() << "this account cannot give a file to another owner (error " << status << ")";
  const Platform::PathControl found = Control();
  EXPECT_EQ(found.kind, Kind::kOwner);
  EXPECT_EQ(fs::path(found.object.GetString()), File());
  EXPECT_FALSE(found.account.IsEmpty());
}

}  // namespace
