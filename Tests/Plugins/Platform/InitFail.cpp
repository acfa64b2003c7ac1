// A library whose entry point refuses to attach.
#include "TestExport.h"

#include "Platform/Module.h"

namespace {
BOOL DllMain(HINSTANCE, DWORD reason, LPVOID) { return reason == DLL_PROCESS_ATTACH ? FALSE : TRUE; }
}  // namespace

PLATFORM_DLL_ENTRY(DllMain)

PLUGIN_TEST_EXPORT int PluginTestInitFail() { return 1; }
