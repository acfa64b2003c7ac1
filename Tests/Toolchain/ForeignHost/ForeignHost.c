/* A host of the other compiler family: compiled for the Microsoft target by clang and linked by
   lld-link against the framework's Microsoft-format import library, with no C run-time (its own
   entry point, only the system's and the framework's functions). It starts the framework through
   the C host interface in its own folder (the application's, with the samples), lists the
   registry, loads the clock into a view and unloads it, tears down, and ends with 0 when every
   step gave what it should. */

#include "PluginHost.h"

static void Print(const char* text) {
  unsigned long length = 0;
  unsigned long written = 0;
  while (text[length] != '\0')
    ++length;
  WriteFile(GetStdHandle((unsigned long)-11), text, length, &written, 0);
}

/* The ids are ASCII. */
static void PrintUnits(const PluginHostChar* text) {
  char line[80];
  size_t i = 0;
  for (; text[i] != 0 && i + 1 < sizeof line; ++i)
    line[i] = (char)text[i];
  line[i] = '\0';
  Print(line);
}

static int Same(const char* a, const char* b) {
  while (*a != '\0' && *a == *b) {
    ++a;
    ++b;
  }
  return *a == *b;
}

static int Check(int ok, const char* what) {
  if (!ok) {
    Print("failed: ");
    Print(what);
    Print("\n");
  }
  return ok;
}

void Start(void) {
  static const PluginHostChar clock[] = {'c', 'l', 'o', 'c', 'k', 0};
  static const WCHAR className[] = {'S', 'T', 'A', 'T', 'I', 'C', 0};
  HWND view = 0;
  PluginHostChar id[64];
  int ok = 1;
  int count = 0;
  int i = 0;

  ok &= Check(Same(PluginFrameworkVersion(), PLUGINFRAMEWORK_VERSION_STRING), "the version");
  ok &= Check(PluginFrameworkInterfaceVersion() == PLUGINFRAMEWORK_INTERFACE_VERSION, "the interface");
  /* A view of the system's own class, hidden: a plug-in loads only into a view. */
  view = CreateWindowExW(0, className, className, 0x80000000ul /* WS_POPUP */, 0, 0, 100, 100, 0, 0, 0, 0);
  ok &= Check(view != 0, "the view");
  ok &= Check(PluginHost_Startup(view, 0) == PLUGINHOST_SUCCESSFUL, "start-up");
  count = PluginHost_GetPluginCount();
  ok &= Check(count > 0, "the registry");
  for (i = 0; i < count; ++i) {
    size_t length = PluginHost_GetPluginId(i, id, sizeof id / sizeof id[0]);
    ok &= Check(length > 0 && length < sizeof id / sizeof id[0], "an id");
    Print("plug-in ");
    PrintUnits(id);
    Print("\n");
  }
  ok &= Check(PluginHost_LoadPlugin(clock) == PLUGINHOST_SUCCESSFUL, "the clock's load");
  ok &= Check(PluginHost_IsPluginLoaded() == 1 && PluginHost_GetLoadedPluginWindow() != 0, "the clock loaded");
  ok &= Check(PluginHost_UnloadPlugin() == PLUGINHOST_SUCCESSFUL, "the unload");
  ok &= Check(PluginHost_IsPluginLoaded() == 0, "the clock unloaded");
  ok &= Check(PluginHost_Teardown() == PLUGINHOST_SUCCESSFUL, "the teardown");
  DestroyWindow(view);
  Print(ok ? "done\n" : "failed\n");
  ExitProcess(ok ? 0 : 1);
}
