/* A host in C, driving the framework through PluginHost.h against the sample plug-ins: its own
   view and main window, the registry, loads, starts, the requests that reach its main window,
   unloads and a teardown that leaves no plug-in library loaded; the promises of the header about
   refused calls, their reasons and threads, the apartment, the configuration file and the
   current directory. One case a run:
     HostInterfaceTest host | nomainwindow | buffers | sta | report | startup | reasons en|de |
                       loadids | threads | files
   Exit code 0 when every check held; each failed check is printed. */

#include "HostTestChecks.h"
#include "QueueTestHelper.h"
#include "TestHost.h"

#include <stdio.h>
#include <string.h>

#define LIMIT_MS 20000u
#define TEXT_SIZE 512

/* A call that must fail, and the calling thread's reason for it (TestHost_IsText). */
#define REFUSED(condition, which, argument) CHECK((condition) && ReasonIs(which, argument))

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

static int ReasonIs(const char* which, const char* argument) {
  PluginHostChar text[TEXT_SIZE];
  PluginHost_GetCallError(text, TEXT_SIZE);
  return TestHost_IsText(text, which, argument);
}

/* The calling thread's last call succeeded. */
static int NoReason(void) { return PluginHost_GetCallError(NULL, 0) == 0; }

static int StartupErrorIs(const char* which, const char* argument) {
  PluginHostChar text[TEXT_SIZE];
  PluginHost_GetStartupError(text, TEXT_SIZE);
  return TestHost_IsText(text, which, argument);
}

static int LastErrorIs(const char* text) {
  PluginHostChar wide[TEXT_SIZE];
  return PluginHost_GetLastError(wide, TEXT_SIZE) == strlen(text) && Same(wide, text);
}

static int LoadedIs(const char* id) {
  PluginHostChar loaded[64];
  return PluginHost_GetLoadedPluginId(loaded, 64) == strlen(id) && Same(loaded, id);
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

/* A main thread in a single-threaded apartment, as an OLE application's is: the framework
   starts, loads, runs and carries out requests, and the thread's apartment is as the host made
   it, before and after the teardown. */
static void StaCase(void) {
  struct Host host;

  CHECK(TestHost_EnterSingleThreadedApartment());
  CHECK(TestHost_Apartment() == 1);
  OpenHost(&host, 1);
  CHECK(PluginHost_GetStartupResult() == 0 && PluginHost_GetStartupError(NULL, 0) == 0);
  CHECK(TestHost_Apartment() == 1);
  CHECK(PluginHost_GetPluginCount() == 4);
  LoadAndStart(&host, "counter", 0);
  CHECK(TestHost_PumpUntil(CountDone, &host, LIMIT_MS));
  LoadAndStart(&host, "restart", 0);
  CHECK(TestHost_PumpUntil(Rebooted, &host, LIMIT_MS));
  LoadAndStart(&host, "farewell", 0);
  CHECK(TestHost_PumpUntil(Closed, &host, LIMIT_MS));
  CloseHost(&host);
  CheckNoLibraryLeft();
  CHECK(TestHost_Apartment() == 1);
  /* The host's one entry is all there is: leaving it leaves the apartment. */
  TestHost_LeaveApartment();
  CHECK(TestHost_Apartment() == 0);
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

/* A plug-in folder that every user may write is refused, with a start-up error that names it,
   until the host turns the ownership check off before the next start-up. */
static void OwnershipCase(void) {
  struct Host host;
  char folder[1024];
  PluginHostChar wide[1024];
  PluginHostChar text[TEXT_SIZE];

  CHECK(TestHost_CopyToAFolderEveryoneMayWrite(SAMPLE_PLUGIN_DIR, folder, sizeof folder));
  memset(&host, 0, sizeof host);
  host.view = TestHost_CreateWindow(NULL, ViewProcedure, &host);
  PluginHost_SetPluginFolder(Wide(folder, wide));
  CHECK(PluginHost_Startup(host.view, NULL) == PLUGINHOST_NOTSUCCESSFUL);
  CHECK(PluginHost_GetStartupError(text, TEXT_SIZE) > 0 && TestHost_TextNames(text, folder));
  CHECK(PluginHost_GetPluginCount() == 0);
  PluginHost_Teardown();

  CHECK(PluginHost_SetFileOwnershipCheck(0) == PLUGINHOST_SUCCESSFUL);
  CHECK(PluginHost_Startup(host.view, NULL) == PLUGINHOST_SUCCESSFUL);
  CHECK(PluginHost_GetPluginCount() > 0);
  PluginHost_Teardown();
  CHECK(PluginHost_SetFileOwnershipCheck(1) == PLUGINHOST_SUCCESSFUL);
  PluginHost_SetPluginFolder(NULL);
  TestHost_PumpUntil(NULL, NULL, 0);
  TestHost_DestroyWindow(host.view);
  TestHost_RemoveOpenFolder();
}

/* Four threads read the loaded plug-in while the main thread loads, starts and unloads: each
   sees a plug-in whole or none (the sanitizer build sees no unguarded access). */
static void ReadersCase(void) {
  static const char* const ids[] = {"clock", "counter"};
  struct Host host;
  PluginHostChar wide[64];
  int round;

  OpenHost(&host, 1);
  TestHost_StartReaders(4, ids, 2);
  for (round = 0; round < 40; ++round) {
    CHECK(PluginHost_LoadPlugin(Wide(ids[round % 2], wide)) == PLUGINHOST_SUCCESSFUL);
    CHECK(PluginHost_GetLoadedPluginWindow() != NULL);
    TestHost_PumpUntil(NULL, NULL, 0);
    if (round % 4 == 3)
      PluginHost_UnloadPlugin();
  }
  PluginHost_UnloadPlugin();
  CHECK(TestHost_StopReaders() == 0);
  CHECK(PluginHost_GetLoadedPluginWindow() == NULL);
  CloseHost(&host);
  CheckNoLibraryLeft();
}

/* Start-ups that fail each give their own reason in PluginHost_GetStartupError, never an older
   text, and leave the last error as it was. */
static void StartupCase(void) {
  struct Host host;
  PluginHostChar wide[TEXT_SIZE];
  HWND gone;
  char empty[TEXT_SIZE];

  memset(&host, 0, sizeof host);
  host.mainWindow = TestHost_CreateWindow(NULL, MainProcedure, &host);
  host.view = TestHost_CreateWindow(host.mainWindow, ViewProcedure, &host);
  gone = TestHost_CreateWindow(NULL, ViewProcedure, &host);
  TestHost_DestroyWindow(gone);
  TestHost_SetLastError("(older)");

  /* A view that is no window. */
  REFUSED(PluginHost_Startup(gone, host.mainWindow) == PLUGINHOST_NOTSUCCESSFUL, "HOST_VIEWNOTWINDOW", NULL);
  CHECK(StartupErrorIs("HOST_VIEWNOTWINDOW", NULL) && LastErrorIs("(older)"));
  CHECK(PluginHost_Teardown() == PLUGINHOST_SUCCESSFUL && NoReason());

  /* A plug-in folder named by the host that is not there: no other folder is searched. */
  CHECK(PluginHost_SetPluginFolder(Wide("no-such-folder", wide)) == PLUGINHOST_SUCCESSFUL);
  REFUSED(PluginHost_Startup(host.view, host.mainWindow) == PLUGINHOST_NOTSUCCESSFUL, "HOST_NOFOLDER",
          "no-such-folder");
  CHECK(StartupErrorIs("HOST_NOFOLDER", "no-such-folder") && LastErrorIs("(older)"));
  CHECK(PluginHost_GetDiscoveryCount() == 0 && PluginHost_GetPluginCount() == 0);
  CHECK(PluginHost_Teardown() == PLUGINHOST_SUCCESSFUL);
  CHECK(PluginHost_GetStartupError(NULL, 0) == 0);

  /* One that is there and empty. */
  CHECK(TestHost_MakeEmptyFolder(empty, TEXT_SIZE));
  CHECK(PluginHost_SetPluginFolder(Wide(empty, wide)) == PLUGINHOST_SUCCESSFUL);
  REFUSED(PluginHost_Startup(host.view, host.mainWindow) == PLUGINHOST_NOTSUCCESSFUL, "HOST_EMPTYFOLDER", empty);
  CHECK(StartupErrorIs("HOST_EMPTYFOLDER", empty));
  CHECK(PluginHost_Teardown() == PLUGINHOST_SUCCESSFUL);
  TestHost_RemoveFolder(empty);

  /* Without a view the framework starts, and no plug-in loads. */
  CHECK(PluginHost_SetPluginFolder(Wide(SAMPLE_PLUGIN_DIR, wide)) == PLUGINHOST_SUCCESSFUL);
  CHECK(PluginHost_Startup(NULL, host.mainWindow) == PLUGINHOST_SUCCESSFUL && NoReason());
  CHECK(PluginHost_GetStartupError(NULL, 0) == 0);
  REFUSED(PluginHost_LoadPlugin(Wide("counter", wide)) == PLUGINHOST_NOTSUCCESSFUL, "HOST_NOVIEW", NULL);
  CHECK(PluginHost_IsPluginLoaded() == 0 && PluginHost_GetLoadedPluginWindow() == NULL);
  CHECK(PluginHost_Teardown() == PLUGINHOST_SUCCESSFUL);
  TestHost_DestroyWindow(host.view);
  TestHost_DestroyWindow(host.mainWindow);
}

/* Each failing call gives the calling thread its reason, in the framework's language; a success
   clears it; the process-wide last error stays the C++ interface's. */
static void ReasonsCase(const char* language) {
  struct Host host;
  PluginHostChar wide[64];
  PluginHostChar text[TEXT_SIZE];
  char narrow[TEXT_SIZE];

  /* Before start-up. */
  TestHost_SetLastError("(marker)");
  REFUSED(PluginHost_LoadPlugin(Wide("counter", wide)) == PLUGINHOST_NOTSUCCESSFUL, "HOST_NOTSTARTED", NULL);
  PluginHost_GetCallError(text, TEXT_SIZE);
  Narrow(text, narrow, TEXT_SIZE);
  printf("reason: %s\n", narrow);
  CHECK(strstr(narrow, strcmp(language, "de") == 0 ? "nicht gestartet" : "has not been started") != NULL);
  REFUSED(PluginHost_GetPluginCount() == 0, "HOST_NOTSTARTED", NULL);
  REFUSED(PluginHost_StartPlugin(0) == PLUGINHOST_NOTSUCCESSFUL, "HOST_NOTSTARTED", NULL);
  REFUSED(PluginHost_UnloadPlugin() == PLUGINHOST_NOTSUCCESSFUL, "HOST_NOTSTARTED", NULL);
  CHECK(PluginHost_Teardown() == PLUGINHOST_SUCCESSFUL && NoReason());

  OpenHost(&host, 1);
  CHECK(NoReason());
  REFUSED(PluginHost_GetPluginName(Wide("nosuch", wide), text, TEXT_SIZE) == 0, "HOST_UNKNOWNID", NULL);
  REFUSED(PluginHost_GetPluginFlags(wide) == -1, "HOST_UNKNOWNID", NULL);
  REFUSED(PluginHost_GetPrerequisiteCount(wide, PLUGINHOST_REQUIRED) == 0, "HOST_UNKNOWNID", NULL);
  REFUSED(PluginHost_GetPluginId(4, text, TEXT_SIZE) == 0, "HOST_BADINDEX", "4");
  REFUSED(PluginHost_GetDiscoveryOutcome(99) == -1, "HOST_BADINDEX", "99");
  REFUSED(PluginHost_GetLoadedPluginWindow() == NULL, "HOST_NOTLOADED", NULL);
  REFUSED(PluginHost_StopPlugin() == PLUGINHOST_NOTSUCCESSFUL, "HOST_NOTLOADED", NULL);
  REFUSED(PluginHost_SetPluginFolder(NULL) == PLUGINHOST_NOTSUCCESSFUL, "HOST_RUNNING", NULL);
  REFUSED(PluginHost_SetConfigurationFile(NULL) == PLUGINHOST_NOTSUCCESSFUL, "HOST_RUNNING", NULL);
  REFUSED(PluginHost_SetRestoreCurrentDirectory(1) == PLUGINHOST_NOTSUCCESSFUL, "HOST_RUNNING", NULL);
  REFUSED(PluginHost_Startup(host.view, host.mainWindow) == PLUGINHOST_NOTSUCCESSFUL, "HOST_RUNNING", NULL);
  CHECK(PluginHost_GetPluginCount() == 4 && NoReason());
  /* A query of the reason is no call of its own. */
  CHECK(PluginHost_GetPluginFlags(wide) == -1);
  PluginHost_GetLastError(text, TEXT_SIZE);
  PluginHost_GetStartupResult();
  CHECK(ReasonIs("HOST_UNKNOWNID", NULL));
  CHECK(LastErrorIs("(marker)"));
  CloseHost(&host);
}

/* Loads that fail (an unknown, empty, 100,000-unit or inactive id) are refused before anything
   is unloaded, even a force-loaded plug-in that stays loaded, each with its reason. */
static void LoadIdsCase(void) {
  static PluginHostChar longId[100001];
  struct Host host;
  PluginHostChar wide[5][64];
  PluginHostChar other[64];
  const PluginHostChar* ids[5];
  size_t i;

  for (i = 0; i < 100000; ++i)
    longId[i] = (PluginHostChar)('a' + i % 26);
  ids[0] = Wide("nosuch", wide[0]);
  ids[1] = Wide("", wide[1]);
  ids[2] = longId;
  ids[3] = Wide("restart", wide[2]); /* its descriptor is there; this configuration leaves it out */
  ids[4] = Wide("Counter", wide[3]); /* ids are compared exactly */
  CHECK(PluginHost_SetConfigurationFile(Wide("config/resident.xml", other)) == PLUGINHOST_SUCCESSFUL);
  OpenHost(&host, 1);
  CHECK(LoadedIs("resident") && PluginHost_GetLoadedPluginWindow() != NULL);
  CHECK(PluginHost_GetPluginFlags(Wide("resident", other)) == (PLUGINHOST_FORCELOAD | PLUGINHOST_STAYLOADED));
  for (i = 0; i < sizeof ids / sizeof ids[0]; ++i) {
    TestHost_SetLastError("(marker)");
    REFUSED(PluginHost_LoadPlugin(ids[i]) == PLUGINHOST_NOTSUCCESSFUL, "HOST_UNKNOWNID", NULL);
    CHECK(LoadedIs("resident") && PluginHost_GetLoadedPluginWindow() != NULL);
    CHECK(LastErrorIs("(marker)"));
  }
  CHECK(PluginHost_LoadPlugin(Wide("counter", other)) == PLUGINHOST_SUCCESSFUL && NoReason());
  CHECK(LoadedIs("counter"));
  CloseHost(&host);
  CheckNoLibraryLeft();
}

/* ---- threads ---- */

/* What a second thread's calls gave: 1 when each was refused with the wrong-thread reason. */
struct Worker {
  HWND view;
  HWND mainWindow;
  int started; /* nonzero: the framework runs */
  int load, unload, startup, teardown, folder, query, reasonKept;
};

static void CallFromWorker(void* context) {
  struct Worker* worker = (struct Worker*)context;
  PluginHostChar wide[64];
  worker->startup = PluginHost_Startup(worker->view, worker->mainWindow) == PLUGINHOST_NOTSUCCESSFUL &&
                    ReasonIs("HOST_WRONGTHREAD", "PluginHost_Startup");
  if (!worker->started)
    return;
  worker->load = PluginHost_LoadPlugin(Wide("clock", wide)) == PLUGINHOST_NOTSUCCESSFUL &&
                 ReasonIs("HOST_WRONGTHREAD", "PluginHost_LoadPlugin");
  worker->unload = PluginHost_UnloadPlugin() == PLUGINHOST_NOTSUCCESSFUL &&
                   ReasonIs("HOST_WRONGTHREAD", "PluginHost_UnloadPlugin");
  worker->teardown = PluginHost_Teardown() == PLUGINHOST_NOTSUCCESSFUL &&
                     ReasonIs("HOST_WRONGTHREAD", "PluginHost_Teardown");
  worker->folder = PluginHost_SetPluginFolder(NULL) == PLUGINHOST_NOTSUCCESSFUL &&
                   ReasonIs("HOST_WRONGTHREAD", "PluginHost_SetPluginFolder");
  /* The calls of any thread are this thread's too. */
  worker->query = PluginHost_GetPluginCount() == 4 && NoReason();
  worker->reasonKept = PluginHost_GetPluginFlags(Wide("nosuch", wide)) == -1;
}

/* A querier that runs while the main thread starts and tears down: each answer is whole, or a
   refusal with its reason. */
struct Querier {
  TestHostFlag* stop;
  int answers, refusals, others;
  PluginHostChar reasons[2][TEXT_SIZE];
};

static void Query(void* context) {
  struct Querier* querier = (struct Querier*)context;
  PluginHostChar text[TEXT_SIZE];
  while (!TestHost_GetFlag(querier->stop)) {
    const int count = PluginHost_GetPluginCount();
    const size_t length = PluginHost_GetCallError(text, TEXT_SIZE);
    if (count == 4 && length == 0) {
      ++querier->answers;
    } else if (count == 0 && length > 0 && length < TEXT_SIZE) {
      /* The texts are compared once the thread has ended: at most two kinds. */
      size_t kind;
      for (kind = 0; kind < 2; ++kind) {
        if (querier->reasons[kind][0] == 0)
          memcpy(querier->reasons[kind], text, sizeof text);
        if (memcmp(querier->reasons[kind], text, (length + 1) * sizeof text[0]) == 0)
          break;
      }
      if (kind == 2)
        ++querier->others;
      ++querier->refusals;
    } else {
      ++querier->others;
    }
  }
}

/* Calls from another thread than the header allows are refused with a result code and a reason,
   and change nothing; the reasons are per thread. */
static void ThreadsCase(void) {
  struct Host host;
  struct Worker worker;
  struct Querier querier;
  TestHostThread* thread;
  int round, kind;

  OpenHost(&host, 1);
  LoadAndStart(&host, "counter", 0);
  CHECK(NoReason());
  memset(&worker, 0, sizeof worker);
  worker.view = host.view;
  worker.mainWindow = host.mainWindow;
  worker.started = 1;
  thread = TestHost_StartThread(CallFromWorker, &worker);
  CHECK(thread != NULL);
  TestHost_JoinThread(thread);
  CHECK(worker.startup && worker.load && worker.unload && worker.teardown && worker.folder);
  CHECK(worker.query && worker.reasonKept);
  /* Nothing of it was done, and this thread's reason is its own. */
  CHECK(NoReason());
  CHECK(LoadedIs("counter") && PluginHost_GetLoadedPluginWindow() != NULL && PluginHost_GetPluginCount() == 4);
  CHECK(TestHost_PumpUntil(CountDone, &host, LIMIT_MS));
  CloseHost(&host);

  /* Before start-up: a thread that does not own the windows cannot start the framework. */
  memset(&host, 0, sizeof host);
  host.mainWindow = TestHost_CreateWindow(NULL, MainProcedure, &host);
  host.view = TestHost_CreateWindow(host.mainWindow, ViewProcedure, &host);
  worker.view = host.view;
  worker.mainWindow = host.mainWindow;
  worker.started = 0;
  worker.startup = 0;
  thread = TestHost_StartThread(CallFromWorker, &worker);
  TestHost_JoinThread(thread);
  CHECK(worker.startup);
  CHECK(PluginHost_GetPluginCount() == 0 && ReasonIs("HOST_NOTSTARTED", NULL));
  TestHost_DestroyWindow(host.view);
  TestHost_DestroyWindow(host.mainWindow);

  /* Queries of another thread during start-up and teardown. */
  memset(&querier, 0, sizeof querier);
  querier.stop = TestHost_NewFlag();
  CHECK(querier.stop != NULL);
  thread = TestHost_StartThread(Query, &querier);
  CHECK(thread != NULL);
  for (round = 0; round < 3; ++round) {
    OpenHost(&host, 1);
    CloseHost(&host);
  }
  TestHost_SetFlag(querier.stop, 1);
  TestHost_JoinThread(thread);
  TestHost_FreeFlag(querier.stop);
  printf("querier: %d answers, %d refusals\n", querier.answers, querier.refusals);
  CHECK(querier.others == 0);
  for (kind = 0; kind < 2; ++kind) {
    CHECK(querier.reasons[kind][0] == 0 || TestHost_IsText(querier.reasons[kind], "HOST_NOTSTARTED", NULL) ||
          TestHost_IsText(querier.reasons[kind], "HOST_CHANGING", NULL));
  }
}

/* ---- the configuration file and the current directory ---- */

static void FilesCase(void) {
  struct Host host;
  PluginHostChar wide[TEXT_SIZE];
  char folder[TEXT_SIZE];

  CHECK(TestHost_MakeEmptyFolder(folder, TEXT_SIZE));
  CHECK(TestHost_SetCurrentDirectory(folder));

  /* By default start-up leaves the plug-in folder current. */
  OpenHost(&host, 1);
  CHECK(TestHost_IsCurrentDirectory(SAMPLE_PLUGIN_DIR));
  CloseHost(&host);

  /* Asked to, it gives the host's folder back; loads go by full path; the configuration is the
     one named. */
  CHECK(TestHost_SetCurrentDirectory(folder));
  CHECK(PluginHost_SetRestoreCurrentDirectory(1) == PLUGINHOST_SUCCESSFUL);
  CHECK(PluginHost_SetConfigurationFile(Wide("config/resident.xml", wide)) == PLUGINHOST_SUCCESSFUL);
  OpenHost(&host, 1);
  CHECK(TestHost_IsCurrentDirectory(folder));
  CHECK(PluginHost_GetPluginCount() == 3 && LoadedIs("resident"));
  LoadAndStart(&host, "counter", 0);
  CHECK(TestHost_PumpUntil(CountDone, &host, LIMIT_MS));
  CHECK(TestHost_IsCurrentDirectory(folder));
  CloseHost(&host);
  CheckNoLibraryLeft();
  CHECK(TestHost_IsCurrentDirectory(folder));

  /* A configuration file that is not there: the reason, and the folder given back all the same. */
  CHECK(PluginHost_SetConfigurationFile(Wide("config/missing.xml", wide)) == PLUGINHOST_SUCCESSFUL);
  memset(&host, 0, sizeof host);
  host.view = TestHost_CreateWindow(NULL, ViewProcedure, &host);
  REFUSED(PluginHost_Startup(host.view, NULL) == PLUGINHOST_NOTSUCCESSFUL, "NAMEDCONFIGURATIONMISSING",
          "config/missing.xml");
  CHECK(StartupErrorIs("NAMEDCONFIGURATIONMISSING", "config/missing.xml"));
  CHECK(TestHost_IsCurrentDirectory(folder));
  CHECK(PluginHost_Teardown() == PLUGINHOST_SUCCESSFUL);
  TestHost_DestroyWindow(host.view);

  /* Back to the defaults. */
  CHECK(PluginHost_SetConfigurationFile(NULL) == PLUGINHOST_SUCCESSFUL);
  CHECK(PluginHost_SetRestoreCurrentDirectory(0) == PLUGINHOST_SUCCESSFUL);
  OpenHost(&host, 1);
  CHECK(PluginHost_GetPluginCount() == 4 && TestHost_IsCurrentDirectory(SAMPLE_PLUGIN_DIR));
  CloseHost(&host);
  TestHost_RemoveFolder(folder);
}

int main(int argc, char** argv) {
  static const struct {
    const char* name;
    void (*run)(void);
  } cases[] = {{"host", HostCase},       {"nomainwindow", NoMainWindowCase},
               {"buffers", BuffersCase}, {"sta", StaCase},
               {"report", ReportCase},   {"startup", StartupCase},
               {"loadids", LoadIdsCase}, {"threads", ThreadsCase},
               {"files", FilesCase},     {"ownership", OwnershipCase},
               {"readers", ReadersCase}};
  size_t i;
  if (argc == 3 && strcmp(argv[1], "reasons") == 0) {
    ReasonsCase(argv[2]);
    if (failures == 0)
      printf("reasons: passed\n");
    return failures == 0 ? 0 : 1;
  }
  for (i = 0; argc == 2 && i < sizeof cases / sizeof cases[0]; ++i) {
    if (strcmp(argv[1], cases[i].name) == 0) {
      cases[i].run();
      if (failures == 0)
        printf("%s: passed\n", cases[i].name);
      return failures == 0 ? 0 : 1;
    }
  }
  fprintf(stderr, "usage: HostInterfaceTest host|nomainwindow|buffers|sta|report|startup|reasons en|de|loadids|"
                  "threads|files|ownership|readers\n");
  return 2;
}
