/* A host in C against the sample plug-ins: what their notes say and what their threads tell the
   main window, read with nothing but PluginHost.h and the window's text; and a second thread
   that posts starts and stops faster than the plug-in serves them, then an unload. One case a
   run:
     NotesAndQueueTest notes | flood
   Exit code 0 when every check held; each failed check is printed. */

#include "HostTestChecks.h"
#include "QueueTestHelper.h"
#include "TestHost.h"

#include <stdio.h>
#include <string.h>

#define LIMIT_MS 20000u
#define TEXT_SIZE 512
#define MAX_NOTES 64
#define MAX_EVENTS 64
/* The flooding thread gives up after this many posts: enough for thousands of refusals. */
#define MAX_POSTS 2000000ul
/* Refusals in a row that show the queue is full and stays so. */
#define SATURATED 200

/* ---- the host ---- */

/* What reaches the main window from the plug-in's thread and the manager, in order. */
enum Event { EVENT_DISABLECLOSE = 'D', EVENT_ENABLECLOSE = 'E', EVENT_CLOSE = 'C' };

struct Host {
  HWND view;
  HWND mainWindow;
  UINT disableCloseMessage;
  UINT enableCloseMessage;
  char events[MAX_EVENTS + 1]; /* the first ones */
  int eventCount;
  char lastEvent;
  /* The notes' texts, as read while each note was handled. */
  char outputs[MAX_NOTES][TEXT_SIZE];
  int outputCount;
  char captions[MAX_NOTES][TEXT_SIZE];
  int captionCount;
};

static void Record(struct Host* host, char event) {
  host->lastEvent = event;
  if (host->eventCount < MAX_EVENTS)
    host->events[host->eventCount++] = event;
  host->events[host->eventCount] = 0;
}

static int MainProcedure(void* context, HWND window, UINT message, uintptr_t wParam, intptr_t lParam,
                         const char* text) {
  struct Host* host = (struct Host*)context;
  (void)window;
  (void)wParam;
  (void)lParam;
  (void)text;
  if (message == host->disableCloseMessage)
    Record(host, EVENT_DISABLECLOSE);
  else if (message == host->enableCloseMessage)
    Record(host, EVENT_ENABLECLOSE);
  else if (message == TestHost_CloseMessage())
    Record(host, EVENT_CLOSE);
  else
    return 0;
  return 1;
}

static int ViewProcedure(void* context, HWND window, UINT message, uintptr_t wParam, intptr_t lParam,
                         const char* text) {
  struct Host* host = (struct Host*)context;
  int* count;
  char(*texts)[TEXT_SIZE];
  (void)window;
  (void)message;
  (void)lParam;
  if (text == NULL)
    return 0;
  count = TestHost_IsCaption(wParam) ? &host->captionCount : &host->outputCount;
  texts = TestHost_IsCaption(wParam) ? host->captions : host->outputs;
  if (*count < MAX_NOTES) {
    strncpy(texts[*count], text, TEXT_SIZE - 1);
    texts[*count][TEXT_SIZE - 1] = 0;
    ++*count;
  }
  return 1;
}

static void OpenHost(struct Host* host) {
  memset(host, 0, sizeof *host);
  host->disableCloseMessage = TestHost_RegisterMessage("UWM_PLGWNDTOAPP_DISABLECLOSE_MSG");
  host->enableCloseMessage = TestHost_RegisterMessage("UWM_PLGWNDTOAPP_ENABLECLOSE_MSG");
  host->mainWindow = TestHost_CreateWindow(NULL, MainProcedure, host);
  host->view = TestHost_CreateWindow(host->mainWindow, ViewProcedure, host);
  CHECK(host->mainWindow != NULL && host->view != NULL);
  PluginHost_SetPluginFolder(Wide(SAMPLE_PLUGIN_DIR, (PluginHostChar[1024]){0}));
  CHECK(PluginHost_Startup(host->view, host->mainWindow) == PLUGINHOST_SUCCESSFUL);
}

static void CloseHost(struct Host* host) {
  PluginHost_Teardown();
  TestHost_PumpUntil(NULL, NULL, 0);
  TestHost_DestroyWindow(host->view);
  TestHost_DestroyWindow(host->mainWindow);
}

/* Forgets what came before, so that a step sees only its own plug-in's. */
static void Forget(struct Host* host) {
  host->eventCount = 0;
  host->events[0] = 0;
  host->lastEvent = 0;
  host->outputCount = 0;
  host->captionCount = 0;
}

static void Load(struct Host* host, const char* id) {
  PluginHostChar wide[64];
  Forget(host);
  CHECK(PluginHost_LoadPlugin(Wide(id, wide)) == PLUGINHOST_SUCCESSFUL);
}

static int Stopped(void* context) {
  (void)context;
  return !PluginHost_IsPluginRunning();
}
static int Running(void* context) {
  (void)context;
  return PluginHost_IsPluginRunning();
}
static int LastOutputIs(struct Host* host, const char* text) {
  return host->outputCount > 0 && strcmp(host->outputs[host->outputCount - 1], text) == 0;
}
static int Counted(void* context) {
  struct Host* host = (struct Host*)context;
  return !PluginHost_IsPluginRunning() && LastOutputIs(host, "Counted to 40.");
}
/* "hh:mm:ss" */
static int IsTime(const char* text) {
  static const char pattern[] = "00:00:00";
  size_t i;
  if (strlen(text) != sizeof pattern - 1)
    return 0;
  for (i = 0; pattern[i] != 0; ++i) {
    if (pattern[i] == ':' ? text[i] != ':' : (text[i] < '0' || text[i] > '9'))
      return 0;
  }
  return 1;
}
static int ClockTicked(void* context) {
  struct Host* host = (struct Host*)context;
  return host->outputCount > 1 && IsTime(host->outputs[host->outputCount - 1]) && host->captionCount > 1 &&
         strncmp(host->captions[host->captionCount - 1], "Clock ", 6) == 0;
}
static int Closed(void* context) { return strchr(((struct Host*)context)->events, EVENT_CLOSE) != NULL; }

/* ---- the notes ---- */

/* Every note's text is the one it was sent for, read by the C host from the window in lParam,
   in the order said: the counter's steps, though its worker changes the text quietly between
   them, and farewell's last words, said while the manager stops it for its exit. Each start and
   stop reaches the main window named at start-up, and the exit's stop comes before the close. */
static void NotesCase(void) {
  static const char* const counted[] = {"Ready to count.",    "Counting.",          "Counting: 10 of 40",
                                        "Counting: 20 of 40", "Counting: 30 of 40", "Counted to 40."};
  static const char* const farewell[] = {"Waiting for the start.", "Asking the application to exit in 3...",
                                         "Asking the application to exit in 2...",
                                         "Asking the application to exit in 1...", "Asked the application to exit.",
                                         "Stopped. Goodbye!"};
  struct Host host;
  size_t i;

  OpenHost(&host);

  /* The counter stops itself once it has counted. */
  Load(&host, "counter");
  CHECK(PluginHost_StartPlugin(0) == PLUGINHOST_SUCCESSFUL);
  CHECK(TestHost_PumpUntil(Counted, &host, LIMIT_MS));
  CHECK(host.outputCount == (int)(sizeof counted / sizeof counted[0]));
  for (i = 0; i < sizeof counted / sizeof counted[0] && i < (size_t)host.outputCount; ++i) {
    if (strcmp(host.outputs[i], counted[i]) != 0)
      fprintf(stderr, "note %u: \"%s\", not \"%s\"\n", (unsigned)i, host.outputs[i], counted[i]);
    CHECK(strcmp(host.outputs[i], counted[i]) == 0);
  }
  CHECK(host.captionCount == 1 && strcmp(host.captions[0], "Counting") == 0);
  CHECK(strcmp(host.events, "DE") == 0);

  /* The clock, stopped by the host: its time and its caption with the minute. */
  Load(&host, "clock");
  CHECK(host.captionCount == 1 && strcmp(host.captions[0], "Clock") == 0);
  CHECK(PluginHost_StartPlugin(0) == PLUGINHOST_SUCCESSFUL);
  CHECK(TestHost_PumpUntil(ClockTicked, &host, LIMIT_MS));
  CHECK(PluginHost_StopPlugin() == PLUGINHOST_SUCCESSFUL);
  CHECK(TestHost_PumpUntil(Stopped, &host, LIMIT_MS));
  CHECK(strcmp(host.events, "DE") == 0);

  /* Farewell's granted exit: stopped first ("may close"), then the close. */
  Load(&host, "farewell");
  CHECK(PluginHost_StartPlugin(0) == PLUGINHOST_SUCCESSFUL);
  CHECK(TestHost_PumpUntil(Closed, &host, LIMIT_MS));
  CHECK(TestHost_PumpUntil(Stopped, &host, LIMIT_MS));
  CHECK(strcmp(host.events, "DEC") == 0);
  CHECK(host.outputCount == (int)(sizeof farewell / sizeof farewell[0]));
  for (i = 0; i < sizeof farewell / sizeof farewell[0] && i < (size_t)host.outputCount; ++i)
    CHECK(strcmp(host.outputs[i], farewell[i]) == 0);

  PluginHost_UnloadPlugin();
  CloseHost(&host);
  CHECK(!TestHost_IsLibraryMapped(SAMPLE_COUNTER_LIBRARY));
}

/* ---- the flood ---- */

struct Flood {
  TestHostFlag* stop;
  TestHostFlag* saturated;
  /* The flooding thread's; read once it has ended. */
  unsigned long accepted;
  unsigned long refused;
  unsigned long refusedWithReason;
  unsigned long refusedUnloaded;
  PluginHostChar name[TEXT_SIZE];
};

/* Start, stop, start, ... as fast as the calls return, until told to stop. */
static void FloodPosts(void* context) {
  struct Flood* flood = (struct Flood*)context;
  unsigned long post;
  unsigned long inRow = 0;
  for (post = 0; post < MAX_POSTS && !TestHost_GetFlag(flood->stop); ++post) {
    PluginHostChar text[TEXT_SIZE];
    PluginHostChar reason[TEXT_SIZE];
    const int result = post % 2 == 0 ? PluginHost_StartPlugin(0) : PluginHost_StopPlugin();
    /* This thread's reason for that call, before the next call replaces it. */
    PluginHost_GetCallError(reason, TEXT_SIZE);
    if (result == PLUGINHOST_SUCCESSFUL) {
      ++flood->accepted;
      inRow = 0;
      continue;
    }
    if (!PluginHost_IsPluginLoaded()) {
      ++flood->refusedUnloaded;
      continue;
    }
    ++flood->refused;
    /* The refusal is the last error, and this thread's reason for its call. */
    if (PluginHost_GetLastError(text, TEXT_SIZE) > 0 && TestHost_IsQueueFullText(text, flood->name) &&
        TestHost_IsQueueFullText(reason, flood->name))
      ++flood->refusedWithReason;
    if (++inRow == SATURATED)
      TestHost_SetFlag(flood->saturated, 1);
  }
  /* Given up: the main thread waits no longer. */
  TestHost_SetFlag(flood->saturated, 1);
}

static int Saturated(void* context) { return TestHost_GetFlag(((struct Flood*)context)->saturated); }

static int StartAccepted(void* context) {
  (void)context;
  return PluginHost_StartPlugin(0) == PLUGINHOST_SUCCESSFUL;
}

/* Runs the flood until the plug-in's queue is full, the main thread serving its messages;
   unloads then when unload is set; ends the flood. */
static void RunFlood(struct Host* host, struct Flood* flood, int unload) {
  TestHostThread* thread;
  memset(flood, 0, sizeof *flood);
  flood->stop = TestHost_NewFlag();
  flood->saturated = TestHost_NewFlag();
  CHECK(PluginHost_GetPluginName(Wide("counter", (PluginHostChar[64]){0}), flood->name, TEXT_SIZE) > 0);
  thread = TestHost_StartThread(FloodPosts, flood);
  CHECK(thread != NULL);
  CHECK(TestHost_PumpUntil(Saturated, flood, LIMIT_MS));
  if (unload) {
    const double before = TestHost_NowMs();
    PluginHost_UnloadPlugin();
    printf("the unload under the flood took %.1f ms\n", TestHost_NowMs() - before);
    CHECK(PluginHost_IsPluginLoaded() == 0);
  }
  TestHost_SetFlag(flood->stop, 1);
  TestHost_JoinThread(thread);
  TestHost_FreeFlag(flood->stop);
  TestHost_FreeFlag(flood->saturated);
  (void)host;
}

/* A second thread floods the counter with starts and stops. Beyond the bound each is refused
   with its reason, not reported as done; what was accepted is served; an unload in the middle
   of the flood waits for none of what is queued, and leaves the plug-in stopped. */
static void FloodCase(void) {
  struct Host host;
  struct Flood flood;

  OpenHost(&host);
  Load(&host, "counter");
  RunFlood(&host, &flood, 0);
  printf("posts accepted %lu, refused %lu\n", flood.accepted, flood.refused);
  CHECK(flood.accepted > 0);
  CHECK(flood.refused >= SATURATED);
  CHECK(flood.refusedWithReason == flood.refused);
  CHECK(flood.refusedUnloaded == 0);
  /* The queue drains: a start is accepted again, and served. */
  CHECK(TestHost_PumpUntil(StartAccepted, NULL, LIMIT_MS));
  CHECK(TestHost_PumpUntil(Running, NULL, LIMIT_MS));

  RunFlood(&host, &flood, 1);
  printf("posts accepted %lu, refused %lu, refused once unloaded %lu\n", flood.accepted, flood.refused,
         flood.refusedUnloaded);
  CHECK(flood.refused >= SATURATED && flood.refusedWithReason == flood.refused);
  CHECK(PluginHost_StartPlugin(0) == PLUGINHOST_NOTSUCCESSFUL);
  /* Whatever it served last, it left stopped: "may close" was the last word. */
  CHECK(host.lastEvent == EVENT_ENABLECLOSE);
  CloseHost(&host);
  CHECK(!TestHost_IsLibraryMapped(SAMPLE_COUNTER_LIBRARY));
}

int main(int argc, char** argv) {
  if (argc == 2 && strcmp(argv[1], "notes") == 0)
    NotesCase();
  else if (argc == 2 && strcmp(argv[1], "flood") == 0)
    FloodCase();
  else {
    fprintf(stderr, "usage: NotesAndQueueTest notes | flood\n");
    return 2;
  }
  if (failures == 0)
    printf("passed\n");
  return failures == 0 ? 0 : 1;
}
