/* A host of the other compiler family: compiled for the Microsoft target by clang and linked by
   lld-link against the framework's Microsoft-format import library, with no C run-time (its own
   entry point, only the system's and the framework's functions). It reads the running framework's
   version through the C functions and ends with 0 when the version and the interface are the ones
   it was built for. */

#include "PluginFrameworkVersion.h"

/* The three system functions it needs, declared here: the build has the system's import library
   but not the Microsoft compiler's headers. */
__declspec(dllimport) void* __stdcall GetStdHandle(unsigned long handle);
__declspec(dllimport) int __stdcall WriteFile(void* file, const void* data, unsigned long size,
                                              unsigned long* written, void* overlapped);
__declspec(dllimport) __declspec(noreturn) void __stdcall ExitProcess(unsigned int code);

static void Print(const char* text) {
  unsigned long length = 0;
  unsigned long written = 0;
  while (text[length] != '\0')
    ++length;
  WriteFile(GetStdHandle((unsigned long)-11), text, length, &written, 0);
}

static int Same(const char* a, const char* b) {
  while (*a != '\0' && *a == *b) {
    ++a;
    ++b;
  }
  return *a == *b;
}

void Start(void) {
  Print("framework ");
  Print(PluginFrameworkVersion());
  Print("\nbuild key: ");
  Print(PluginFrameworkBuildKey());
  Print("\n");
  ExitProcess(Same(PluginFrameworkVersion(), PLUGINFRAMEWORK_VERSION_STRING) &&
                      PluginFrameworkInterfaceVersion() == PLUGINFRAMEWORK_INTERFACE_VERSION
                  ? 0
                  : 1);
}
