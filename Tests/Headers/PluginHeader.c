/* PluginC.h compiles alone, as C89 or later, with -pedantic -Werror, and beside the C host
   header; its tables have the layout its comments promise. */

#include "PluginC.h"
#include "PluginHost.h"

#include <stddef.h>

typedef char PluginCCharIsSixteenBits[sizeof(PluginCChar) == 2 ? 1 : -1];
/* The two 32-bit fields first, then pointers on their natural boundary: no padding anywhere. */
typedef char FrameworkTableHasNoPadding[offsetof(PluginCFramework, GetStatus) == 8 ? 1 : -1];
typedef char PluginTableHasNoPadding[offsetof(PluginCPlugin, context) == 8 ? 1 : -1];
typedef char PluginTableIsItsFields[sizeof(PluginCPlugin) == 8 + 9 * sizeof(void*) ? 1 : -1];
typedef char VersionOneIsTheWholeTable[PLUGINC_PLUGIN_SIZE_V1 == sizeof(PluginCPlugin) ? 1 : -1];

static void PLUGINC_CALL Start(void* context, uintptr_t parameter) {
  (void)context;
  (void)parameter;
}
static void PLUGINC_CALL Stop(void* context) { (void)context; }

/* A window of the host interface is a window of the plug-in interface. */
int HeaderCheckWindows(HWND view) {
  PluginCWindow window = view;
  return window == view;
}

PLUGINC_ENTRY(framework, self, plugin) {
  int32_t status = 0;
  if (!PLUGINC_FITS(framework, ReportCallbackFailure) || framework->GetStatus(self, &status) != PLUGINC_SUCCESSFUL)
    return PLUGINC_NOTSUCCESSFUL;
  plugin->OnStart = Start;
  plugin->OnStop = Stop;
  plugin->OnEnd = Stop;
  plugin->size = sizeof *plugin;
  plugin->version = PLUGINC_VERSION;
  return PLUGINC_SUCCESSFUL;
}
