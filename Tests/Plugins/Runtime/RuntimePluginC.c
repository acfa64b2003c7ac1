/* The runtime tests' plug-in of the C plug-in interface: RuntimePlugin.cpp's behaviours, in C,
   through the table only (it links nothing of the framework's), with the same switches:
     RT_NAME          the name it reports under
     RT_WINDOW        CreatePluginWindow creates a child window (the table's) that reports the
                      destroy message
     RT_WINDOW_RESULT what CreatePluginWindow returns
     RT_FORCE_ANSWER  what OnForceLoad returns
     RT_STOP_SENDS    its thread's main window is the host's main window
     RT_NEVER_STOPS   OnStop leaves the status STARTED
     RT_NO_FACTORY    the library exports no entry
   Where the C callbacks are given less than AbstractPlugin's, it reports what it is given: its
   start has no sender (b 0), its stop no parameters. A request without a sender cannot be made
   through the table, so CMD_NULL_SENDER only reports the command. */

#if !defined(_WIN32)
#define _POSIX_C_SOURCE 199309L
#endif

#include "PluginC.h"
#include "Recorder.h"

#include <stdlib.h>
#if !defined(_WIN32)
#include <time.h>
#endif

#ifndef RT_WINDOW_RESULT
#define RT_WINDOW_RESULT 0
#endif
#ifndef RT_FORCE_ANSWER
#define RT_FORCE_ANSWER 0
#endif

#if defined(_WIN32)
#include <windows.h>
/* C has no static objects with constructors, so the system's own load and unload hooks report the
   library's events. They stand outside RT_NO_FACTORY, so a library without an entry reports too. */
BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved) {
  (void)instance;
  (void)reserved;
  /* The system also calls this as threads come and go; those reasons record nothing. */
  if (reason == DLL_PROCESS_ATTACH)
    RecorderAdd(RT_NAME, "library-loaded", 0, 0);
  else if (reason == DLL_PROCESS_DETACH)
    RecorderAdd(RT_NAME, "library-unloaded", 0, 0);
  return TRUE;
}
#else
/* The counterpart of DllMain on the other systems: the loader runs these two functions as the
   library comes and goes. */
__attribute__((constructor)) static void LibraryLoaded(void) { RecorderAdd(RT_NAME, "library-loaded", 0, 0); }
__attribute__((destructor)) static void LibraryUnloaded(void) { RecorderAdd(RT_NAME, "library-unloaded", 0, 0); }
#endif

#ifndef RT_NO_FACTORY

/* Has the same value as kPingTag in RuntimePlugin.cpp. A CMD_START with this argument would be
   taken for a turn of the ping loop. */
#define PING_TAG 0x50494E47u

/* The state of one plug-in object, handed to the callbacks as their context. The entry allocates
   it zeroed, so a null icon or job means "not made yet", and OnEnd frees it. */
typedef struct RuntimePlugin {
  const PluginCFramework* framework;
  PluginCHandle self;
  PluginCIcon icon;     /* the framework's (LoadPluginIcon), freed at the object's end */
  long pings;           /* the plug-in's thread */
  PluginCJobHandle job; /* the framework's; ends with the object */
  int jobMode;          /* set before JobBegin */
} RuntimePlugin;

/* The library links nothing of the Platform, so it needs a pause of its own; 1000000 ns are 1 ms.
   A signal may cut nanosleep short, which only makes that step quicker. */
static void PauseOneMillisecond(void) {
#if defined(_WIN32)
  Sleep(1);
#else
  struct timespec pause = {0, 1000000L};
  nanosleep(&pause, NULL);
#endif
}

/* The worker job of CMD_JOB (JobMode in Recorder.h). */
static int32_t PLUGINC_CALL JobBody(void* context, PluginCJobHandle job) {
  RuntimePlugin* p = (RuntimePlugin*)context;
  const PluginCFramework* f = p->framework;
  /* JOB_UNTIL_ABORT is bounded too: 200000 steps with a pause of about 1 ms come to 200 s or more. */
  const long steps = p->jobMode == JOB_UNTIL_ABORT ? 200000L : RUNTIME_JOB_STEPS;
  long step;
  for (step = 1; step <= steps; ++step) {
    /* Starts at 0, so a call that fills nothing in counts as "no abort". */
    int32_t abort = 0;
    f->JobIsAbortRequested(p->self, job, &abort);
    if (abort) {
      RecorderAdd(RT_NAME, "job-aborted", step - 1, 0);
      return PLUGINC_SUCCESSFUL;
    }
    /* Steps 1 and 2 have reported progress by now; step 3 fails before its own report. */
    if (p->jobMode == JOB_FAILS && step == 3) {
      RecorderAdd(RT_NAME, "job-failed", step, 0);
      return RUNTIME_JOB_FAILURE;
    }
    f->JobProgress(p->self, job, (uint32_t)step, RUNTIME_JOB_STEPS);
    if (p->jobMode == JOB_UNTIL_ABORT)
      PauseOneMillisecond();
  }
  RecorderAdd(RT_NAME, "job-done", 0, 0);
  return PLUGINC_SUCCESSFUL;
}

static void PLUGINC_CALL OnStart(void* context, uintptr_t parameter) {
  RuntimePlugin* p = (RuntimePlugin*)context;
  /* A turn of CMD_PING_LOOP: each start requests the next while pings are left. From 2, the first
     turn leaves 1 and requests again, and the second leaves 0 and records "pings-done". */
  if (parameter == PING_TAG) {
    if (--p->pings > 0)
      p->framework->RequestStart(p->self, PING_TAG);
    else
      RecorderAdd(RT_NAME, "pings-done", 0, 0);
    return;
  }
  RecorderAdd(RT_NAME, "start", (long long)parameter, 0);
}

static void PLUGINC_CALL OnStop(void* context) {
  RuntimePlugin* p = (RuntimePlugin*)context;
  RecorderAdd(RT_NAME, "stop", 0, 0);
#ifdef RT_NEVER_STOPS
  /* There is no base method to leave out here, as RuntimePlugin.cpp does, so the callback sets the
     status to STARTED itself. */
  p->framework->SetStatus(p->self, PLUGINC_STARTED);
#else
  (void)p;
#endif
}

static void PLUGINC_CALL OnEnd(void* context) {
  /* The context is gone after this line. The event needs only RT_NAME, and once it is recorded the
     memory has been given back. */
  free(context);
  RecorderAdd(RT_NAME, "destroyed", 0, 0);
}

static int32_t PLUGINC_CALL OnForceLoad(void* context) {
  (void)context;
  RecorderAdd(RT_NAME, "force-load", (long long)RecorderThreadId(), 0);
  return RT_FORCE_ANSWER;
}

#ifdef RT_WINDOW
/* Only watches for the destroy message: it returns 0 and leaves handled as it was given, for this
   message as for the others. */
static intptr_t PLUGINC_CALL WindowProc(void* context, PluginCWindow window, uint32_t message, uintptr_t wParam,
                                        intptr_t lParam, int32_t* handled) {
  RuntimePlugin* p = (RuntimePlugin*)context;
  uint32_t destroy = 0;
  (void)window;
  (void)handled;
  /* The message's id is asked for through the table, as the library has no constant for it. The
     comparison counts only when the call succeeded, so a message 0 cannot match the initial value. */
  if (p->framework->GetMessageId(p->self, PLUGINC_MSG_DESTROY, &destroy) == PLUGINC_SUCCESSFUL && message == destroy)
    RecorderAdd(RT_NAME, "window-destroy", (long long)wParam, (long long)lParam);
  return 0;
}
#endif

static int32_t PLUGINC_CALL CreatePluginWindow(void* context, PluginCWindow parent, PluginCWindow* window) {
  RuntimePlugin* p = (RuntimePlugin*)context;
#ifdef RT_WINDOW
  /* Spelled out element by element, because the characters of a wide literal differ in size
     between systems. */
  static const PluginCChar text[] = {'r', 'u', 'n', 't', 'i', 'm', 'e', 0};
  /* The object is passed along as WindowProc's context. On failure the callback returns without a
     "window-created" event. */
  if (p->framework->WindowCreate(p->self, parent, text, WindowProc, p, window) != PLUGINC_SUCCESSFUL)
    return PLUGINC_NOTSUCCESSFUL;
#else
  (void)p;
  (void)parent;
  (void)window;
#endif
  RecorderAdd(RT_NAME, "window-created", (long long)RecorderThreadId(), 0);
  return RT_WINDOW_RESULT;
}

static void PLUGINC_CALL OnThreadStart(void* context) {
  RuntimePlugin* p = (RuntimePlugin*)context;
#ifdef RT_STOP_SENDS
  /* Stays null if the framework fills nothing in, and the thread is then given a null main window. */
  PluginCWindow main = NULL;
  p->framework->GetApplicationMainWindow(p->self, &main);
  p->framework->SetThreadMainWindow(p->self, main);
#else
  (void)p;
#endif
  RecorderAdd(RT_NAME, "thread-started", (long long)RecorderThreadId(), 0);
}

static void PLUGINC_CALL OnThreadEnd(void* context) {
  RuntimePlugin* p = (RuntimePlugin*)context;
  int32_t status = 0;
  /* Asked for while the object still exists, so the event shows the status with which the thread
     ends. */
  p->framework->GetStatus(p->self, &status);
  RecorderAdd(RT_NAME, "exit-instance", status, 0);
}

/* Carries out the test's commands, like OnCommand in RuntimePlugin.cpp, and ignores other messages
   without an event. "command" is recorded after the switch, when the command's calls have
   returned; CMD_PING_LOOP returns early and reports "pings-done" at its end. */
static void PLUGINC_CALL OnThreadMessage(void* context, uint32_t message, uintptr_t command, intptr_t argument) {
  RuntimePlugin* p = (RuntimePlugin*)context;
  const PluginCFramework* f = p->framework;
  if (message != RUNTIME_COMMAND_MSG)
    return;
  switch (command) {
    case CMD_START: f->RequestStart(p->self, (uintptr_t)argument); break;
    case CMD_STOP: f->RequestStop(p->self); break;
    case CMD_UNLOAD: f->RequestUnload(p->self, argument != 0); break;
    case CMD_RESTART: f->RequestRestart(p->self); break;
    case CMD_EXIT: f->RequestExitApp(p->self); break;
    case CMD_SHUTDOWN: f->RequestShutdown(p->self); break;
    case CMD_ICON:
      /* Loaded at the first CMD_ICON and then reused. If the load leaves it null, the next command
         tries again. */
      if (p->icon == NULL)
        f->LoadPluginIcon(p->self, 999, 16, &p->icon);
      f->RequestChangeApplicationIcon(p->self, argument != 0 ? NULL : p->icon);
      break;
    case CMD_SELF_UNLOAD:
      /* Set before the thread is told to end, because OnThreadEnd reads the status for
         "exit-instance". */
      f->SetStatus(p->self, PLUGINC_LOADEDNOTRESPONSIVE);
      f->EndPluginThread(p->self);
      break;
    case CMD_NULL_SENDER: break;
    case CMD_SET_STATUS: f->SetStatus(p->self, (int32_t)argument); break;
    case CMD_PING_LOOP:
      /* The count must be in place before the first request, since OnStart counts it down. */
      p->pings = (long)argument;
      f->RequestStart(p->self, PING_TAG);
      return;
    case CMD_HOLD:
      RecorderAdd(RT_NAME, "holding", 0, 0);
      /* Blocks this thread, so messages posted meanwhile wait. A "release" already in the
         recorder's list ends the hold at once. */
      RecorderWaitFor("release", 1, 60000);
      break;
    case CMD_JOB: {
      PluginCWindow main = NULL;
      /* The job is created once and begun again for each later command, with JobBody getting this
         object as its context. */
      if (p->job == NULL)
        f->JobCreate(p->self, JobBody, p, &p->job);
      /* An earlier run has to be over before jobMode is written, because JobBody reads it while it
         runs. */
      f->JobShutdown(p->self, p->job);
      p->jobMode = (int)argument;
      f->GetApplicationMainWindow(p->self, &main);
      f->JobBegin(p->self, p->job, main, RUNTIME_PROGRESS_MSG);
      break;
    }
    case CMD_JOB_ABORT: f->JobSetAbort(p->self, p->job, 1); break;
    case CMD_REPORT_ERROR: {
      uint32_t length = 0;
      /* Asks for the length alone, with no buffer; the text itself is not recorded. */
      f->GetLastPluginError(p->self, NULL, 0, &length);
      RecorderAdd(RT_NAME, length == 0 ? "last-error-empty" : "last-error", length, 0);
      break;
    }
    default: break;
  }
  RecorderAdd(RT_NAME, "command", (long long)command, (long long)argument);
}

/* Builds the object and fills in the table through which the framework reaches it. Without memory
   it fails before it touches the table or registers the message, and no "created" is recorded. */
PLUGINC_ENTRY(framework, self, plugin) {
  RuntimePlugin* p = (RuntimePlugin*)calloc(1, sizeof(RuntimePlugin));
  if (p == NULL)
    return PLUGINC_NOTSUCCESSFUL;
  p->framework = framework;
  p->self = self;
  framework->AddMessage(self, RUNTIME_COMMAND_MSG);
  plugin->context = p;
  plugin->OnStart = OnStart;
  plugin->OnStop = OnStop;
  plugin->OnEnd = OnEnd;
  plugin->OnForceLoad = OnForceLoad;
  plugin->CreatePluginWindow = CreatePluginWindow;
  plugin->OnThreadStart = OnThreadStart;
  plugin->OnThreadEnd = OnThreadEnd;
  plugin->OnThreadMessage = OnThreadMessage;
  /* Size and version describe the table this library was compiled with; HostilePlugin.c gives
     wrong ones on purpose. */
  plugin->size = sizeof *plugin;
  plugin->version = PLUGINC_VERSION;
  RecorderAdd(RT_NAME, "created", 0, 0);
  return PLUGINC_SUCCESSFUL;
}

#endif
