/* A host in C, driving the framework through PluginHost.h against the sample plug-ins: its own
   view and main window, the registry, loads, starts, the requests that reach its main window,
   unloads and a teardown that leaves no plug-in library loaded. One case a run:
     HostInterfaceTest host | nomainwindow | buffers | sta | report
   Exit code 0 when every check held; each failed check is printed. */

#include "HostTestChecks.h"
#include "TestHost.h"

#include <stdio.h>
#include <string.h>

#define LIMIT_MS 20000u
#define TEXT_SIZE 512

/* ASCII from the interface's strings. */
static int Same(const PluginHostChar* wide, const char* text) {
  size_t i = 0;
  for (; text[i] != 0; ++i) {
    if (wide[i] != (PluginHostChar)(unsigned char)text[i])
      return 0;
  }
  return wide[i] == 0;
}

/* The text of a PluginHost_Get... with a buffer, as ASCII ('?' for anything else). */
static void Narrow(const PluginHostChar* wide, char* text, size_t size) {
  size_t i = 0;
  for (; wide[i] != 0 && i + 1 < size; ++i)
    text[i] = wide[i] < 128 ? (char)wide[i] : '?';
  text[i] = 0;
}

/* ---- the host's windows ---- */

struct Host {
  HWND view;
  HWND mainWindow;
  UINT progressMessage;
  UINT rebootMessage;
  UINT shutdownMessage;
  int progressDone;
  int progressTotal;
  int progressReports;
  int captions;
  char output[TEXT_SIZE];
  int closes;
  int reboots;
  int shutdowns;
  HICON icon;
};

static int MainProcedure(void* context, HWND window, UINT message, uintptr_t wParam, intptr_t lParam,
                         const char* text) {
  struct Host* host = (struct Host*)context;
  (void)window;
  (void)text;
  if (message == TestHost_CloseMessage()) {
    /* The application would close now; the test carries on. */
    ++host->closes;
    return 1;
  }
  if (message == TestHost_SetIconMessage()) {
    host->icon = (HICON)lParam;
    return 0;
  }
  if (message == host->rebootMessage) {
    ++host->reboots;
    return 1;
  }
  if (message == host->shutdownMessage) {
    ++host->shutdowns;
    return 1;
  }
  (void)wParam;
  return 0;
}

static int ViewProcedure(void* context, HWND window, UINT message, uintptr_t wParam, intptr_t lParam,
                         const char* text) {
  struct Host* host = (struct Host*)context;
  (void)window;
  if (text != NULL) {
    if (TestHost_IsCaption(wParam)) {
      ++host->captions;
    } else {
      strncpy(host->output, text, TEXT_SIZE - 1);
      host->output[TEXT_SIZE - 1] = 0;
    }
    return 1;
  }
  if (host->progressMessage != 0 && message == host->progressMessage) {
    host->progressDone = (int)wParam;
    host->progressTotal = (int)lParam;
    ++host->progressReports;
    return 1;
  }
  return 0;
}

static void OpenHost(struct Host* host, int withMainWindow) {
  memset(host, 0, sizeof *host);
  host->rebootMessage = TestHost_RegisterMessage("UWM_MGRTOAPPWIN_REBOOT_MSG");
  host->shutdownMessage = TestHost_RegisterMessage("UWM_MGRTOAPPWIN_SHUTDOWN_MSG");
  host->mainWindow = TestHost_CreateWindow(NULL, MainProcedure, host);
  host->view = TestHost_CreateWindow(host->mainWindow, ViewProcedure, host);
  CHECK(host->mainWindow != NULL && host->view != NULL);
  PluginHost_SetPluginFolder(Wide(SAMPLE_PLUGIN_DIR, (PluginHostChar[1024]){0}));
  CHECK(PluginHost_Startup(host->view, withMainWindow ? host->mainWindow : NULL) == PLUGINHOST_SUCCESSFUL);
}

static void CloseHost(struct Host* host) {
  PluginHost_Teardown();
  /* What the plug-ins said last is still queued for the view. */
  TestHost_PumpUntil(NULL, NULL, 0);
  TestHost_DestroyWindow(host->view);
  TestHost_DestroyWindow(host->mainWindow);
}

/* Loads id and starts it with parameter. */
static void LoadAndStart(struct Host* host, const char* id, unsigned int parameter) {
  PluginHostChar wide[64];
  PluginHostChar loaded[64];
  CHECK(PluginHost_LoadPlugin(Wide(id, wide)) == PLUGINHOST_SUCCESSFUL);
  CHECK(PluginHost_GetLoadedPluginId(loaded, 64) == strlen(id) && Same(loaded, id));
  CHECK(PluginHost_GetLoadedPluginWindow() != NULL);
  host->progressMessage = PluginHost_GetLoadedPluginMessageCount() > 0 ? PluginHost_GetLoadedPluginMessage(0) : 0;
  CHECK(PluginHost_StartPlugin(parameter) == PLUGINHOST_SUCCESSFUL);
}

static int CountDone(void* context) {
  struct Host* host = (struct Host*)context;
  return host->progressTotal > 0 && host->progressDone == host->progressTotal && !PluginHost_IsPluginRunning() &&
         strstr(host->output, "Counted") != NULL;
}
static int Closed(void* context) { return ((struct Host*)context)->closes > 0; }
static int Rebooted(void* context) { return ((struct Host*)context)->reboots > 0; }
static int IconArrived(void* context) { return ((struct Host*)context)->icon != NULL; }
static int CaptionShown(void* context) { return ((struct Host*)context)->captions > 0; }
static int LastErrorSet(void* context) {
  PluginHostChar text[TEXT_SIZE];
  (void)context;
  return PluginHost_GetLastError(text, TEXT_SIZE) > 0;
}

/* The sample libraries, none of which may stay loaded after teardown. */
static const char* const kLibraries[] = {SAMPLE_LIBRARIES};

static void CheckNoLibraryLeft(void) {
  size_t i;
  for (i = 0; i < sizeof kLibraries / sizeof kLibraries[0]; ++i) {
    if (TestHost_IsLibraryMapped(kLibraries[i])) {
      fprintf(stderr, "still loaded: %s\n", kLibraries[i]);
      CHECK(!"a plug-in library stays loaded");
    }
  }
}

/* ---- the cases ---- */

static void HostCase(void) {
  struct Host host;
  PluginHostChar id[64];
  PluginHostChar text[TEXT_SIZE];
  PluginHostChar wide[64];
  static const char* const order[] = {"clock", "counter", "farewell", "restart"};
  int i;

  OpenHost(&host, 1);
  /* The registry in the configured order, with the configuration's flags and lists. */
  CHECK(PluginHost_GetPluginCount() == 4);
  for (i = 0; i < 4; ++i) {
    CHECK(PluginHost_GetPluginId(i, id, 64) == strlen(order[i]) && Same(id, order[i]));
    CHECK(PluginHost_GetPluginName(id, text, TEXT_SIZE) > 0);
    CHECK(PluginHost_GetPluginDescription(id, text, TEXT_SIZE) > 0);
    CHECK(PluginHost_GetPluginIcon(id) != NULL);
  }
  CHECK(PluginHost_GetPluginId(4, id, 64) == 0 && id[0] == 0);
  CHECK(PluginHost_GetPluginFlags(Wide("farewell", wide)) == PLUGINHOST_MAYEXIT);
  CHECK(PluginHost_GetPluginFlags(Wide("restart", wide)) == PLUGINHOST_MAYRESTART);
  CHECK(PluginHost_GetPluginFlags(Wide("clock", wide)) == 0);
  CHECK(PluginHost_GetPluginFlags(Wide("nosuch", wide)) == -1);
  CHECK(PluginHost_GetPrerequisiteCount(Wide("counter", wide), PLUGINHOST_RECOMMENDED) == 1);
  CHECK(PluginHost_GetPrerequisiteId(wide, PLUGINHOST_RECOMMENDED, 0, id, 64) == 5 && Same(id, "clock"));
  CHECK(PluginHost_GetPrerequisiteCount(wide, PLUGINHOST_REQUIRED) == 0);
  CHECK(PluginHost_GetPrerequisiteCount(Wide("restart", wide), PLUGINHOST_REQUIRED) == 1);
  CHECK(PluginHost_GetPrerequisiteId(wide, PLUGINHOST_REQUIRED, 0, id, 64) == 8 && Same(id, "farewell"));
  CHECK(PluginHost_GetPrerequisiteId(wide, PLUGINHOST_REQUIRED, 1, id, 64) == 0);
  CHECK(PluginHost_IsPluginLoaded() == 0);

  /* The counter reports its progress and what it shows to the view, and stops itself. */
  LoadAndStart(&host, "counter", 0);
  CHECK(host.progressMessage != 0);
  CHECK(TestHost_PumpUntil(CountDone, &host, LIMIT_MS));
  CHECK(host.progressReports >= host.progressTotal);
  CHECK(PluginHost_IsPluginLoaded() == 1);

  /* The clock gives the main window an icon of its own and shows its caption in the view. */
  LoadAndStart(&host, "clock", 0);
  CHECK(TestHost_PumpUntil(IconArrived, &host, LIMIT_MS));
  CHECK(TestHost_PumpUntil(CaptionShown, &host, LIMIT_MS));
  CHECK(PluginHost_StopPlugin() == PLUGINHOST_SUCCESSFUL);

  /* A granted restart reaches the main window; so does farewell's granted exit. */
  LoadAndStart(&host, "restart", 0);
  CHECK(TestHost_PumpUntil(Rebooted, &host, LIMIT_MS));
  LoadAndStart(&host, "farewell", 0);
  CHECK(TestHost_PumpUntil(Closed, &host, LIMIT_MS));
  CHECK(host.shutdowns == 0);

  PluginHost_UnloadPlugin();
  CHECK(PluginHost_IsPluginLoaded() == 0);
  CHECK(PluginHost_GetLoadedPluginId(id, 64) == 0 && id[0] == 0);
  CHECK(PluginHost_StartPlugin(0) == PLUGINHOST_NOTSUCCESSFUL);
  CloseHost(&host);
  CheckNoLibraryLeft();
  CHECK(PluginHost_GetPluginCount() == 0);
}

/* Without a main window a granted exit, restart or icon is reported, not lost. */
static void NoMainWindowCase(void) {
  static const char* const requesters[] = {"farewell", "restart", "clock"};
  struct Host host;
  PluginHostChar name[TEXT_SIZE];
  PluginHostChar text[TEXT_SIZE];
  PluginHostChar wide[64];
  size_t i;

  OpenHost(&host, 0);
  for (i = 0; i < sizeof requesters / sizeof requesters[0]; ++i) {
    CHECK(PluginHost_GetPluginName(Wide(requesters[i], wide), name, TEXT_SIZE) > 0);
    TestHost_SetLastError("");
    LoadAndStart(&host, requesters[i], 0);
    CHECK(TestHost_PumpUntil(LastErrorSet, &host, LIMIT_MS));
    CHECK(PluginHost_GetLastError(text, TEXT_SIZE) > 0 && TestHost_IsNoMainWindowText(text, name));
  }
  CHECK(host.closes == 0 && host.reboots == 0 && host.icon == NULL);
  CloseHost(&host);
  CheckNoLibraryLeft();
}

/* The buffer convention: the length needed whatever the buffer, as much as fits, terminated. */
static void BuffersCase(void) {
  struct Host host;
  struct {
    size_t size;
    const char* expected;
  } const cases[] = {{0, NULL}, {1, ""}, {4, "cou"}, {7, "counte"}, {8, "counter"}, {64, "counter"}};
  PluginHostChar buffer[64];
  size_t i;

  OpenHost(&host, 1);
  CHECK(PluginHost_GetPluginId(1, NULL, 0) == 7);
  CHECK(PluginHost_GetPluginId(1, NULL, 64) == 7);
  for (i = 0; i < sizeof cases / sizeof cases[0]; ++i) {
    size_t j;
    for (j = 0; j < 64; ++j)
      buffer[j] = 0x5A5A;
    CHECK(PluginHost_GetPluginId(1, buffer, cases[i].size) == 7);
    if (cases[i].expected == NULL) {
      CHECK(buffer[0] == 0x5A5A);
    } else {
      CHECK(Same(buffer, cases[i].expected));
      /* Nothing is written past the size given. */
      CHECK(cases[i].size >= 64 || buffer[cases[i].size] == 0x5A5A);
    }
  }
  CloseHost(&host);
}

/* A main thread in a single-threaded apartment is refused; the reason comes through the
   start-up error, and the last error stays as it was. */
static void StaCase(void) {
  struct Host host;
  HWND view;
  PluginHostChar text[TEXT_SIZE];
  PluginHostChar before[TEXT_SIZE];
  char narrow[TEXT_SIZE];

  CHECK(TestHost_EnterSingleThreadedApartment());
  memset(&host, 0, sizeof host);
  view = TestHost_CreateWindow(NULL, ViewProcedure, &host);
  TestHost_SetLastError("(none)");
  PluginHost_SetPluginFolder(Wide(SAMPLE_PLUGIN_DIR, (PluginHostChar[1024]){0}));
  CHECK(PluginHost_Startup(view, NULL) == PLUGINHOST_NOTSUCCESSFUL);
  CHECK(PluginHost_GetLastError(before, TEXT_SIZE) == 6 && Same(before, "(none)"));
  CHECK(PluginHost_GetStartupResult() == TestHost_ChangedModeResult());
  CHECK(PluginHost_GetStartupError(text, TEXT_SIZE) > 0 && !Same(text, "(none)"));
  Narrow(text, narrow, TEXT_SIZE);
  printf("start-up error: %s\n", narrow);
  CHECK(PluginHost_GetPluginCount() == 0);
  /* A second start-up before the teardown is refused too. */
  CHECK(PluginHost_Startup(view, NULL) == PLUGINHOST_NOTSUCCESSFUL);
  PluginHost_Teardown();
  CHECK(PluginHost_GetStartupResult() == 0);
  TestHost_DestroyWindow(view);
  TestHost_LeaveApartment();
}

/* What discovery decided about each descriptor of the sample folder. */
static void ReportCase(void) {
  struct Host host;
  PluginHostChar file[TEXT_SIZE];
  PluginHostChar id[64];
  int i, count, registered = 0, inactive = 0;
  long line = -1, column = -1;

  OpenHost(&host, 1);
  count = PluginHost_GetDiscoveryCount();
  CHECK(count == 8);
  for (i = 0; i < count; ++i) {
    const int outcome = PluginHost_GetDiscoveryOutcome(i);
    CHECK(PluginHost_GetDiscoveryFile(i, file, TEXT_SIZE) > 0);
    CHECK(PluginHost_GetDiscoveryId(i, id, 64) > 0);
    if (outcome == PLUGINHOST_OUTCOME_REGISTERED)
      ++registered;
    if (outcome == PLUGINHOST_OUTCOME_INACTIVECONFIGURATION) {
      ++inactive;
      CHECK(Same(id, "resident") || Same(id, "selfunload") || Same(id, "tally") || Same(id, "greeter"));
    }
    CHECK(PluginHost_GetDiscoveryXmlReason(i, NULL, 0) == 0);
    PluginHost_GetDiscoveryXmlPosition(i, &line, &column);
    CHECK(line == 0 && column == 0);
  }
  CHECK(registered == 4 && inactive == 4);
  CHECK(PluginHost_GetDiscoveryOutcome(count) == -1);
  CHECK(PluginHost_GetDiscoveryFile(count, file, TEXT_SIZE) == 0 && file[0] == 0);
  CloseHost(&host);
}

int main(int argc, char** argv) {
  static const struct {
    const char* name;
    void (*run)(void);
  } cases[] = {{"host", HostCase},
               {"nomainwindow", NoMainWindowCase},
               {"buffers", BuffersCase},
               {"sta", StaCase},
               {"report", ReportCase}};
  size_t i;
  for (i = 0; argc == 2 && i < sizeof cases / sizeof cases[0]; ++i) {
    if (strcmp(argv[1], cases[i].name) == 0) {
      cases[i].run();
      if (failures == 0)
        printf("%s: passed\n", cases[i].name);
      return failures == 0 ? 0 : 1;
    }
  }
  fprintf(stderr, "usage: HostInterfaceTest host|nomainwindow|buffers|sta|report\n");
  return 2;
}
