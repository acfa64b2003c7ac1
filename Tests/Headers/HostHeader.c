/* PluginHost.h compiles alone, as C89 or later, with -pedantic -Werror; on Windows also after
   <windows.h> (HEADER_CHECK_WINDOWS_FIRST), with or without WIN32_LEAN_AND_MEAN and UNICODE,
   which each test case sets. */

#ifdef HEADER_CHECK_WINDOWS_FIRST
#include <windows.h>
#endif

#include "PluginHost.h"

#if defined(_WIN32) && !defined(HEADER_CHECK_WINDOWS_FIRST)
/* The includer's macros are its own: the header set none of them. */
#if defined(HEADER_CHECK_LEAN) != defined(WIN32_LEAN_AND_MEAN)
#error "PluginHost.h changed WIN32_LEAN_AND_MEAN"
#endif
#if defined(HEADER_CHECK_UNICODE) != defined(UNICODE)
#error "PluginHost.h changed UNICODE"
#endif
#endif

typedef char PluginHostCharIsSixteenBits[sizeof(PluginHostChar) == 2 ? 1 : -1];

/* Every kind of declaration used once, so that a type the header gets wrong shows. */
int HeaderCheckUse(HWND view, HWND mainWindow) {
  PluginHostChar buffer[8] = {0};
  long line = 0;
  long column = 0;
  HICON icon;
  UINT message;
  if (PluginHost_Startup(view, mainWindow) != PLUGINHOST_SUCCESSFUL)
    return PluginHost_GetStartupError(buffer, sizeof buffer / sizeof buffer[0]) > 0 ? -1 : 0;
  icon = PluginHost_GetPluginIcon(buffer);
  message = PluginHost_GetLoadedPluginMessage(0);
  PluginHost_GetDiscoveryXmlPosition(0, &line, &column);
  PluginHost_Teardown();
  return icon != NULL && message != 0 && PluginFrameworkInterfaceVersion() == PLUGINFRAMEWORK_INTERFACE_VERSION;
}
