/* A Win32 application in plain C that takes plug-ins through PluginHost.h, the way an existing
   program would: its own window classes, window procedures and message loop, and nothing of the
   framework but that header (besides <windows.h> and the C library). It runs in the application
   folder of Tests/HostInterface, beside plugins.xml, which grants restart's restart and
   farewell's exit.
     Win32Host                          the checks: the registry, the counter's progress and
                                        notes, a load from a worker thread refused, the clock's
                                        icon, a granted restart, farewell's granted exit closing
                                        the main window, and no sample library left loaded; 0
                                        when every check held
     Win32Host --ole                    the same on a main thread that called OleInitialize
                                        first, as an OLE application's does, whose apartment is
                                        the same afterwards
     Win32Host --show ID --seconds N    ID started in the visible view until the main window is
                                        closed (0) or N seconds pass (2)
     Win32Host --close TITLE            posts WM_CLOSE to the top-level window titled TITLE
   Each failed check is printed; 1 when one failed. */

#include <windows.h>

#include "PluginHost.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <wchar.h>

#define TITLE L"Win32Host"
/* The longest a wait for the framework or a plug-in may take. */
#define LIMIT_MS 20000u
#define TEXT_SIZE 512

/* Failed checks, each printed with the step of the run it belongs to. */
static int failures = 0;
static const char* step = "start-up";

#define CHECK(condition) ((condition) ? (void)0 : Failed(#condition, __LINE__))

static void Failed(const char* what, int line) {
  ++failures;
  fprintf(stderr, "Win32Host.c:%d: %s: check failed: %s\n", line, step, what);
}

/* UTF-16 to UTF-8 for printing, and an argument's UTF-8 to UTF-16. */
static const char* Utf8(const WCHAR* text, char* buffer, int size) {
  if (WideCharToMultiByte(CP_UTF8, 0, text, -1, buffer, size, NULL, NULL) == 0)
    buffer[0] = 0;
  return buffer;
}

static const WCHAR* Utf16(const char* text, WCHAR* buffer, int size) {
  if (MultiByteToWideChar(CP_UTF8, 0, text, -1, buffer, size) == 0)
    buffer[0] = 0;
  return buffer;
}

/* ---- the application's windows ---- */

/* Everything the window procedures see; the main thread's only. */
static struct {
  HWND mainWindow;
  HWND view;
  UINT noteMessage;
  UINT rebootMessage;
  UINT shutdownMessage;
  UINT disableCloseMessage;
  UINT enableCloseMessage;
  UINT progressMessage; /* the loaded plug-in's first own message, 0 for none */
  int progressDone;
  int progressTotal;
  int progressReports;
  int outputNotes;
  int captionNotes;
  WCHAR shown[TEXT_SIZE]; /* the text of the last window a note named */
  HICON icon;
  int reboots;
  int shutdowns;
  int closes;
  int disableCloses; /* "do not close" from the plug-in's thread, and "may close" again */
  int enableCloses;
  int runningAtClose;
  int loadedAfterUnload;
  int timedOut;
  int quit;
} host;

/* The loaded plug-in's window fills the view. */
static void FitPluginWindow(void) {
  HWND window = PluginHost_GetLoadedPluginWindow();
  RECT client;
  if (window != NULL && GetClientRect(host.view, &client))
    MoveWindow(window, 0, 0, client.right, client.bottom, TRUE);
}

/* "UWM_PLGWNDTOAPP_UPDCAPTION_MSG" says only that the plug-in's caption or output changed;
   wParam and lParam are its own. The samples send wParam 0 (output) or 1 (caption) with lParam
   the window whose text changed, read here while the note is handled. */
static void OnNote(WPARAM what, LPARAM lParam) {
  WCHAR text[TEXT_SIZE];
  if ((what != 0 && what != 1) || !IsWindow((HWND)lParam) || GetWindowTextW((HWND)lParam, text, TEXT_SIZE) == 0)
    return;
  if (what == 0) {
    ++host.outputNotes;
    wcscpy(host.shown, text);
  } else {
    ++host.captionNotes;
  }
}

static LRESULT CALLBACK ViewProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == host.noteMessage) {
    OnNote(wParam, lParam);
    return 0;
  }
  if (host.progressMessage != 0 && message == host.progressMessage) {
    host.progressDone = (int)wParam;
    host.progressTotal = (int)lParam;
    ++host.progressReports;
    return 0;
  }
  if (message == WM_SIZE) {
    FitPluginWindow();
    return 0;
  }
  return DefWindowProcW(window, message, wParam, lParam);
}

static LRESULT CALLBACK MainProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == host.rebootMessage) {
    ++host.reboots; /* restarting the computer would be the application's affair */
    return 0;
  }
  if (message == host.shutdownMessage) {
    ++host.shutdowns;
    return 0;
  }
  if (message == host.disableCloseMessage) {
    ++host.disableCloses;
    return 0;
  }
  if (message == host.enableCloseMessage) {
    ++host.enableCloses;
    return 0;
  }
  switch (message) {
    case WM_SETICON:
      if (wParam == ICON_SMALL)
        host.icon = (HICON)lParam;
      break; /* DefWindowProcW keeps it for the frame */
    case WM_SIZE:
      if (host.view != NULL)
        MoveWindow(host.view, 0, 0, LOWORD(lParam), HIWORD(lParam), TRUE);
      return 0;
    case WM_TIMER:
      KillTimer(window, wParam);
      host.timedOut = 1;
      PostMessageW(window, WM_CLOSE, 0, 0);
      return 0;
    case WM_CLOSE:
      /* The plug-in goes while its window and the view are still there, then the framework. */
      ++host.closes;
      host.runningAtClose = PluginHost_IsPluginRunning();
      PluginHost_UnloadPlugin();
      host.loadedAfterUnload = PluginHost_IsPluginLoaded();
      PluginHost_Teardown();
      DestroyWindow(window);
      return 0;
    case WM_DESTROY:
      PostQuitMessage(0);
      return 0;
    default:
      break;
  }
  return DefWindowProcW(window, message, wParam, lParam);
}

static int RegisterWindowClass(const WCHAR* name, WNDPROC procedure) {
  WNDCLASSW windowClass;
  memset(&windowClass, 0, sizeof windowClass);
  windowClass.lpfnWndProc = procedure;
  windowClass.hInstance = GetModuleHandleW(NULL);
  windowClass.hCursor = LoadCursorW(NULL, (LPCWSTR)IDC_ARROW);
  windowClass.hbrBackground = (HBRUSH)(INT_PTR)(COLOR_WINDOW + 1);
  windowClass.lpszClassName = name;
  return RegisterClassW(&windowClass) != 0;
}

/* The main window with the view in its client area, and the messages they handle. */
static int OpenWindows(int visible) {
  const HINSTANCE instance = GetModuleHandleW(NULL);
  RECT client;
  memset(&host, 0, sizeof host);
  host.noteMessage = RegisterWindowMessageW(PLUGINHOST_MSG_UPDCAPTION);
  host.rebootMessage = RegisterWindowMessageW(PLUGINHOST_MSG_REBOOT);
  host.shutdownMessage = RegisterWindowMessageA(PLUGINHOST_MSG_SHUTDOWN_A);
  host.disableCloseMessage = RegisterWindowMessageW(PLUGINHOST_MSG_DISABLECLOSE);
  host.enableCloseMessage = RegisterWindowMessageA(PLUGINHOST_MSG_ENABLECLOSE_A);
  CHECK(host.noteMessage != 0 && host.rebootMessage != 0 && host.shutdownMessage != 0 &&
        host.disableCloseMessage != 0 && host.enableCloseMessage != 0);
  if (!RegisterWindowClass(L"Win32HostMain", MainProcedure) || !RegisterWindowClass(L"Win32HostView", ViewProcedure))
    return 0;
  host.mainWindow = CreateWindowExW(0, L"Win32HostMain", TITLE, WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN, 0, 0, 640,
                                    480, NULL, NULL, instance, NULL);
  if (host.mainWindow == NULL || !GetClientRect(host.mainWindow, &client))
    return 0;
  host.view = CreateWindowExW(0, L"Win32HostView", L"", WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN, 0, 0, client.right,
                              client.bottom, host.mainWindow, NULL, instance, NULL);
  if (host.view == NULL)
    return 0;
  if (visible) {
    ShowWindow(host.mainWindow, SW_SHOWNORMAL);
    UpdateWindow(host.mainWindow);
  }
  return 1;
}

/* Serves the thread's messages, sent and posted, until done() holds (1) or limitMs have passed
   (0). A WM_QUIT is noted, not served. */
static int PumpUntil(int (*done)(void), DWORD limitMs) {
  const DWORD start = GetTickCount();
  for (;;) {
    MSG msg;
    while (PeekMessageW(&msg, NULL, 0, 0, PM_REMOVE)) {
      if (msg.message == WM_QUIT) {
        host.quit = 1;
        continue;
      }
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
    if (done())
      return 1;
    if (GetTickCount() - start >= limitMs)
      return 0;
    MsgWaitForMultipleObjects(0, NULL, FALSE, 10, QS_ALLINPUT);
  }
}

/* ---- the framework ---- */

/* The samples' libraries by file name (SampleClock.dll ...), none of which may stay loaded. */
static const WCHAR* const kLibraries[] = {SAMPLE_LIBRARIES};
#define LIBRARY_COUNT (sizeof kLibraries / sizeof kLibraries[0])

static int MappedLibraries(void) {
  size_t i;
  int mapped = 0;
  for (i = 0; i < LIBRARY_COUNT; ++i) {
    if (GetModuleHandleW(kLibraries[i]) != NULL)
      ++mapped;
  }
  return mapped;
}

static void CheckNoLibraryLeft(void) {
  size_t i;
  char name[TEXT_SIZE];
  for (i = 0; i < LIBRARY_COUNT; ++i) {
    if (GetModuleHandleW(kLibraries[i]) != NULL) {
      fprintf(stderr, "still loaded: %s\n", Utf8(kLibraries[i], name, TEXT_SIZE));
      CHECK(!"a sample library stays loaded");
    }
  }
}

static int Start(void) {
  WCHAR text[TEXT_SIZE];
  char narrow[TEXT_SIZE];
  PluginHost_SetPluginFolder(SAMPLE_PLUGIN_DIR);
  if (PluginHost_Startup(host.view, host.mainWindow) == PLUGINHOST_SUCCESSFUL)
    return 1;
  PluginHost_GetStartupError(text, TEXT_SIZE);
  fprintf(stderr, "the framework did not start: %s\n", Utf8(text, narrow, TEXT_SIZE));
  return 0;
}

/* Loads id into the view and starts it. */
static int LoadAndStart(const WCHAR* id) {
  WCHAR text[TEXT_SIZE];
  char narrow[2][TEXT_SIZE];
  if (PluginHost_LoadPlugin(id) != PLUGINHOST_SUCCESSFUL) {
    PluginHost_GetCallError(text, TEXT_SIZE);
    fprintf(stderr, "%s did not load: %s\n", Utf8(id, narrow[0], TEXT_SIZE), Utf8(text, narrow[1], TEXT_SIZE));
    return 0;
  }
  host.progressMessage = PluginHost_GetLoadedPluginMessageCount() > 0 ? PluginHost_GetLoadedPluginMessage(0) : 0;
  host.shown[0] = 0;
  FitPluginWindow();
  return PluginHost_StartPlugin(0) == PLUGINHOST_SUCCESSFUL;
}

/* The output the loaded plug-in shows: the text a note named, or its window's text. */
static int OutputContains(const WCHAR* wanted) {
  WCHAR text[TEXT_SIZE];
  HWND window = PluginHost_GetLoadedPluginWindow();
  if (wcsstr(host.shown, wanted) != NULL)
    return 1;
  return window != NULL && GetWindowTextW(window, text, TEXT_SIZE) > 0 && wcsstr(text, wanted) != NULL;
}

static int CountDone(void) {
  return host.progressTotal > 0 && host.progressDone == host.progressTotal && !PluginHost_IsPluginRunning() &&
         OutputContains(L"Counted");
}
static int IconArrived(void) { return host.icon != NULL; }
static int Stopped(void) { return !PluginHost_IsPluginRunning(); }
static int Rebooted(void) { return host.reboots > 0; }
static int Quit(void) { return host.quit; }

/* A load from a thread of the host's own that is not its main thread: refused, with a reason. */
static struct {
  int result;
  size_t reasonLength;
} workerLoad;

static DWORD WINAPI LoadFromWorker(LPVOID id) {
  workerLoad.result = PluginHost_LoadPlugin((const WCHAR*)id);
  workerLoad.reasonLength = PluginHost_GetCallError(NULL, 0);
  return 0;
}

/* The calling thread's apartment, asked without changing it: 1 single-threaded, 2
   multithreaded, 0 none. */
static int Apartment(void) {
  const HRESULT single = CoInitializeEx(NULL, COINIT_APARTMENTTHREADED);
  if (SUCCEEDED(single))
    CoUninitialize();
  if (single == S_FALSE)
    return 1;
  if (single == S_OK)
    return 0;
  return single == RPC_E_CHANGED_MODE ? 2 : -1;
}

/* ---- the ways to run ---- */

static int RunChecks(int ole) {
  static const WCHAR* const order[] = {L"clock", L"counter", L"farewell", L"restart"};
  WCHAR id[64];
  WCHAR text[TEXT_SIZE];
  char narrow[2][TEXT_SIZE];
  int i;

  if (ole) {
    step = "OleInitialize";
    CHECK(SUCCEEDED(OleInitialize(NULL)));
    CHECK(Apartment() == 1);
  }
  if (!OpenWindows(0) || !Start()) {
    CHECK(!"the windows and the framework start");
    PluginHost_Teardown();
    return 1;
  }

  /* The samples in the configured order, with plugins.xml's grants. */
  step = "the registry";
  CHECK(PluginHost_GetPluginCount() == 4);
  for (i = 0; i < PluginHost_GetPluginCount(); ++i) {
    CHECK(PluginHost_GetPluginId(i, id, 64) > 0 && i < 4 && wcscmp(id, order[i]) == 0);
    CHECK(PluginHost_GetPluginName(id, text, TEXT_SIZE) > 0);
    printf("plug-in %s: %s\n", Utf8(id, narrow[0], TEXT_SIZE), Utf8(text, narrow[1], TEXT_SIZE));
  }
  CHECK(PluginHost_GetPluginFlags(L"restart") == PLUGINHOST_MAYRESTART);
  CHECK(PluginHost_GetPluginFlags(L"farewell") == PLUGINHOST_MAYEXIT);
  CHECK(MappedLibraries() == 0);

  /* The counter's progress and notes reach the view; it stops itself when the count is done. */
  step = "counter";
  CHECK(LoadAndStart(L"counter"));
  CHECK(host.progressMessage != 0);
  CHECK(PumpUntil(CountDone, LIMIT_MS));
  CHECK(host.progressTotal > 0 && host.progressReports >= host.progressTotal);
  CHECK(host.outputNotes > 0 && host.captionNotes > 0);
  CHECK(wcscmp(host.shown, L"Counted to 40.") == 0);
  /* Its thread told the main window that it started, and that it stopped once counted. */
  CHECK(host.disableCloses == 1 && host.enableCloses == 1);
  CHECK(MappedLibraries() > 0);

  /* A worker thread cannot load a plug-in: its window would die with that thread. */
  step = "a load from a worker";
  {
    HANDLE worker = CreateThread(NULL, 0, LoadFromWorker, (LPVOID)L"clock", 0, NULL);
    CHECK(worker != NULL && WaitForSingleObject(worker, LIMIT_MS) == WAIT_OBJECT_0);
    if (worker != NULL)
      CloseHandle(worker);
    CHECK(workerLoad.result == PLUGINHOST_NOTSUCCESSFUL && workerLoad.reasonLength > 0);
    CHECK(PluginHost_GetLoadedPluginId(id, 64) == 7 && wcscmp(id, L"counter") == 0);
  }

  /* The clock gives the main window its icon through WM_SETICON, which the window then has. */
  step = "clock";
  CHECK(LoadAndStart(L"clock"));
  CHECK(PumpUntil(IconArrived, LIMIT_MS));
  CHECK((HICON)SendMessageW(host.mainWindow, WM_GETICON, ICON_SMALL, 0) == host.icon);
  CHECK(PluginHost_StopPlugin() == PLUGINHOST_SUCCESSFUL);
  CHECK(PumpUntil(Stopped, LIMIT_MS));

  /* A granted restart is announced to the main window. */
  step = "restart";
  CHECK(LoadAndStart(L"restart"));
  CHECK(PumpUntil(Rebooted, LIMIT_MS));

  /* Farewell's granted exit: WM_CLOSE once it is stopped; the main window unloads, tears down
     and goes, and the message loop ends. */
  step = "farewell";
  CHECK(LoadAndStart(L"farewell"));
  CHECK(PumpUntil(Quit, LIMIT_MS));
  CHECK(host.closes == 1 && host.runningAtClose == 0 && host.loadedAfterUnload == 0);
  CHECK(host.reboots == 1 && host.shutdowns == 0);
  CHECK(!IsWindow(host.mainWindow) && !IsWindow(host.view));
  CHECK(PluginHost_GetPluginCount() == 0);
  if (IsWindow(host.mainWindow)) {
    /* The close did not come: the framework still goes before the process ends. */
    PluginHost_Teardown();
    DestroyWindow(host.mainWindow);
  }
  CheckNoLibraryLeft();
  if (ole) {
    /* The apartment is the host's as it made it: one OleUninitialize leaves it. */
    step = "OleUninitialize";
    CHECK(Apartment() == 1);
    OleUninitialize();
    CHECK(Apartment() == 0);
  }
  if (failures == 0)
    printf("passed\n");
  return failures == 0 ? 0 : 1;
}

static int RunShow(const WCHAR* id, unsigned int seconds) {
  MSG msg;
  BOOL got;
  if (!OpenWindows(1) || !Start() || !LoadAndStart(id)) {
    CHECK(!"the windows, the framework and the plug-in start");
    PluginHost_Teardown();
    return 1;
  }
  step = "showing";
  CHECK(SetTimer(host.mainWindow, 1, seconds * 1000u, NULL) != 0);
  printf("showing\n");
  fflush(stdout);
  /* Bounded by the timer: it closes the main window when the time is up. */
  while ((got = GetMessageW(&msg, NULL, 0, 0)) > 0) {
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
  CHECK(got == 0);
  CHECK(host.closes == 1 && host.loadedAfterUnload == 0);
  CHECK(PluginHost_GetPluginCount() == 0);
  CheckNoLibraryLeft();
  if (failures != 0)
    return 1;
  if (host.timedOut) {
    fprintf(stderr, "not closed within %u seconds\n", seconds);
    return 2;
  }
  return 0;
}

static int RunClose(const WCHAR* title) {
  HWND window = FindWindowW(NULL, title);
  step = "close";
  CHECK(window != NULL && PostMessageW(window, WM_CLOSE, 0, 0));
  return failures == 0 ? 0 : 1;
}

int main(int argc, char** argv) {
  WCHAR argument[TEXT_SIZE];
  if (argc == 1)
    return RunChecks(0);
  if (argc == 2 && strcmp(argv[1], "--ole") == 0)
    return RunChecks(1);
  if (argc == 5 && strcmp(argv[1], "--show") == 0 && strcmp(argv[3], "--seconds") == 0 && atoi(argv[4]) > 0)
    return RunShow(Utf16(argv[2], argument, TEXT_SIZE), (unsigned int)atoi(argv[4]));
  if (argc == 3 && strcmp(argv[1], "--close") == 0)
    return RunClose(Utf16(argv[2], argument, TEXT_SIZE));
  fprintf(stderr, "usage: Win32Host [--ole | --show ID --seconds N | --close TITLE]\n");
  return 2;
}
