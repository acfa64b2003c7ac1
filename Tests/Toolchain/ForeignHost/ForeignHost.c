/* A host of the other compiler family, built as a Visual Studio project builds (the clang-cl tool
   chain: clang-cl, lld-link, the system kit's headers, a Microsoft-style C run-time) against the
   framework's Microsoft-format import library. In its own folder (the application's: the DLLs,
   plugins.xml, the samples and the two plug-ins that the same tool chain built) it starts the
   framework through the C host interface with a view, lists the registry, loads and starts the
   plug-in in C and the plug-in of the C++ layer, each until its output reaches the view, loads
   the clock, tears down, and ends with 0 when every step gave what it should. */
#include <windows.h>
#include <stdio.h>
#include <string.h>
#include <wchar.h>

#include "PluginHost.h"

static UINT gChanged;       /* the view's "output changed" message */
static wchar_t gOutput[64]; /* the text of the window it named last */

static LRESULT CALLBACK ViewProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (gChanged != 0 && message == gChanged && wParam == 0 && lParam != 0) {
    GetWindowTextW((HWND)lParam, gOutput, 64);
    return 0;
  }
  return DefWindowProcW(window, message, wParam, lParam);
}

static int Check(int ok, const char* what) {
  if (!ok)
    printf("failed: %s\n", what);
  return ok;
}

/* Serves the thread's messages until the view has shown expected, for 30 seconds at most. */
static int WaitForOutput(const wchar_t* expected) {
  const DWORD start = GetTickCount();
  MSG msg;
  while (GetTickCount() - start < 30000) {
    while (PeekMessageW(&msg, NULL, 0, 0, PM_REMOVE)) {
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
    if (wcscmp(gOutput, expected) == 0)
      return 1;
    MsgWaitForMultipleObjects(0, NULL, FALSE, 100, QS_ALLINPUT);
  }
  return 0;
}

/* Loads id, starts it when expected is given and waits for that output, unloads it. */
static int Run(const wchar_t* id, const wchar_t* expected) {
  int ok = 1;
  gOutput[0] = 0;
  ok &= Check(PluginHost_LoadPlugin(id) == PLUGINHOST_SUCCESSFUL, "a load");
  ok &= Check(PluginHost_IsPluginLoaded() == 1, "a plug-in loaded");
  if (expected != NULL) {
    ok &= Check(PluginHost_StartPlugin(0) == PLUGINHOST_SUCCESSFUL, "a start");
    ok &= Check(WaitForOutput(expected), "a plug-in's output");
  }
  PluginHost_UnloadPlugin();
  ok &= Check(PluginHost_IsPluginLoaded() == 0, "a plug-in unloaded");
  printf("%ls: %s, output \"%ls\"\n", id, ok ? "ran" : "failed", gOutput);
  return ok;
}

int main(void) {
  WNDCLASSW viewClass;
  HWND view;
  wchar_t id[64];
  int ok = 1;
  int count = 0;
  int i = 0;

  memset(&viewClass, 0, sizeof viewClass);
  viewClass.lpfnWndProc = ViewProc;
  viewClass.hInstance = GetModuleHandleW(NULL);
  viewClass.lpszClassName = L"ForeignHostView";
  RegisterClassW(&viewClass);
  view = CreateWindowExW(0, L"ForeignHostView", L"view", WS_OVERLAPPEDWINDOW, 0, 0, 320, 240, NULL, NULL,
                         viewClass.hInstance, NULL);
  gChanged = RegisterWindowMessageW(L"UWM_PLGWNDTOAPP_UPDCAPTION_MSG");

  ok &= Check(view != NULL, "the view");
  ok &= Check(strcmp(PluginFrameworkVersion(), PLUGINFRAMEWORK_VERSION_STRING) == 0, "the version");
  ok &= Check(PluginFrameworkInterfaceVersion() == PLUGINFRAMEWORK_INTERFACE_VERSION, "the interface");
  ok &= Check(PluginHost_Startup(view, NULL) == PLUGINHOST_SUCCESSFUL, "start-up");
  count = PluginHost_GetPluginCount();
  ok &= Check(count > 2, "the registry");
  for (i = 0; i < count; ++i) {
    size_t length = PluginHost_GetPluginId(i, id, sizeof id / sizeof id[0]);
    ok &= Check(length > 0 && length < sizeof id / sizeof id[0], "an id");
    printf("plug-in %ls\n", id);
  }
  ok &= Run(L"foreignc", L"in C");
  ok &= Run(L"foreigncpp", L"in C++, caught");
  ok &= Run(L"clock", NULL);
  PluginHost_Teardown();
  DestroyWindow(view);
  printf(ok ? "done\n" : "failed\n");
  return ok ? 0 : 1;
}
