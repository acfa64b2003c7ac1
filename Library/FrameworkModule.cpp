// The framework library's start-up: static initialisation registers the messages in the order
// of their list; the entry point joins the extension chain.

#include "FrameworkModule.h"
#include "ErrorLibrary.h"
#include "MessageLibrary.h"

#include "Platform/Messages.h"
#include "Platform/Module.h"

#define PLUGIN_REGISTER_MESSAGE(member, registered) \
  const UINT MessageLibrary::member = RegisterWindowMessageW(registered);
PLUGIN_MESSAGE_LIST(PLUGIN_REGISTER_MESSAGE)
#undef PLUGIN_REGISTER_MESSAGE

// Defined here as well, so that the library holds and exports them: a user that binds one to a
// reference (GoogleTest's EXPECT_EQ does) links to the library's copy where it imports it.
constexpr int ErrorLibrary::SUCCESSFUL;
constexpr int ErrorLibrary::NOTSUCCESSFUL;
constexpr int ErrorLibrary::DLLMISSING;
constexpr int ErrorLibrary::PLUGINNOTCREATED;
constexpr int ErrorLibrary::DONOTLOADPLUGINUI;

namespace {

AFX_EXTENSION_MODULE gFrameworkModule = {};
HINSTANCE ghFrameworkInstance = nullptr;

BOOL FrameworkEntry(HINSTANCE instance, DWORD reason, LPVOID) {
  if (reason == DLL_PROCESS_ATTACH) {
    if (!AfxInitExtensionModule(gFrameworkModule, instance))
      return FALSE;
    // Owned by the chain; AfxTermExtensionModule deletes it.
    new CDynLinkLibrary(gFrameworkModule);
    ghFrameworkInstance = gFrameworkModule.hModule;
  } else if (reason == DLL_PROCESS_DETACH) {
    AfxTermExtensionModule(gFrameworkModule);
    ghFrameworkInstance = nullptr;
  }
  return TRUE;
}

}  // namespace

HINSTANCE FrameworkModuleHandle() { return ghFrameworkInstance; }

PLATFORM_DLL_ENTRY(FrameworkEntry)
