// A library with an entry point that joins the extension chain, and code that makes its own module
// the current resource module.
#include "TestExport.h"

#include "Platform/Module.h"
#include "Platform/ModuleState.h"
#include "Platform/String.h"

namespace {

AFX_EXTENSION_MODULE gExtension = {};
HINSTANCE gAttachedAs = nullptr;
void (*gDetachObserver)(HINSTANCE, bool inChainBefore, bool inChainAfter) = nullptr;

bool InChain(HMODULE module) {
  for (HMODULE link : AfxGetExtensionModuleChain()) {
    if (link == module) return true;
  }
  return false;
}

BOOL DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
  if (reason == DLL_PROCESS_ATTACH) {
    gAttachedAs = instance;
    if (!AfxInitExtensionModule(gExtension, instance)) return FALSE;
    new CDynLinkLibrary(gExtension);
  } else if (reason == DLL_PROCESS_DETACH) {
    const bool before = InChain(instance);
    AfxTermExtensionModule(gExtension);
    if (gDetachObserver != nullptr) gDetachObserver(instance, before, InChain(instance));
  }
  return TRUE;
}

}  // namespace

PLATFORM_DLL_ENTRY(DllMain)

PLUGIN_TEST_EXPORT HINSTANCE PluginTestEntryAttachedAs() { return gAttachedAs; }

PLUGIN_TEST_EXPORT void PluginTestEntrySetDetachObserver(void (*observer)(HINSTANCE, bool, bool)) {
  gDetachObserver = observer;
}

PLUGIN_TEST_EXPORT HINSTANCE PluginTestEntryResourceHandleUnmanaged() { return AfxGetResourceHandle(); }

// What the code under the guard sees, and the thread's resource module after the guard is gone.
PLUGIN_TEST_EXPORT HINSTANCE PluginTestEntryResourceHandleManaged(HINSTANCE* instance, CString* text) {
  {
    AFX_MANAGE_STATE(AfxGetStaticModuleState());
    *instance = AfxGetInstanceHandle();
    text->LoadString(1001);
    return AfxGetResourceHandle();
  }
}
