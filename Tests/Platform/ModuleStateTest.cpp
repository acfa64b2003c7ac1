// Module state, AFX_MANAGE_STATE from inside a library, entry points and the extension chain.

#include "Platform/Module.h"
#include "Platform/ModuleState.h"
#include "Platform/String.h"

#include "TestSupport/Strings.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <thread>

namespace {

using TestSupport::Wide;

// Checks which module counts as current when resources and instance handles are looked up, and
// which libraries stand in the extension chain. The state tests switch the module with
// AFX_MANAGE_STATE, here and inside a loaded library, and compare the handles during and after the
// switch. The entry point test loads and frees a library, watching the chain through InChain and
// the detach callback through gDetach.
bool InChain(HMODULE module) {
  const std::vector<HMODULE> chain = AfxGetExtensionModuleChain();
  return std::find(chain.begin(), chain.end(), module) != chain.end();
}

TEST(ModuleState, DefaultsToTheExecutable) {
  HMODULE executable = GetModuleHandleW(nullptr);
  ASSERT_NE(executable, nullptr);
  EXPECT_EQ(AfxGetResourceHandle(), executable);
  EXPECT_EQ(AfxGetInstanceHandle(), executable);
  EXPECT_EQ(AfxGetStaticModuleState()->m_hCurrentInstanceHandle, executable);
}

TEST(ModuleState, GuardIsPerThreadAndRestoresOnScopeExit) {
  HMODULE executable = GetModuleHandleW(nullptr);
  HMODULE library = LoadLibraryW(Wide(PLUGIN_TEST_ENTRY));
  ASSERT_NE(library, nullptr);
  // Both handles start as the library, so a later change to one alone stands out against the
  // other.
  AFX_MODULE_STATE state = {library, library};
  {
    AFX_MANAGE_STATE(&state);
    EXPECT_EQ(AfxGetResourceHandle(), library);
    HINSTANCE seenElsewhere = nullptr;
    // The new thread never entered the guard, so it sees the default. Joining it before the check
    // makes the plain local readable without a lock.
    std::thread([&] { seenElsewhere = AfxGetResourceHandle(); }).join();
    EXPECT_EQ(seenElsewhere, executable);
    {
      AFX_MANAGE_STATE(AfxGetStaticModuleState());
      EXPECT_EQ(AfxGetResourceHandle(), executable);
    }
    // Guards nest: leaving the inner one brings back the state of the outer one, not the process
    // default.
    EXPECT_EQ(AfxGetResourceHandle(), library);
    // Setting the resource module changes the current state only.
    AfxSetResourceHandle(executable);
    // The guard works on the object passed by pointer, so the setter's change is visible in the
    // local state.
    EXPECT_EQ(state.m_hCurrentResourceHandle, executable);
    EXPECT_EQ(AfxGetInstanceHandle(), library);
  }
  EXPECT_EQ(AfxGetResourceHandle(), executable);
  EXPECT_TRUE(FreeLibrary(library));
}

TEST(ModuleState, LibraryMakesItsOwnModuleCurrent) {
  HMODULE library = LoadLibraryW(Wide(PLUGIN_TEST_ENTRY));
  ASSERT_NE(library, nullptr);
  auto managed = reinterpret_cast<HINSTANCE (*)(HINSTANCE*, CString*)>(
      GetProcAddress(library, "PluginTestEntryResourceHandleManaged"));
  auto unmanaged = reinterpret_cast<HINSTANCE (*)()>(GetProcAddress(library, "PluginTestEntryResourceHandleUnmanaged"));
  ASSERT_NE(managed, nullptr);
  ASSERT_NE(unmanaged, nullptr);

  HINSTANCE instance = nullptr;
  CString text;
  EXPECT_EQ(managed(&instance, &text), library);
  EXPECT_EQ(instance, library);
  EXPECT_EQ(text, CString(L"Entry name"));  // LoadString(UINT) read the current module
  // The library's switch ended with its call, so the caller's module is current again.
  EXPECT_EQ(AfxGetResourceHandle(), GetModuleHandleW(nullptr));
  EXPECT_EQ(unmanaged(), GetModuleHandleW(nullptr));
  EXPECT_TRUE(FreeLibrary(library));
}

// The defaults of before and after are the opposite of what the test expects, so a callback that
// never came cannot pass for a correct one.
struct DetachSeen {
  HINSTANCE instance = nullptr;
  bool before = false;
  bool after = true;
  int calls = 0;
} gDetach;

// The observer pointer carries no user data, so the arguments have to go into a global.
void OnDetach(HINSTANCE instance, bool before, bool after) {
  gDetach.instance = instance;
  gDetach.before = before;
  gDetach.after = after;
  gDetach.calls++;
}

TEST(EntryPoint, AttachJoinsTheChainAndDetachLeavesIt) {
  HMODULE library = LoadLibraryW(Wide(PLUGIN_TEST_ENTRY));
  ASSERT_NE(library, nullptr);
  auto attachedAs = reinterpret_cast<HINSTANCE (*)()>(GetProcAddress(library, "PluginTestEntryAttachedAs"));
  auto observe = reinterpret_cast<void (*)(void (*)(HINSTANCE, bool, bool))>(
      GetProcAddress(library, "PluginTestEntrySetDetachObserver"));
  ASSERT_NE(attachedAs, nullptr);
  ASSERT_NE(observe, nullptr);
  EXPECT_EQ(attachedAs(), library);
  EXPECT_TRUE(InChain(library));
  // The library attached last stands at the head of the chain.
  EXPECT_EQ(AfxGetExtensionModuleChain().front(), library);

  // A second load runs no second attach; only the last free detaches.
  HMODULE again = LoadLibraryW(Wide(PLUGIN_TEST_ENTRY));
  EXPECT_EQ(again, library);
  observe(&OnDetach);
  // Clears what an earlier run in the same process may have left, so that calls counts from 0.
  gDetach = DetachSeen();
  EXPECT_TRUE(FreeLibrary(again));
  EXPECT_EQ(gDetach.calls, 0);
  EXPECT_TRUE(FreeLibrary(library));
  EXPECT_EQ(gDetach.calls, 1);
  EXPECT_EQ(gDetach.instance, library);
  EXPECT_TRUE(gDetach.before);
  EXPECT_FALSE(gDetach.after);
  EXPECT_FALSE(InChain(library));
}

TEST(ExtensionModule, InitJoinTermFromTheExecutable) {
  AFX_EXTENSION_MODULE state = {};
  EXPECT_FALSE(AfxInitExtensionModule(state, nullptr));
  HMODULE executable = GetModuleHandleW(nullptr);
  ASSERT_TRUE(AfxInitExtensionModule(state, executable));
  EXPECT_TRUE(state.bInitialized);
  EXPECT_EQ(state.hModule, executable);
  EXPECT_EQ(state.hResource, executable);
  // The chain does not merge duplicates: two objects for one module give two entries. No pointer
  // is kept, because the term call below takes both out.
  new CDynLinkLibrary(state);
  new CDynLinkLibrary(state);
  const std::vector<HMODULE> chain = AfxGetExtensionModuleChain();
  EXPECT_EQ(std::count(chain.begin(), chain.end(), executable), 2);
  AfxTermExtensionModule(state);
  EXPECT_FALSE(state.bInitialized);
  EXPECT_FALSE(InChain(executable));
}

}  // namespace
