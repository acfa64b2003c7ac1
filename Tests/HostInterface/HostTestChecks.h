#ifndef PLUGINFRAMEWORK_HOSTTESTCHECKS_H
#define PLUGINFRAMEWORK_HOSTTESTCHECKS_H
/* What the C host tests share: each failed check printed with its place and counted in
   failures, and ASCII made into the interface's strings. Included by one source a program. */

#include "PluginHost.h"

#include <stdio.h>

static int failures = 0;

#define CHECK(condition) Check((condition) ? 1 : 0, #condition, __FILE__, __LINE__)

static void Check(int held, const char* what, const char* file, int line) {
  if (!held) {
    ++failures;
    fprintf(stderr, "%s:%d: check failed: %s\n", file, line, what);
  }
}

/* ASCII to the interface's strings. */
static const PluginHostChar* Wide(const char* text, PluginHostChar* buffer) {
  size_t i = 0;
  for (; text[i] != 0; ++i)
    buffer[i] = (PluginHostChar)(unsigned char)text[i];
  buffer[i] = 0;
  return buffer;
}

#endif
