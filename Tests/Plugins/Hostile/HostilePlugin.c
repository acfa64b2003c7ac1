/* A plug-in of the C interface whose entry or table is wrong in one way, as HT_ says:
     HT_SIZE=n          the table's size it gives (default: sizeof its table)
     HT_VERSION=n       the table's version (default: PLUGINC_VERSION)
     HT_NO_START        OnStart left null
     HT_NO_END          OnEnd left null
     HT_ENTRY_RESULT=n  what the entry returns (default: success)
     HT_CRASH           the entry writes to an address that is never mapped
     HT_ALSO_FACTORY    the library exports a C++-style factory "CreatePlugin" too
   Without any it is a well-formed plug-in. Each entry and end is written to the file that the
   environment variable DISCOVERY_LOG names ("<HT_NAME> entry", "<HT_NAME> end"), and the library
   keeps the table and handle of its last entry for HostileBinding, so a test can call the
   framework's functions with a handle that has ended. While the environment variable
   HOSTILE_ENTRY_FAILS is set, every variant's entry fails with -11. The entry also writes what a request of
   its own gives ("<HT_NAME> entry-request <code>"). */

#include "PluginC.h"

#include <stdio.h>
#include <stdlib.h>

#ifndef HT_VERSION
#define HT_VERSION PLUGINC_VERSION
#endif
#ifndef HT_ENTRY_RESULT
#define HT_ENTRY_RESULT PLUGINC_SUCCESSFUL
#endif

static void LogNumber(const char* event, long number, int withNumber) {
  const char* path = getenv("DISCOVERY_LOG");
  FILE* file;
  if (path == NULL || *path == 0)
    return;
  file = fopen(path, "ab"); /* "\n" alone, on every system */
  if (file != NULL) {
    if (withNumber)
      fprintf(file, "%s %s %ld\n", HT_NAME, event, number);
    else
      fprintf(file, "%s %s\n", HT_NAME, event);
    fclose(file);
  }
}
static void Log(const char* event) { LogNumber(event, 0, 0); }

static const PluginCFramework* gFramework;
static PluginCHandle gSelf;

PLUGINC_LINKAGE PLUGINC_EXPORT_ATTRIBUTE void HostileBinding(const PluginCFramework** framework, PluginCHandle* self) {
  *framework = gFramework;
  *self = gSelf;
}

#ifdef HT_ALSO_FACTORY
PLUGINC_LINKAGE PLUGINC_EXPORT_ATTRIBUTE void* CreatePlugin(void) { return NULL; }
#endif

#ifndef HT_NO_START
static void PLUGINC_CALL OnStart(void* context, uintptr_t parameter) {
  (void)context;
  (void)parameter;
}
#endif
static void PLUGINC_CALL OnStop(void* context) { (void)context; }
#ifndef HT_NO_END
static void PLUGINC_CALL OnEnd(void* context) {
  (void)context;
  Log("end");
}
#endif

PLUGINC_ENTRY(framework, self, plugin) {
  /* Any of them fails its entry while HOSTILE_ENTRY_FAILS is set: a load after discovery. */
  const char* fails = getenv("HOSTILE_ENTRY_FAILS");
  if (fails != NULL && *fails != 0)
    return -11;
#ifdef HT_CRASH
  {
    /* An address no process maps and no sanitizer's null check catches: the system's own fault. */
    volatile char* nowhere = (volatile char*)16;
    *nowhere = 1;
  }
#endif
  gFramework = framework;
  gSelf = self;
  Log("entry");
  /* Not yet the loaded plug-in: a request is refused. */
  LogNumber("entry-request", (long)framework->RequestStop(self), 1);
#ifndef HT_NO_START
  plugin->OnStart = OnStart;
#endif
  plugin->OnStop = OnStop;
#ifndef HT_NO_END
  plugin->OnEnd = OnEnd;
#endif
#ifdef HT_SIZE
  plugin->size = HT_SIZE;
#else
  plugin->size = sizeof *plugin;
#endif
  plugin->version = HT_VERSION;
  return HT_ENTRY_RESULT;
}
