// Registered message ids and result codes.

#include "ErrorLibrary.h"
#include "MessageLibrary.h"

#include "Platform/Messages.h"
#include "Platform/String.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <type_traits>

namespace {

// Checks the ids behind the framework's registered window messages and the fixed values of its
// result codes. Each table row ties a message member to its own name and to the string it must be
// registered under, and the message tests walk that table: range and distinctness first, then
// agreement with a fresh registration, then the names that differ from their strings. The rows
// hold pointers, so an id is read when a test runs and not when the table is built. What can be
// settled at compile time is left to static assertions.
struct RegisteredMessage {
  const UINT* member;
  const wchar_t* memberName;
  const wchar_t* registered;
};

// Written out here rather than taken from the library's list, so a wrong string is caught.
const RegisteredMessage kMessages[] = {
    {&MessageLibrary::UWM_MGRTOPLG_GETSTATUS_MSG, L"UWM_MGRTOPLG_GETSTATUS_MSG", L"UWM_MGRTOPLG_GETSTATUS_MSG"},
    {&MessageLibrary::UWM_MGRTOPLG_START_MSG, L"UWM_MGRTOPLG_START_MSG", L"UWM_MGR_MGRTOPLG_START_MSG"},
    {&MessageLibrary::UWM_MGRTOPLG_STOP_MSG, L"UWM_MGRTOPLG_STOP_MSG", L"UWM_MGR_MGRTOPLG_STOP_MSG"},
    {&MessageLibrary::UWM_PLGTOMGR_SENDSTATUS_MSG, L"UWM_PLGTOMGR_SENDSTATUS_MSG", L"UWM_PLGTOMGR_SENDSTATUS_MSG"},
    {&MessageLibrary::UWM_PLGTOMGR_REQUESTSTART_MSG, L"UWM_PLGTOMGR_REQUESTSTART_MSG", L"UWM_PLGTOMGR_REQUEST_START_MSG"},
    {&MessageLibrary::UWM_PLGTOMGR_REQUESTSTOP_MSG, L"UWM_PLGTOMGR_REQUESTSTOP_MSG", L"UWM_PLGTOMGR_REQUEST_STOP_MSG"},
    {&MessageLibrary::UWM_PLGTOMGR_REQUESTUNLOAD_MSG, L"UWM_PLGTOMGR_REQUESTUNLOAD_MSG", L"UWM_PLGTOMGR_REQUEST_UNLOAD_MSG"},
    {&MessageLibrary::UWM_PLGTOMGR_REQUESTRESTART_MSG, L"UWM_PLGTOMGR_REQUESTRESTART_MSG", L"UWM_PLGTOMGR_REQUEST_RESTART_MSG"},
    {&MessageLibrary::UWM_PLGTOMGR_REQUESTEXITAPP_MSG, L"UWM_PLGTOMGR_REQUESTEXITAPP_MSG", L"UWM_PLGTOMGR_REQUEST_EXITAPP_MSG"},
    {&MessageLibrary::UWM_PLGTOMGR_REQUESTSHUTDOWN_MSG, L"UWM_PLGTOMGR_REQUESTSHUTDOWN_MSG", L"UWM_PLGTOMGR_REQUEST_SHUTDOWN_MSG"},
    {&MessageLibrary::UWM_MGRTOPLGWND_DESTROY_MSG, L"UWM_MGRTOPLGWND_DESTROY_MSG", L"UWM_MGRTOPLGWND_DESTROY_MSG"},
    {&MessageLibrary::UWM_PLGWNDTOAPP_UPDCAPTION_MSG, L"UWM_PLGWNDTOAPP_UPDCAPTION_MSG", L"UWM_PLGWNDTOAPP_UPDCAPTION_MSG"},
    {&MessageLibrary::UWM_PLGWNDTOAPP_ENABLECLOSE_MSG, L"UWM_PLGWNDTOAPP_ENABLECLOSE_MSG", L"UWM_PLGWNDTOAPP_ENABLECLOSE_MSG"},
    {&MessageLibrary::UWM_PLGWNDTOAPP_DISABLECLOSE_MSG, L"UWM_PLGWNDTOAPP_DISABLECLOSE_MSG", L"UWM_PLGWNDTOAPP_DISABLECLOSE_MSG"},
    {&MessageLibrary::UWM_PLGWNDTOAPP_CHANGEICON_MSG, L"UWM_PLGWNDTOAPP_CHANGEICON_MSG", L"UWM_PLGWNDTOAPP_CHANGEICON_MSG"},
    {&MessageLibrary::UWM_MGRTOAPPWIN_REBOOT_MSG, L"UWM_MGRTOAPPWIN_REBOOT_MSG", L"UWM_MGRTOAPPWIN_REBOOT_MSG"},
    {&MessageLibrary::UWM_MGRTOAPPWIN_SHUTDOWN_MSG, L"UWM_MGRTOAPPWIN_SHUTDOWN_MSG", L"UWM_MGRTOAPPWIN_SHUTDOWN_MSG"},
};

// SCOPED_TRACE needs narrow text, so the wide names from the table are converted before they go
// into a failure message.
std::string Utf8(const wchar_t* text) { return CString(text).ToUtf8(); }

// The set drops duplicates: if two members shared an id, the 17 rows would leave 16 entries and
// the size check would fail.
TEST(MessageLibrary, SeventeenDistinctRegisteredIds) {
  std::set<UINT> ids;
  for (const RegisteredMessage& m : kMessages) {
    SCOPED_TRACE(Utf8(m.memberName));
    // RegisterWindowMessageW hands out ids from 0xC000 to 0xFFFF and returns 0 on failure, so a
    // registration that failed is caught by the lower bound.
    EXPECT_GE(*m.member, 0xC000u);
    EXPECT_LE(*m.member, 0xFFFFu);
    ids.insert(*m.member);
  }
  EXPECT_EQ(ids.size(), 17u);
}

// This executable is a module of its own; registering a string here must give the id the
// framework library got for it when it was loaded.
TEST(MessageLibrary, RegisteredStringGivesTheMembersId) {
  for (const RegisteredMessage& m : kMessages) {
    SCOPED_TRACE(Utf8(m.registered));
    EXPECT_EQ(RegisterWindowMessageW(m.registered), *m.member);
  }
}

// Proves that the string counts and not the member's name: registering the name where the two
// differ must give an id that belongs to no member.
TEST(MessageLibrary, MemberNameThatDiffersFromTheStringGivesAnotherId) {
  // All ids are collected before the second loop, because an id made from one name must be
  // compared with every member and not just with its own row.
  std::set<UINT> memberIds;
  for (const RegisteredMessage& m : kMessages)
    memberIds.insert(*m.member);
  int differing = 0;
  for (const RegisteredMessage& m : kMessages) {
    // Going through std::wstring compares the characters; comparing the two pointers would say
    // nothing about the text.
    if (std::wstring(m.memberName) == m.registered)
      continue;
    ++differing;
    SCOPED_TRACE(Utf8(m.memberName));
    const UINT id = RegisterWindowMessageW(m.memberName);
    EXPECT_GE(id, 0xC000u);
    EXPECT_EQ(memberIds.count(id), 0u);
  }
  // Eight rows differ: the manager's start and stop, and the six plug-in requests. The count keeps
  // the loop above from passing because it skipped every row.
  EXPECT_EQ(differing, 8);
}

// Holders of static members only: no instances, assignment that does nothing.
static_assert(!std::is_default_constructible_v<MessageLibrary>);
static_assert(!std::is_default_constructible_v<ErrorLibrary>);
static_assert(std::is_copy_assignable_v<MessageLibrary>);
static_assert(std::is_copy_assignable_v<ErrorLibrary>);

TEST(ErrorLibrary, Codes) {
  // Compiles only if the code is a constant expression, which the run-time checks below would not
  // show.
  static_assert(ErrorLibrary::SUCCESSFUL == 0);
  EXPECT_EQ(ErrorLibrary::SUCCESSFUL, 0);
  EXPECT_EQ(ErrorLibrary::NOTSUCCESSFUL, -1);
  EXPECT_EQ(ErrorLibrary::DLLMISSING, -2);
  EXPECT_EQ(ErrorLibrary::PLUGINNOTCREATED, -3);
  EXPECT_EQ(ErrorLibrary::DONOTLOADPLUGINUI, -4);
}

}  // namespace
