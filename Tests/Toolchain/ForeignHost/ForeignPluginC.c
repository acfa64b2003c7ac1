/* A plug-in in C for ForeignHost, built by clang-cl: its output, once started, is "in C". */
#include <stdlib.h>

#include "PluginC.h"

/* State of one plug-in instance: the entry allocates it, the callbacks get it back as their
   context, and ForeignEnd frees it. */
typedef struct Foreign {
  const PluginCFramework* framework;
  PluginCHandle self;
  PluginCWindow window;
} Foreign;

static int32_t PLUGINC_CALL ForeignCreateWindow(void* context, PluginCWindow parent, PluginCWindow* window) {
  Foreign* foreign = (Foreign*)context;
  int32_t result = foreign->framework->WindowCreate(foreign->self, parent, L"ready", NULL, NULL, window);
  /* Kept for ForeignStart, whose arguments carry no window. */
  foreign->window = *window;
  return result;
}

static void PLUGINC_CALL ForeignStart(void* context, uintptr_t parameter) {
  Foreign* foreign = (Foreign*)context;
  PluginCWindow view = NULL;
  uint32_t changed = 0;
  (void)parameter;
  foreign->framework->WindowSetText(foreign->self, foreign->window, L"in C");
  foreign->framework->WindowGetParent(foreign->self, foreign->window, &view);
  foreign->framework->GetMessageId(foreign->self, PLUGINC_MSG_UPDCAPTION, &changed);
  /* Posted last, after the text is set, so a view that reads the window's text on receipt finds
     "in C". The window handle travels in the message's last parameter. */
  foreign->framework->WindowPost(foreign->self, view, changed, PLUGINC_SHOW_OUTPUT, (intptr_t)foreign->window);
}

static void PLUGINC_CALL ForeignStop(void* context) {
  (void)context;
}

static void PLUGINC_CALL ForeignEnd(void* context) {
  /* Pairs with the calloc in the entry; the context is invalid from here on. */
  free(context);
}

PLUGINC_ENTRY(framework, self, plugin) {
  /* Zeroed memory leaves window null until ForeignCreateWindow has run. */
  Foreign* foreign = (Foreign*)calloc(1, sizeof *foreign);
  if (foreign == NULL)
    return PLUGINC_NOTSUCCESSFUL;
  foreign->framework = framework;
  foreign->self = self;
  plugin->context = foreign;
  plugin->OnStart = ForeignStart;
  plugin->OnStop = ForeignStop;
  plugin->OnEnd = ForeignEnd;
  plugin->CreatePluginWindow = ForeignCreateWindow;
  plugin->size = sizeof *plugin;
  plugin->version = PLUGINC_VERSION;
  return PLUGINC_SUCCESSFUL;
}
