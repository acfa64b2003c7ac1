/* Tally: the counter of the C plug-in interface (PluginC.h), written in C. It counts to 20 on a
   worker job of the framework and reports each step as progress to the host's view; a stop
   aborts the count; a count that completes asks the manager to stop the plug-in. Started with
   parameter 1 the job fails halfway and the framework shows its warning. It links nothing of
   the framework's: everything goes through the table its entry is handed, so any C compiler
   builds it.

   What it shows (README's window-text form): its window's text is its output and a child
   window's text its caption; after a change it sends UWM_PLGWNDTOAPP_UPDCAPTION_MSG to the view
   with wParam 0 (output) or 1 (caption) and that window in lParam. Progress is its own declared
   message, posted to the view with the steps done and the steps in all. On Windows its window
   also paints the output and a bar. */

#if !defined(_WIN32)
#define _POSIX_C_SOURCE 199309L
#endif

#include "PluginC.h"

#include <stdio.h>
#include <stdlib.h>
#if !defined(_WIN32)
#include <time.h>
#endif

#define TALLY_STEPS 20
#define TALLY_FAIL_AT (TALLY_STEPS / 2)
#define TALLY_FAILURE (-5)
#define TALLY_STEP_MS 50
#define TEXT_UNITS 96

typedef struct Tally {
  const PluginCFramework* f;
  PluginCHandle self;
  PluginCWindow window;  /* written on the host's thread before the start, read after it */
  PluginCWindow caption;
  PluginCWindow view;
  uint32_t progressMessage;
  uint32_t updateMessage;
  PluginCJobHandle job;
  int fail;  /* set before JobBegin, read by the job */
  int done;  /* the last step shown; the window's owner thread */
} Tally;

/* ASCII into the interface's UTF-16. */
static void Units(PluginCChar* out, const char* text) {
  size_t i = 0;
  for (; text[i] != 0 && i + 1 < TEXT_UNITS; ++i)
    out[i] = (PluginCChar)(unsigned char)text[i];
  out[i] = 0;
}

static void Pause(void) {
#if defined(_WIN32)
  Sleep(TALLY_STEP_MS);
#else
  struct timespec pause = {0, TALLY_STEP_MS * 1000000L};
  nanosleep(&pause, NULL);
#endif
}

/* Any thread: the text of window (the output or the caption), and the view told of it. */
static void Show(Tally* t, PluginCWindow window, uintptr_t what, const char* text) {
  PluginCChar units[TEXT_UNITS];
  Units(units, text);
  if (t->f->WindowSetText(t->self, window, units) != PLUGINC_SUCCESSFUL)
    return;
  t->f->WindowRepaint(t->self, t->window);
  t->f->WindowSend(t->self, t->view, t->updateMessage, what, (intptr_t)window, NULL);
}

/* The worker thread. */
static int32_t PLUGINC_CALL Count(void* context, PluginCJobHandle job) {
  Tally* t = (Tally*)context;
  char text[TEXT_UNITS];
  int step;
  for (step = 1; step <= TALLY_STEPS; ++step) {
    int32_t abort = 1;
    if (t->f->JobIsAbortRequested(t->self, job, &abort) != PLUGINC_SUCCESSFUL || abort) {
      sprintf(text, "Aborted at %d of %d.", step - 1, TALLY_STEPS);
      Show(t, t->window, PLUGINC_SHOW_OUTPUT, text);
      return PLUGINC_SUCCESSFUL;
    }
    if (t->fail && step == TALLY_FAIL_AT) {
      sprintf(text, "Failed at %d of %d.", step - 1, TALLY_STEPS);
      Show(t, t->window, PLUGINC_SHOW_OUTPUT, text);
      return TALLY_FAILURE;
    }
    Pause();
    t->f->JobProgress(t->self, job, (uint32_t)step, TALLY_STEPS);
    t->done = step;
    if (step % 5 == 0 && step != TALLY_STEPS) {
      sprintf(text, "Tallied %d of %d.", step, TALLY_STEPS);
      Show(t, t->window, PLUGINC_SHOW_OUTPUT, text);
    }
  }
  sprintf(text, "Tallied all %d.", TALLY_STEPS);
  Show(t, t->window, PLUGINC_SHOW_OUTPUT, text);
  t->f->RequestStop(t->self);
  return PLUGINC_SUCCESSFUL;
}

/* The plug-in's thread. */
static void PLUGINC_CALL OnStart(void* context, uintptr_t parameter) {
  Tally* t = (Tally*)context;
  t->f->JobShutdown(t->self, t->job);
  t->fail = parameter == 1;
  t->done = 0;
  Show(t, t->window, PLUGINC_SHOW_OUTPUT, t->fail ? "Tallying, and failing halfway." : "Tallying.");
  if (t->f->JobBegin(t->self, t->job, t->view, t->progressMessage) != PLUGINC_SUCCESSFUL)
    Show(t, t->window, PLUGINC_SHOW_OUTPUT, "The worker job did not start.");
}

static void PLUGINC_CALL OnStop(void* context) {
  Tally* t = (Tally*)context;
  t->f->JobShutdown(t->self, t->job);
  Show(t, t->window, PLUGINC_SHOW_OUTPUT, "Stopped.");
}

/* The job and the windows are the framework's: it ends them before this. */
static void PLUGINC_CALL OnEnd(void* context) { free(context); }

#if defined(_WIN32)
/* The window's owner thread: the output above a bar of the steps done. */
static void Paint(Tally* t, HWND window) {
  PAINTSTRUCT paint;
  RECT client, bar, filled;
  wchar_t text[TEXT_UNITS];
  HDC dc = BeginPaint(window, &paint);
  GetClientRect(window, &client);
  FillRect(dc, &client, GetSysColorBrush(COLOR_WINDOW));
  GetWindowTextW(window, text, TEXT_UNITS);
  SetBkMode(dc, TRANSPARENT);
  client.top += 40;
  DrawTextW(dc, text, -1, &client, DT_CENTER | DT_SINGLELINE | DT_NOPREFIX);
  SetRect(&bar, 20, client.top + 40, client.right - 20, client.top + 68);
  FrameRect(dc, &bar, GetSysColorBrush(COLOR_WINDOWTEXT));
  filled = bar;
  InflateRect(&filled, -1, -1);
  filled.right = filled.left + (filled.right - filled.left) * t->done / TALLY_STEPS;
  FillRect(dc, &filled, GetSysColorBrush(COLOR_HIGHLIGHT));
  EndPaint(window, &paint);
}
#endif

static intptr_t PLUGINC_CALL WindowProc(void* context, PluginCWindow window, uint32_t message, uintptr_t wParam,
                                        intptr_t lParam, int32_t* handled) {
  (void)wParam;
  (void)lParam;
#if defined(_WIN32)
  if (message == WM_PAINT) {
    Paint((Tally*)context, window);
    *handled = 1;
  }
#else
  (void)context;
  (void)window;
  (void)message;
  (void)handled;
#endif
  return 0;
}

/* The host's thread. */
static int32_t PLUGINC_CALL CreatePluginWindow(void* context, PluginCWindow parent, PluginCWindow* window) {
  Tally* t = (Tally*)context;
  PluginCChar units[TEXT_UNITS];
  uint32_t length = 0;
  t->view = parent;
  Units(units, "Ready to tally.");
  if (t->f->WindowCreate(t->self, parent, units, WindowProc, t, &t->window) != PLUGINC_SUCCESSFUL)
    return PLUGINC_NOTSUCCESSFUL;
  /* Shown, it paints itself on Windows. */
  t->f->WindowShow(t->self, t->window, 1);
  /* The caption is the plug-in's caption text (string 1003 of its own library). */
  t->f->GetStringResource(t->self, 0, 1003, units, TEXT_UNITS, &length);
  if (t->f->WindowCreate(t->self, t->window, units, NULL, NULL, &t->caption) != PLUGINC_SUCCESSFUL)
    return PLUGINC_NOTSUCCESSFUL;
  t->f->WindowSend(t->self, parent, t->updateMessage, PLUGINC_SHOW_CAPTION, (intptr_t)t->caption, NULL);
  t->f->WindowSend(t->self, parent, t->updateMessage, PLUGINC_SHOW_OUTPUT, (intptr_t)t->window, NULL);
  *window = t->window;
  return PLUGINC_SUCCESSFUL;
}

PLUGINC_ENTRY(framework, self, plugin) {
  PluginCChar name[TEXT_UNITS];
  Tally* t;
  if (framework->version < 1 || framework->size < PLUGINC_FRAMEWORK_SIZE_V1)
    return PLUGINC_NOTSUCCESSFUL;
  t = (Tally*)calloc(1, sizeof *t);
  if (t == NULL)
    return PLUGINC_NOTSUCCESSFUL;
  t->f = framework;
  t->self = self;
  Units(name, "PluginSamples.Tally.Progress");
  if (framework->RegisterMessage(self, name, &t->progressMessage) != PLUGINC_SUCCESSFUL ||
      framework->AddMessage(self, t->progressMessage) != PLUGINC_SUCCESSFUL ||
      framework->GetMessageId(self, PLUGINC_MSG_UPDCAPTION, &t->updateMessage) != PLUGINC_SUCCESSFUL ||
      framework->JobCreate(self, Count, t, &t->job) != PLUGINC_SUCCESSFUL) {
    free(t);
    return PLUGINC_NOTSUCCESSFUL;
  }
  plugin->context = t;
  plugin->OnStart = OnStart;
  plugin->OnStop = OnStop;
  plugin->OnEnd = OnEnd;
  plugin->CreatePluginWindow = CreatePluginWindow;
  plugin->size = sizeof *plugin;
  plugin->version = PLUGINC_VERSION;
  return PLUGINC_SUCCESSFUL;
}
